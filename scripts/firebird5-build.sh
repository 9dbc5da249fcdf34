#!/usr/bin/env bash
# Firebird 5.0 for the tests, built here once from its release source (no Debian release packages it) and
# kept in a folder of its own; scripts/firebird-server.sh --firebird 5 runs the server from there. Runs as
# root.
#
#   scripts/firebird5-build.sh       builds it when it is missing, then prints its folder
#
# The source is the archive beside the repository, in shared/firebird/, checked against its checksum. About
# 10 to 15 minutes of two cores where it must be built; nothing when it is there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FB5=${ABD_FIREBIRD5:-/var/cache/atualizar-banco-dados/firebird5}
WORK=$(dirname "$FB5")/firebird5-build
ARCHIVE=${ABD_FIREBIRD5_SOURCE:-$ROOT/../shared/firebird/firebird-5.0.4-source.tar.xz}
SHA256=bd75bef819d4e14179210bc6e74a4bb1ccc25e42e317b1bd3d3aaa2c97faaa45
PACKAGES=(build-essential autoconf automake libtool libtool-bin cmake pkg-config unzip libicu-dev libncurses-dev
  libtommath-dev libtomcrypt-dev zlib1g-dev libedit-dev)

log() { printf 'firebird5-build: %s\n' "$*" >&2; }

# One build at a time: a second caller waits for the first, then finds its result.
mkdir -p "$(dirname "$FB5")"
exec 9>"$FB5.lock"
flock 9
if [ -e "$FB5/.built" ]; then
  echo "$FB5"
  exit 0
fi

# A source that is missing or not the one expected stops everything before anything is installed or built.
if [ ! -f "$ARCHIVE" ]; then
  log "the source archive $ARCHIVE is missing: nothing was built."
  exit 1
fi
actual=$(sha256sum "$ARCHIVE" | cut -d' ' -f1)
if [ "$actual" != "$SHA256" ]; then
  log "the source archive $ARCHIVE has the checksum $actual, not $SHA256: nothing was built."
  exit 1
fi

ensure_packages "${PACKAGES[@]}"
rm -rf "$WORK" "$FB5.new"
mkdir -p "$WORK"
tar -xJf "$ARCHIVE" -C "$WORK"
src=$WORK/firebird-5.0.4
[ -d "$src" ] || { log "the archive did not unpack to firebird-5.0.4/"; exit 1; }
log "building Firebird 5.0 in $WORK (about 10 to 15 minutes of two cores)"
cd "$src"
{ ./autogen.sh --prefix="$FB5" --with-builtin-tomcrypt && make -j"$(nproc)"; } >"$WORK/build.log" 2>&1 \
  || { tail -n 40 "$WORK/build.log" >&2; log "the build failed: nothing was installed."; exit 1; }
[ -x gen/Release/firebird/bin/firebird ] || { log "the build made no server"; exit 1; }
# The whole server folder, moved in place only once it is complete.
cp -a gen/Release/firebird "$FB5.new"
touch "$FB5.new/.built"
rm -rf "$FB5"
mv "$FB5.new" "$FB5"
cd /
rm -rf "$WORK"
echo "$FB5"
