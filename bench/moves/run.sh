#!/bin/bash
# A renamed 1 GiB folder (MOVES_BENCH_MIB, 1024 unless given, in 64 MiB
# files) after a snapshot with digests: copy with moves against the same
# copy with --no-moves, side by side. Prints each one's time and transfer
# size, then applies the moves transfer (apply, and cp -a + sh RemoveFiles.sh
# on a second target) and checks that both targets equal the source.
#   bench/moves/run.sh [BUILD]
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
build=$(realpath "${1:-build}")
cli="$build/cli/tarvik-cli"
dir="$BENCH_DIR/moves"
mib=${MOVES_BENCH_MIB:-1024}

echo "== moves ($(nproc) cores)"
rm -rf "$dir"
mkdir -p "$dir/target/photos/2026"
for ((k = 0; k < mib / 64; k++)); do
  head -c $((64 << 20)) /dev/urandom >"$dir/target/photos/2026/img$k.raw"
done
echo "small" >"$dir/target/note.txt"
"$cli" snapshot "$dir/target" "$dir/snap.fsi" >/dev/null
cp -a "$dir/target" "$dir/source"
cp -a "$dir/target" "$dir/target2"
mkdir -p "$dir/source/archive"
mv "$dir/source/photos" "$dir/source/archive/photos 2026"
sync

timed() { # LABEL TRANSFER COPY-ARGS...
  local label=$1 transfer=$2 start
  shift 2
  rm -rf "$transfer"
  start=$EPOCHREALTIME
  # exit 1 is the warning of a copy without moves: it deletes most of the snapshot
  "$cli" copy "$@" "$dir/snap.fsi" "$dir/source" "$transfer" >/dev/null || [[ $? -eq 1 ]]
  awk -v a="$start" -v b="$EPOCHREALTIME" -v l="$label" -v k="$(du -sk "$transfer" | cut -f1)" \
    'BEGIN { printf "%s: %.2f s, transfer %d KiB\n", l, b - a, k }'
}
timed "copy (moves)" "$dir/moves"
timed "copy --no-moves (peer)" "$dir/plain" --no-moves
rm -rf "$dir/plain"

"$cli" apply "$dir/moves" "$dir/target" >/dev/null
cp -a "$dir/moves/." "$dir/target2/"
sh "$dir/target2/RemoveFiles.sh"
for target in target target2; do
  if diff -r "$dir/source" "$dir/$target" >/dev/null; then
    echo "$target after the moves transfer: equal to the source"
  else
    echo "$target after the moves transfer: DIFFERS from the source"
    exit 1
  fi
done
rm -rf "$dir"
