#!/usr/bin/env bash
# The Windows x86_64 build, made here with Debian's mingw-w64 against Qt for Windows (scripts/windows-qt.sh
# builds it once), and what is handed to administrators: a folder with both programs and the DLLs they need,
# its zip, and a setup program made by NSIS. Runs as root.
#
#   scripts/windows-build.sh          builds build-windows/ and dist/atualizar-banco-dados-<version>-setup.exe
#                                     and dist/atualizar-banco-dados-<version>-windows-x86_64.zip
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" librsvg2-bin firebird-dev python3
QT_WIN=$("$ROOT/scripts/windows-qt.sh" | tail -n 1)
BUILD=${WINDOWS_BUILD_DIR:-$ROOT/build-windows}

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/packaging/windows/mingw-w64.cmake" -DABD_QT_WINDOWS="$QT_WIN" \
  -DCMAKE_PREFIX_PATH="$QT_WIN" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine "$@" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
