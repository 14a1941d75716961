#!/bin/bash
# The guarded apply, two figures:
# - peak resident memory of `tarvik-cli apply` on a large valid manifest
#   against the manifest's size (the bound: twice its size). The manifest
#   lists files already in place (every one is checked, none written) and
#   records of vanished entries already gone; APPLY_BENCH_MIB sets its size
#   (1024 unless given), APPLY_BENCH_ENTRY_SHARE the share of its bytes that
#   are file entries (0.25);
# - time per entry of applying chains of 1,000, 2,000 and 4,000 folders with
#   a file in each onto an empty target: linear in the entries means the
#   same time per entry at every depth (a path's length grows with the
#   depth, so does the manifest: per byte is printed too).
#   bench/apply/run.sh [BUILD]
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
build=$(realpath "${1:-build}")
gen="$build/bench/apply/tarvik-bench-apply"
cli="$build/cli/tarvik-cli"
dir="$BENCH_DIR/apply"
mib=${APPLY_BENCH_MIB:-1024}
share=${APPLY_BENCH_ENTRY_SHARE:-0.25}

value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

echo "== apply ($(nproc) cores)"
rm -rf "$dir"
mkdir -p "$dir"
"$gen" large "$dir/large" "$mib" "$share" >"$dir/large.txt"
sync
status=0
/usr/bin/time -f "%M %e" -o "$dir/large.time" "$cli" apply "$dir/large/transfer" "$dir/large/target" >"$dir/large.out" ||
  status=$?
[[ $status -eq 0 ]] || { echo "apply exited $status:"; tail -5 "$dir/large.out"; exit 1; }
read -r kib secs <"$dir/large.time"
awk -v b="$(value manifest_bytes "$dir/large.txt")" -v n="$(value entries "$dir/large.txt")" -v k="$kib" -v s="$secs" \
  'BEGIN { printf "large manifest: %.0f MiB, %d lines: peak resident %.0f MiB = %.2f x the manifest (bound 2.00), %.1f s\n",
           b / 1048576, n, k / 1024, k * 1024 / b, s }'
rm -rf "$dir/large"

first=""
for levels in 1000 2000 4000; do
  "$gen" deep "$dir/deep" "$levels" >"$dir/deep.txt"
  times=()
  for ((i = 0; i < 3; i++)); do
    rm -rf "$dir/deep/target" && mkdir "$dir/deep/target"
    start=$EPOCHREALTIME
    "$cli" apply "$dir/deep/transfer" "$dir/deep/target" >/dev/null
    times+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[2] }')
  entries=$(value entries "$dir/deep.txt")
  per=$(awk -v t="$median" -v n="$entries" 'BEGIN { print t / n * 1e6 }')
  first=${first:-$per}
  awk -v l="$levels" -v n="$entries" -v t="$median" -v p="$per" -v f="$first" -v b="$(value manifest_bytes "$dir/deep.txt")" \
    'BEGIN { printf "%4d levels: %5d entries in %6.2f s: %6.1f us per entry (%.2f x the 1,000 levels), %5.1f ns per manifest byte\n",
             l, n, t, p, p / f, t / b * 1e9 }'
  rm -rf "$dir/deep"
done
