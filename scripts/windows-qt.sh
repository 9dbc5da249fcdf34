#!/usr/bin/env bash
# Qt for Windows x86_64, cross-built here once from Debian's own source package of Qt (qt6-base) with Debian's
# mingw-w64 compiler, and kept in a folder of its own; the Windows build of the program links it. Runs as root.
#
#   scripts/windows-qt.sh            builds it when it is missing, then prints its folder
#
# About 35 minutes of two cores where it must be built; nothing when it is there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

QT_WIN=${ABD_QT_WINDOWS:-/var/cache/atualizar-banco-dados/qt6-windows-x86_64}
WORK=$(dirname "$QT_WIN")/qt6-windows-build
SOURCES=/etc/apt/sources.list.d/atualizar-banco-dados-sources.list

# One build at a time: a second caller waits for the first, then finds its result.
mkdir -p "$(dirname "$QT_WIN")"
exec 9>"$QT_WIN.lock"
flock 9
if [ -e "$QT_WIN/.built" ]; then
  echo "$QT_WIN"
  exit 0
fi

# The host's own Qt (its tools and CMake files) drives the cross build.
ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" dpkg-dev
# The source package of the same suite as the installed Qt: the machine's own archive entries, as deb-src.
if [ ! -e "$SOURCES" ]; then
  debian_archive | awk '{ print "deb-src " $1 " " $2 " " $3 }' > "$SOURCES.new"
  [ -s "$SOURCES.new" ] || { echo "windows-qt: apt names no Debian archive on this machine" >&2; exit 1; }
  mv "$SOURCES.new" "$SOURCES"
  apt-get update -qq
fi

rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"
apt-get source -qq qt6-base >/dev/null
src=$(find "$WORK" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[ -n "$src" ] || { echo "windows-qt: the qt6-base sources did not unpack" >&2; exit 1; }

# Without Direct2D, QtGui builds no DirectWrite font database, which the platform plugin still uses.
sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
  "$src/src/plugins/platforms/windows/qwindowsintegration.cpp"
grep -q 'QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)' "$src/src/plugins/platforms/windows/qwindowsintegration.cpp"

mkdir -p "$WORK/build"
cd "$WORK/build"
"$src/configure" -prefix "$QT_WIN" -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
  -qt-host-path /usr -release -shared -nomake tests -nomake examples -no-opengl -no-direct2d -no-dbus -no-icu \
  -no-pkg-config -no-glib -no-feature-sql -no-feature-concurrent -no-feature-printsupport -no-feature-xml \
  -no-feature-tabletevent -no-feature-vulkan -no-feature-zstd -no-openssl -no-feature-ssl -qt-zlib -qt-pcre \
  -qt-libpng -qt-freetype -qt-harfbuzz -qt-doubleconversion -no-libjpeg -- \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/packaging/windows/mingw-w64.cmake" >"$WORK/configure.log" 2>&1 \
  || { tail -n 40 "$WORK/configure.log" >&2; exit 1; }
cmake --build . --parallel "$(nproc)" >"$WORK/build.log" 2>&1 || { tail -n 40 "$WORK/build.log" >&2; exit 1; }
cmake --install . >/dev/null
touch "$QT_WIN/.built"
rm -rf "$WORK"
echo "$QT_WIN"
