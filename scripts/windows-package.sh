#!/usr/bin/env bash
# What administrators on Windows get, from the Windows build (scripts/windows-build.sh): a folder with both
# programs and only the DLLs they need, its zip, and a setup program made by NSIS. Runs as root.
#
#   scripts/windows-package.sh    dist/atualizar-banco-dados-<version>-setup.exe and
#                                 dist/atualizar-banco-dados-<version>-windows-x86_64.zip
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/windows-build.sh"
QT_WIN=$("$ROOT/scripts/windows-qt.sh" | tail -n 1)
BUILD=${WINDOWS_BUILD_DIR:-$ROOT/build-windows}
VERSION=$(sed -n 's/^project(AtualizarBancoDados VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
NAME=atualizar-banco-dados-$VERSION
STAGE=$ROOT/dist/windows/$NAME
MINGW_GCC=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
MINGW_LIB=/usr/x86_64-w64-mingw32/lib

rm -rf "$STAGE"
mkdir -p "$STAGE/platforms" "$STAGE/styles" "$STAGE/translations"
cp "$BUILD/atualizar-banco-dados.exe" "$BUILD/console/atualizar-banco-dados-console.exe" "$STAGE/"
cp "$QT_WIN/bin/Qt6Core.dll" "$QT_WIN/bin/Qt6Gui.dll" "$QT_WIN/bin/Qt6Widgets.dll" "$STAGE/"
cp "$QT_WIN/plugins/platforms/qwindows.dll" "$STAGE/platforms/"
cp "$QT_WIN/plugins/styles/qwindowsvistastyle.dll" "$STAGE/styles/"
cp "$MINGW_GCC/libstdc++-6.dll" "$MINGW_GCC/libgcc_s_seh-1.dll" "$MINGW_LIB/libwinpthread-1.dll" "$STAGE/"
# Qt's own buttons in Brazilian Portuguese, as on Linux.
cp /usr/share/qt6/translations/qtbase_pt_BR.qm "$STAGE/translations/"
cp "$BUILD/packaging/atualizar-banco-dados.ico" "$STAGE/"
# Qt finds its plugins and translations beside the programs.
printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' > "$STAGE/qt.conf"
x86_64-w64-mingw32-strip "$STAGE"/*.exe "$STAGE"/*.dll "$STAGE"/platforms/*.dll "$STAGE"/styles/*.dll

# Every DLL that a program or plugin of the folder imports is either the system's or in the folder.
missing=$(for f in "$STAGE"/*.exe "$STAGE"/*.dll "$STAGE"/*/*.dll; do
  x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'
done | sort -u | while read -r dll; do
  case "${dll,,}" in
    qt6*|lib*) [ -e "$STAGE/$dll" ] || echo "$dll" ;;
  esac
done)
if [ -n "$missing" ]; then
  echo "windows-package: DLLs missing from the folder: $missing" >&2
  exit 1
fi

(cd "$ROOT/dist/windows" && rm -f "$ROOT/dist/$NAME-windows-x86_64.zip" && zip -qr "$ROOT/dist/$NAME-windows-x86_64.zip" "$NAME")
makensis -V2 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DOUTFILE="$ROOT/dist/$NAME-setup.exe" \
  "$ROOT/packaging/windows/setup.nsi"
ls -l "$ROOT/dist/$NAME-setup.exe" "$ROOT/dist/$NAME-windows-x86_64.zip"
