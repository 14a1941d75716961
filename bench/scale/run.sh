#!/bin/bash
# Load, comparison and changes list of synthetic tables of 1, 3 and 10
# million entries a side (no tree on disk), each size in a process of its
# own: times, bytes per entry and peak memory against the targets.
#   bench/scale/run.sh [BUILD]
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
build=$(realpath "${1:-build}")
mkdir -p "$BENCH_DIR"
echo "== ten million entries ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))"
for entries in 1000000 3000000 10000000; do
  "$build/bench/scale/tarvik-bench-scale" "$entries" "$BENCH_DIR/scale.fsi"
  rm -f "$BENCH_DIR/scale.fsi" "$BENCH_DIR/scale.fsi~"
done
