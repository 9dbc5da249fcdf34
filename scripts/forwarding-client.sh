#!/usr/bin/env bash
# Builds the tests' fbclient.dll for Wine (tests/windows/forwarding): a Wine builtin DLL that forwards each
# entry point to Linux's libfbclient, so that the Windows program reaches a real server. Never shipped.
#
#   scripts/forwarding-client.sh FOLDER     builds FOLDER/fbclient.dll, then prints its path
#
# Wine loads it from the program's folder under that name: it is an ELF file, which Wine's loader takes for
# a builtin DLL.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

out=${1:?usage: forwarding-client.sh FOLDER}
ensure_packages wine64-tools libwine-dev firebird-dev libfbclient2
src=$ROOT/tests/windows/forwarding
mkdir -p "$out"
wrc -o "$out/version.res" "$src/version.rc"
winegcc -m64 -shared -O1 -Wall -Werror -o "$out/fbclient.dll.so" "$src/fbclient.def" \
  "$src/ForwardingClient.c" "$out/version.res" -lfbclient
cp "$out/fbclient.dll.so" "$out/fbclient.dll"
echo "$out/fbclient.dll"
