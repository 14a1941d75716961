#!/bin/bash
# The comparison: the compare job on 1,000,000-entry tables and a flat folder
# of 100,000 files (in memory), then whole processes side by side on the same
# trees: tarvik-cli compare (load + scan + compare) against rsync's dry run
# and against mtree checking a spec without digests.
#   bench/compare/run.sh [BUILD]      (needs rsync and mtree-netbsd)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
build=$(realpath "${1:-build}")
cli="$build/cli/tarvik-cli"
bench="$build/bench/compare/tarvik-bench-compare"

echo "== compare ($(nproc) cores)"
"$bench"

# A target tree and a source made from it as they stand between two
# transfers: the source is a copy of the target, its snapshot (no digests)
# and its mtree spec are taken as the last transfer left it (the snapshot is
# the updated one, with the source's own times), then about 10% of its files
# are changed, deleted, added or touched and a few folders renamed.
prepare() {
  local name=$1
  shift
  local target="$BENCH_DIR/$name-target" source="$BENCH_DIR/$name-source"
  bench_corpus "$build" "$target" "$@"
  if [[ ! -f "$source.args" || "$(cat "$source.args")" != "$*" || "$target.args" -nt "$source.args" ]]; then
    rm -rf "$source" "$source.args"
    cp -a "$target" "$source"
    "$bench" --snapshot "$source" "$BENCH_DIR/$name.fsi" >/dev/null
    mtree -c -k type,size,time -p "$source" > "$BENCH_DIR/$name.spec"
    "$build/bench/corpus/tarvik-make-corpus" --mutate 10 --seed 11 "$source" >/dev/null
    echo "$*" > "$source.args"
  fi
}

# Prints the figures of one tree pair against both peers.
measure() {
  local name=$1 label=$2
  local target="$BENCH_DIR/$name-target" source="$BENCH_DIR/$name-source"
  local tarvik="'$cli' compare '$BENCH_DIR/$name.fsi' '$source'"
  echo "-- $label: $("$cli" compare "$BENCH_DIR/$name.fsi" "$source" | head -1)"
  bench_pair "$label: tarvik-cli compare vs rsync -an" "$tarvik" \
    "rsync -an --delete -i '$source/' '$target/'"
  bench_pair "$label: tarvik-cli compare vs mtree -f" "$tarvik" \
    "mtree -f '$BENCH_DIR/$name.spec' -p '$source' || true"  # mtree exits 2 on differences
}

prepare tree --files 300000 --folders 30000 --depth 8 --max-size 16384 --seed 5
prepare flat --files 100000 --folders 0 --flat --max-size 4096 --seed 6
find "$BENCH_DIR/tree-target" "$BENCH_DIR/tree-source" "$BENCH_DIR/flat-target" "$BENCH_DIR/flat-source" >/dev/null  # warm
measure tree "tree of 330,000 entries"
measure flat "flat folder of 100,000 files"
