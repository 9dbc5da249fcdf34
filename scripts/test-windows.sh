#!/usr/bin/env bash
# The Windows build under Wine: the tests that need no server, the terminal program's help, its refusal
# without a password and its words for a missing client library, whole runs against the Firebird 3 server
# (scripts/test-windows-upgrade.sh), the window on a screen (Xvfb), and the setup program installed silently.
# Builds Qt for Windows first where it is missing (scripts/windows-qt.sh).
#
#   scripts/test-windows.sh [--screenshot FILE.png]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

screenshot=
if [ "${1:-}" = "--screenshot" ]; then screenshot=$2; fi

"$ROOT/scripts/windows-package.sh" >/dev/null
ensure_packages xdotool imagemagick
QT_WIN=$("$ROOT/scripts/windows-qt.sh" | tail -n 1)
BUILD=${WINDOWS_BUILD_DIR:-$ROOT/build-windows}
VERSION=$(sed -n 's/^project(AtualizarBancoDados VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
STAGE=$ROOT/dist/windows/atualizar-banco-dados-$VERSION

fail() { echo "test-windows: $*" >&2; exit 1; }

# A screen of its own for everything Wine runs: Wine's desktop process is bound to the display it first met.
# Xvfb picks a free display and writes its number once it is ready.
mkdir -p "$BUILD"
display_file=$BUILD/xvfb-display
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || fail "Xvfb did not start"
export DISPLAY=":$(tr -dc '0-9' < "$display_file")"

# A Wine prefix of its own. Without a console, QtTest writes to the debugger's output: the prefix's
# environment sends it to standard error.
export WINEPREFIX=$BUILD/wine WINEDEBUG=-all
wineserver -k 2>/dev/null || true
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /t REG_SZ /d 1 /f >/dev/null 2>&1
  wineserver -w
fi

# The server-less tests, built for Windows, with Qt's and the compiler's DLLs on Wine's path.
WINEPATH="$(winepath -w "$QT_WIN/bin");$(winepath -w /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(winepath -w /usr/x86_64-w64-mingw32/lib)"
export WINEPATH
(cd "$BUILD" && ctest --output-on-failure --timeout 300)
unset WINEPATH

# The terminal program from the folder administrators get.
console="$STAGE/atualizar-banco-dados-console.exe"
help=$(wine "$console" --help </dev/null) || fail "--help ended with $?"
grep -q "Códigos de saída:" <<<"$help" || fail "--help is not in UTF-8: $help"
set +e
refusal=$(env -u ISC_PASSWORD wine "$console" --banco-dados LORTU </dev/null 2>&1)
status=$?
missing=$(ISC_PASSWORD=x wine "$console" --banco-dados LORTU </dev/null 2>&1)
missing_status=$?
set -e
[ "$status" = 2 ] || fail "without a password: status $status, $refusal"
grep -q "Nenhuma senha: defina a variável de ambiente ISC_PASSWORD" <<<"$refusal" || fail "refusal: $refusal"
[ "$missing_status" = 1 ] || fail "without a client library: status $missing_status, $missing"
grep -q "^\[Dravix\]\[Phys\]\[FB\]-314. Cannot load vendor library \[fbclient.dll or fbembed.dll\]. " <<<"$missing" \
  || fail "without a client library: $missing"
grep -q "Hint: check it is in the PATH or application EXE directories, and has x64 bitness." <<<"$missing" \
  || fail "without a client library: $missing"

# A fbclient.dll in the folder the program is started from (not the program's, not the system's) is never
# loaded: whoever can drop a file there would get the password. Its DllMain would leave a mark.
planted=$(mktemp -d)
cat > "$planted/planted.c" <<'C'
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        HANDLE mark = CreateFileA("planted-loaded", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        if (mark != INVALID_HANDLE_VALUE)
            CloseHandle(mark);
    }
    return TRUE;
}
C
x86_64-w64-mingw32-gcc-posix -shared -o "$planted/fbclient.dll" "$planted/planted.c"
set +e
planted_out=$(cd "$planted" && ISC_PASSWORD=x wine "$console" --banco-dados LORTU </dev/null 2>&1)
planted_status=$?
set -e
[ ! -e "$planted/planted-loaded" ] || fail "a fbclient.dll in the working folder was loaded: $planted_out"
[ "$planted_status" = 1 ] || fail "with a fbclient.dll in the working folder: status $planted_status, $planted_out"
grep -q -- "-314. Cannot load vendor library" <<<"$planted_out" \
  || fail "with a fbclient.dll in the working folder: $planted_out"
# The same DLL in a copy of the program's folder is loaded, and lacks every entry point: the 315 text, each
# missing name on a line of its own (the console ends the lines of a message with CR LF), status 1.
mkdir "$planted/program"
cp -r "$STAGE/." "$planted/program/"
cp "$planted/fbclient.dll" "$planted/program/fbclient.dll"
set +e
lacking=$(cd "$planted/program" && ISC_PASSWORD=x wine ./atualizar-banco-dados-console.exe --banco-dados LORTU \
  </dev/null 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}")
lacking_status=$?
set -e
[ "$lacking_status" = 1 ] || fail "a client library without entry points: status $lacking_status, $lacking"
grep -q -- "-315. Cannot get vendor library entry point\[s\]. \[isc_attach_database" <<<"$lacking" \
  || fail "a client library without entry points: $lacking"
grep -qxF "isc_service_start]." <<<"$lacking" || fail "a client library without entry points: $lacking"
rm -rf "$planted"

# A run that reaches a server, with the stand-in client library of tests/windows in a copy of the program's
# folder: its failures and its refusal end with the README's statuses and their texts, never a crash code.
stub=$(mktemp -d)
cp -r "$STAGE/." "$stub/"
x86_64-w64-mingw32-gcc-posix -shared -O1 -Wall -o "$stub/fbclient.dll" "$ROOT/tests/windows/StubClient.c"
set +e
# The service manager answers, the database does not open: status 1, the server's words on standard error.
absent_out=$(ISC_PASSWORD=x wine "$stub/atualizar-banco-dados-console.exe" --banco-dados 'C:\Lortu\Não há.fdb' \
  </dev/null 2>&1)
absent_status=$?
# Somebody is attached: refused, status 3.
busy_out=$(ABD_STUB_ATTACHMENTS=1 ISC_PASSWORD=x wine "$stub/atualizar-banco-dados-console.exe" \
  --banco-dados 'C:\Lortu\LORTU.fdb' </dev/null 2>&1)
busy_status=$?
set -e
[ "$absent_status" = 1 ] || fail "a database that does not open: status $absent_status, $absent_out"
grep -qF 'I/O error during "open" operation for file "127.0.0.1/3050:C:\Lortu\Não há.fdb"' <<<"$absent_out" \
  || fail "a database that does not open: $absent_out"
[ "$busy_status" = 3 ] || fail "somebody attached: status $busy_status, $busy_out"
grep -qF "Usuário conectado: 1" <<<"$busy_out" || fail "somebody attached: $busy_out"
rm -rf "$stub"

# The same programs against the real Firebird 3 server, through the tests' forwarding client library.
"$ROOT/scripts/test-windows-upgrade.sh" "$STAGE" ${screenshot:+--screenshot "$(dirname "$screenshot")/windows-concluido.png"}

# The window on that screen, with its title, within a bound.
wine "$STAGE/atualizar-banco-dados.exe" >"$BUILD/window.log" 2>&1 &
timeout 60 xdotool search --sync --name '^Atualizar Banco Dados$' >/dev/null || fail "the window did not appear"
wineserver -k 2>/dev/null || true
wineserver -w
if [ -n "$screenshot" ]; then
  # As a person sees it: in a desktop of Wine's own, which draws the window's frame and title.
  wine explorer /desktop=abd,900x560 "$STAGE/atualizar-banco-dados.exe" >/dev/null 2>&1 &
  timeout 60 xdotool search --sync --name 'Wine' >/dev/null || fail "Wine's desktop did not appear"
  sleep 4
  import -window root -crop 900x560+0+0 "$screenshot"
  wineserver -k 2>/dev/null || true
  wineserver -w
fi

# The setup program, silently, and what it leaves.
installed="$WINEPREFIX/drive_c/Program Files/Atualizar Banco Dados"
rm -rf "$installed"
timeout 120 wine "$ROOT/dist/atualizar-banco-dados-$VERSION-setup.exe" /S
wineserver -w
for f in atualizar-banco-dados.exe atualizar-banco-dados-console.exe Qt6Widgets.dll platforms/qwindows.dll \
  desinstalar.exe; do
  [ -e "$installed/$f" ] || fail "the setup program did not install $f"
done
[ -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Atualizar Banco Dados.lnk" ] \
  || fail "no Start-menu entry"
wine "$installed/atualizar-banco-dados-console.exe" --version </dev/null | grep -q "atualizar-banco-dados-console $VERSION" \
  || fail "the installed terminal program does not start"
echo "test-windows: the Windows build passed under Wine"
