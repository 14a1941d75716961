#!/bin/bash
# The walk: tarvik-cli scan against find and fdfind, snapshots with digests
# on every processor and on one thread against md5sum in parallel and in
# sequence, and the memory of a 1,000,000-entry table.
# Each pair prints its target ratio and the load it was taken at.
#   bench/walk/run.sh [BUILD]
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
build=$(realpath "${1:-build}")
cli="$build/cli/tarvik-cli"
snapshot="$build/bench/walk/tarvik-bench-snapshot-threads"
corpus="$BENCH_DIR/walk-corpus"
fsi="$BENCH_DIR/walk-corpus.fsi"

echo "== walk ($(nproc) cores)"
bench_corpus "$build" "$corpus" --files 200000 --folders 20000 --depth 8 --max-size 65536 --seed 7
find "$corpus" >/dev/null  # warm
bench_pair "scan vs find -printf" \
  "'$cli' scan '$corpus'" \
  "find '$corpus' -printf '%y %s %T@ %p\n'" 0.5
bench_pair "scan vs find -printf, 2 cores" \
  "taskset -c 0,1 '$cli' scan '$corpus'" \
  "taskset -c 0,1 find '$corpus' -printf '%y %s %T@ %p\n'" 1.0
if command -v fdfind >/dev/null; then
  bench_pair "scan vs fdfind -uH" \
    "'$cli' scan '$corpus'" \
    "fdfind -uH . '$corpus'" 1.0
  bench_pair "scan vs fdfind -uH, 2 cores" \
    "taskset -c 0,1 '$cli' scan '$corpus'" \
    "taskset -c 0,1 fdfind -uH . '$corpus'"
fi
bench_pair "snapshot, digests on every processor, vs xargs -P md5sum" \
  "'$snapshot' '$corpus' '$fsi' 0" \
  "find '$corpus' -type f -print0 | xargs -0 -P$(nproc) -n200 md5sum" 1.2
bench_pair "snapshot, digests on one thread, vs md5sum" \
  "'$snapshot' '$corpus' '$fsi' 1" \
  "find '$corpus' -type f -print0 | xargs -0 md5sum" 1.0
bench_pair "scan --checksums vs md5sum (sequential)" \
  "'$cli' scan --checksums '$corpus'" \
  "find '$corpus' -type f -print0 | xargs -0 md5sum" 1.1
rm -f "$fsi" "$fsi~"
"$build/bench/walk/tarvik-bench-table-memory" 1000000
