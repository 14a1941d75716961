#!/bin/bash
# The comparison: the compare job on 1,000,000-entry tables and a flat folder
# of 100,000 files (in memory), then whole processes side by side on the same
# trees: tarvik-cli compare (load + scan + compare) against rsync's dry run
# and against mtree checking a spec without digests; then the first
# comparison of trees that were put in step by copying, with the options
# made for that case, against mtree.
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

# Trees already in step: the target was filled from the source with cp -a
# (last-write times kept, birth times new) and its snapshot taken there with
# digests; since then about 800 files of the source changed (rewritten in
# place, grown, deleted, touched, new) and a few folders were renamed.
prepare_in_step() {
  local target="$BENCH_DIR/tree-target" source="$BENCH_DIR/instep-source"
  local stamp="$source.args" args="mutate 0.27 seed 13 of $(cat "$target.args")"
  if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$args" || "$target.args" -nt "$stamp" ]]; then
    rm -rf "$source" "$BENCH_DIR/instep-copy" "$stamp"
    cp -a "$target" "$source"
    cp -a "$source" "$BENCH_DIR/instep-copy"
    "$cli" snapshot "$BENCH_DIR/instep-copy" "$BENCH_DIR/instep.fsi" >/dev/null
    mtree -c -k type,size,time -p "$BENCH_DIR/instep-copy" > "$BENCH_DIR/instep.spec"
    rm -rf "$BENCH_DIR/instep-copy"  # the snapshot and the mtree listing stand for it
    echo "-- trees in step: $("$build/bench/corpus/tarvik-make-corpus" --mutate 0.27 --seed 13 "$source")"
    echo "$args" > "$stamp"
  fi
}

# The first transfer between trees in step lists only what changed and
# costs no more than mtree checking a spec without digests.
measure_in_step() {
  local source="$BENCH_DIR/instep-source" fsi="$BENCH_DIR/instep.fsi"
  local tarvik="'$cli' compare --ignore-creation-time --short-digests '$fsi' '$source'"
  echo "-- trees in step, default rules: $("$cli" compare "$fsi" "$source" | head -1)"
  echo "-- trees in step, --ignore-creation-time --short-digests: $(bash -c "$tarvik" | head -1)"
  bench_pair "trees in step: tarvik-cli compare -I -S vs mtree -f" "$tarvik" \
    "mtree -f '$BENCH_DIR/instep.spec' -p '$source' || true" 1.0
}

# Prints the figures of one tree pair against both peers, each with its
# target ratio: measure NAME LABEL RSYNC_TARGET MTREE_TARGET
measure() {
  local name=$1 label=$2 rsync_target=$3 mtree_target=$4
  local target="$BENCH_DIR/$name-target" source="$BENCH_DIR/$name-source"
  local tarvik="'$cli' compare '$BENCH_DIR/$name.fsi' '$source'"
  echo "-- $label: $("$cli" compare "$BENCH_DIR/$name.fsi" "$source" | head -1)"
  bench_pair "$label: tarvik-cli compare vs rsync -an" "$tarvik" \
    "rsync -an --delete -i '$source/' '$target/'" "$rsync_target"
  bench_pair "$label: tarvik-cli compare vs mtree -f" "$tarvik" \
    "mtree -f '$BENCH_DIR/$name.spec' -p '$source' || true" "$mtree_target"  # mtree exits 2 on differences
}

prepare tree --files 300000 --folders 30000 --depth 8 --max-size 16384 --seed 5
prepare flat --files 100000 --folders 0 --flat --max-size 4096 --seed 6
find "$BENCH_DIR/tree-target" "$BENCH_DIR/tree-source" "$BENCH_DIR/flat-target" "$BENCH_DIR/flat-source" >/dev/null  # warm
measure tree "tree of 330,000 entries" 1.0 0.5
measure flat "flat folder of 100,000 files" 1.0 1.0
prepare_in_step
find "$BENCH_DIR/instep-source" >/dev/null  # warm
measure_in_step
