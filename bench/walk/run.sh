#!/bin/bash
# The walk: tarvik-cli scan against find, the walk with digests against
# md5sum over the same files, and the memory of a 1,000,000-entry table.
#   bench/walk/run.sh [BUILD]
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
build=$(realpath "${1:-build}")
cli="$build/cli/tarvik-cli"
corpus="$BENCH_DIR/walk-corpus"

echo "== walk ($(nproc) cores)"
bench_corpus "$build" "$corpus" --files 200000 --folders 20000 --depth 8 --max-size 65536 --seed 7
find "$corpus" >/dev/null  # warm
bench_pair "scan vs find -printf" \
  "'$cli' scan '$corpus'" \
  "find '$corpus' -printf '%y %s %T@ %p\n'"
bench_pair "scan --checksums vs md5sum (sequential)" \
  "'$cli' scan --checksums '$corpus'" \
  "find '$corpus' -type f -print0 | xargs -0 md5sum"
"$build/bench/walk/tarvik-bench-table-memory" 1000000
