#!/bin/bash
# The snapshot store, measured side by side in one run:
# - save and load of a 1,000,000-entry table through the jobs, in ns per
#   record and against `cat FILE > /dev/null` of the same file;
# - the peak resident growth of a load against the table's own size;
# - MD5 of a 1 GiB file through GetFileDigest against openssl md5 and md5sum.
# Builds nothing: bench/store/run.sh [BUILD] (default build/). Files go to
# $TARVIK_BENCH_DIR (default /tmp/tarvik-bench) and are removed afterwards.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
build=$(realpath "${1:-build}")
bin="$build/bench/store"
mkdir -p "$BENCH_DIR"
work=$(mktemp -d "$BENCH_DIR/store.XXXXXX")
trap 'rm -rf "$work"' EXIT
fsi="$work/bench.fsi"
big="$work/one-gib.bin"

value() { awk -v k="$1" '$1 == k { print $2 }' <<<"$2"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "== snapshot store ($(nproc) cores)"
saved=$("$bin/snapshot_bench" save "$fsi" "$BENCH_RUNS")
entries=$(value entries "$saved")
save_ns=$(value save_ns_per_record "$saved")
load_ns=() memory=()
for ((i = 0; i < BENCH_RUNS; i++)); do
  loaded=$("$bin/snapshot_bench" load "$fsi")
  load_ns+=("$(value load_ns_per_record "$loaded")")
  memory+=("$(awk -v g="$(value load_peak_growth_bytes "$loaded")" -v t="$(value table_bytes "$loaded")" 'BEGIN { printf "%.3f", g / t }')")
  table_bytes=$(value table_bytes "$loaded")
done
load_ns=$(printf '%s\n' "${load_ns[@]}" | median)
memory=$(printf '%s\n' "${memory[@]}" | median)
cat_s=$(bench_median cat "$fsi")
cat_ns=$(awk -v s="$cat_s" -v n="$entries" 'BEGIN { printf "%.1f", s * 1e9 / n }')
awk -v n="$entries" -v units="$(value average_path_units "$saved")" -v bytes="$(stat -c %s "$fsi")" \
  -v save="$save_ns" -v over="$(value save_over_old_file_ns_per_record "$saved")" -v load="$load_ns" -v cat="$cat_ns" -v mem="$memory" -v table="$table_bytes" 'BEGIN {
  printf "table: %d entries, paths %.1f code units on average, file %.1f MB, table %.1f MB\n", n, units, bytes / 1e6, table / 1e6
  printf "%-44s %8.1f ns/record   vs cat %6.1f ns/record   ratio %.2f   (target <= 300 ns)\n", "save to a new file (OP_SAVE_SOURCE)", save, cat, save / cat
  printf "%-44s %8.1f ns/record   (the system truncates the old file first)\n", "save over the old file, once", over
  printf "%-44s %8.1f ns/record   vs cat %6.1f ns/record   ratio %.2f   (target <= 300 ns)\n", "load (OP_LOAD_SNAPSHOT)", load, cat, load / cat
  printf "%-44s %8.3f x the table'"'"'s own size          (target <= 1.2)\n", "load peak resident growth", mem
}'

head -c 1073741824 /dev/urandom >"$big"
cat "$big" >/dev/null  # warm page cache
ours=$("$bin/md5_bench" "$big" | cut -c1-32)
[[ "$ours" == "$(md5sum "$big" | cut -c1-32)" ]] || { echo "md5_bench disagrees with md5sum" >&2; exit 1; }
t_ours=$(bench_median "$bin/md5_bench" "$big")
t_openssl=$(bench_median openssl md5 "$big")
t_md5sum=$(bench_median md5sum "$big")
awk -v a="$t_ours" -v o="$t_openssl" -v m="$t_md5sum" 'BEGIN {
  printf "%-44s %8.3f s = %6.0f MB/s\n", "MD5 1 GiB: GetFileDigest", a, 1073.741824 / a
  printf "%-44s %8.3f s = %6.0f MB/s   throughput ratio %.2f   (target >= 0.9)\n", "MD5 1 GiB: openssl md5", o, 1073.741824 / o, o / a
  printf "%-44s %8.3f s = %6.0f MB/s   throughput ratio %.2f\n", "MD5 1 GiB: md5sum", m, 1073.741824 / m, m / a
}'
