#!/usr/bin/env bash
# The benchmarks, side by side with the server's own tools on the local server; prints a Markdown table.
#   scripts/bench.sh                 all figures, whole runs on about 10 MB and 300 MB databases
#   scripts/bench.sh --sizes 10,1000 other database sizes
#   scripts/bench.sh runner|parser|startup|pane|whole <mb>   one figure
#   scripts/bench.sh parallel [<mb>] the whole run on the Firebird 5.0 server, which allows two parallel
#                                    workers: beside its own gbak and isql with "-par 2", and beside the run
#                                    with one worker (300 MB unless said)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
export BUILD_TYPE=Release
BUILD_DIR=$ROOT/build-bench

if [ "${1:-}" = parallel ]; then
  "$ROOT/scripts/firebird-server.sh" --firebird 5 start
  build_project
  # Firebird 5.0's own tools (Debian's 3.0 gbak knows no "-par"), each with its own client library; the
  # program keeps the machine's.
  FB5=/var/lib/atualizar-banco-dados/firebird5
  tools=$(mktemp -d)
  trap 'rm -rf "$tools"' EXIT
  printf '#!/bin/sh\nexec env FIREBIRD=%s LD_LIBRARY_PATH=%s/lib %s/bin/gbak "$@"\n' "$FB5" "$FB5" "$FB5" \
    > "$tools/gbak"
  printf '#!/bin/sh\nexec env FIREBIRD=%s LD_LIBRARY_PATH=%s/lib %s/bin/isql "$@"\n' "$FB5" "$FB5" "$FB5" \
    > "$tools/isql-fb"
  chmod +x "$tools/gbak" "$tools/isql-fb"
  ip netns exec atualizar-banco-dados-fb5 env PATH="$tools:$PATH" "$BUILD_DIR/bench/abd-bench" parallel "${2:-300}"
  exit 0
fi

"$ROOT/scripts/firebird-server.sh" start
build_project
"$BUILD_DIR/bench/abd-bench" "$@"
