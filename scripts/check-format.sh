#!/usr/bin/env bash
# Checks that every C++ file of the project is as the committed .clang-format lays it out; CI runs it.
#   scripts/check-format.sh          names the files that differ, and fails
#   scripts/check-format.sh --fix    lays them out
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages clang-format
cd "$ROOT"
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
clang-format --dry-run --Werror "${files[@]}"
