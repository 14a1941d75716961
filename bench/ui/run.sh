#!/bin/bash
# The result views on the offscreen platform: the changes list of 1,000,000
# rows, the top level of a flat 1,000,000-entry table and the expansion of a
# folder of 100,000 files, each to the end of the view's first paint. Then
# the main window's thread while a walk of 1,000,000 entries reports to it,
# and while a snapshot of them is opened, scanned and compared.
#   bench/ui/run.sh [BUILD]
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
build=$(realpath "${1:-build}")
echo "== views ($(nproc) cores)"
QT_QPA_PLATFORM=offscreen "$build/bench/ui/tarvik-bench-views"
echo "== the window's thread during a walk of 1,000,000 entries"
corpus="$BENCH_DIR/window-corpus"
bench_corpus "$build" "$corpus" --files 990000 --folders 10000 --depth 6 --max-size 16 --seed 11
snapshot="$corpus.fsi"
if [[ ! -f "$snapshot" || "$snapshot" -ot "$corpus.args" ]]; then
  "$build/cli/tarvik-cli" snapshot --no-checksums "$corpus" "$snapshot" >/dev/null
fi
QT_QPA_PLATFORM=offscreen "$build/bench/ui/tarvik-bench-window" "$corpus" --snapshot "$snapshot" --runs "${BENCH_RUNS:-3}"
