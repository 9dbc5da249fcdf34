# Shared by the project's scripts: packages and the build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
BUILD_PACKAGES=(build-essential cmake ninja-build qt6-base-dev qt6-translations-l10n fonts-dejavu-core)
# The Windows build: the cross compiler, Wine to run its tests, NSIS for the setup program.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis zip xvfb xauth)

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

# The machine's own Debian archive, as its apt sources name it: one "URI SUITE COMPONENT" line per index of
# binary packages (the release, its updates, its security archive). No address is written here: a machine that
# uses a mirror or a proxy keeps using it.
debian_archive() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' | sort -u
}

# The URI of the machine's main Debian archive (the one that carries the release itself, not its updates).
debian_main_uri() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  debian_archive | awk -v s="$codename" '$2 == s { print $1; exit }'
}

build_project() {
  ensure_packages "${BUILD_PACKAGES[@]}"
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)"
}
