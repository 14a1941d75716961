#!/bin/bash
# The copy: the copy job without digests against cp -r of the same files
# followed by sync (the job ends with a flush of the destination's file
# system, so both sides count the data on the medium), and with digests
# against md5sum over the same files (which writes nothing) and against cp,
# sync and md5sum in turn (the same work by hand). The corpus is about
# 2 GiB in a few thousand files; every file is one the job copies.
#   bench/copy/run.sh [BUILD]
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
build=$(realpath "${1:-build}")
copy="$build/bench/copy/tarvik-bench-copy"
corpus="$BENCH_DIR/copy-corpus"
out="$BENCH_DIR/copy-out"

# Times A and B in turn, each into a fresh destination with the disk synced
# before it, and prints both medians and the throughput ratio B/A (A's
# throughput as a share of B's).
#   copy_pair LABEL "COMMAND A" "COMMAND B"   (each a string for bash -c; $out is the destination)
copy_pair() {
  local label=$1 a=$2 b=$3 ta=() tb=() i
  run_timed() {
    rm -rf "$out"
    sync
    local start=$EPOCHREALTIME
    bash -c "$1" >/dev/null
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }'
  }
  run_timed "$a" >/dev/null
  run_timed "$b" >/dev/null
  for ((i = 0; i < BENCH_RUNS; i++)); do
    ta+=("$(run_timed "$a")")
    tb+=("$(run_timed "$b")")
  done
  local ma mb
  ma=$(printf '%s\n' "${ta[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  mb=$(printf '%s\n' "${tb[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  awk -v l="$label" -v a="$ma" -v b="$mb" -v mib="$mib" \
    'BEGIN { printf "%-40s %7.3f s (%5.0f MiB/s) vs %7.3f s (%5.0f MiB/s)   throughput ratio %.2f\n", l, a, mib / a, b, mib / b, b / a }'
  rm -rf "$out"
}

echo "== copy ($(nproc) cores)"
bench_corpus "$build" "$corpus" --files 2500 --folders 250 --depth 5 --min-size 65536 --max-size 4194304 --seed 11
mib=$(du -sm --apparent-size "$corpus" | cut -f1)
echo "corpus: $(find "$corpus" -type f | wc -l) files, $mib MiB"
find "$corpus" -type f -print0 | xargs -0 cat >/dev/null  # warm the page cache
export out
copy_pair "copy job vs cp -r && sync" \
  "'$copy' '$corpus' \"\$out\"" \
  "cp -r '$corpus' \"\$out\" && sync"
copy_pair "copy job with digests vs md5sum" \
  "'$copy' --checksums '$corpus' \"\$out\"" \
  "find '$corpus' -type f -print0 | xargs -0 md5sum"
# The same work by hand: the copy on the medium and the digests.
copy_pair "copy job with digests vs cp, sync, md5sum" \
  "'$copy' --checksums '$corpus' \"\$out\"" \
  "cp -r '$corpus' \"\$out\" && sync && find '$corpus' -type f -print0 | xargs -0 md5sum"

# The whole program on the small files a source tree is mostly made of:
# tarvik-cli copy against a snapshot of an empty folder (every file is new)
# next to cp -a and rsync, each side ending with sync, the destination
# emptied (untimed) before every run.
cli="$build/cli/tarvik-cli"
many="$BENCH_DIR/copy-many-corpus"
bench_corpus "$build" "$many" --files 50000 --folders 5000 --depth 4 --min-size 1024 --max-size 32768 --seed 13
echo "many small files: $(find "$many" -type f | wc -l) files, $(du -sm --apparent-size "$many" | cut -f1) MiB"
mkdir -p "$BENCH_DIR/empty"
"$cli" snapshot "$BENCH_DIR/empty" "$BENCH_DIR/empty.fsi" >/dev/null
rm -rf "$out"
"$cli" copy --no-checksums "$BENCH_DIR/empty.fsi" "$many" "$out" >/dev/null 2>&1 ||
  { echo "tarvik-cli copy of the small files failed"; exit 1; }
export BENCH_PREPARE="rm -rf '$out'; sync"
bench_pair "small files: copy --no-checksums vs cp -a" \
  "'$cli' copy --no-checksums '$BENCH_DIR/empty.fsi' '$many' '$out' && sync" \
  "cp -a '$many' '$out' && sync" 1.0
bench_pair "small files: copy --no-checksums vs rsync -a -W" \
  "'$cli' copy --no-checksums '$BENCH_DIR/empty.fsi' '$many' '$out' && sync" \
  "rsync -a --whole-file '$many/' '$out/' && sync" 0.8
bench_pair "small files: copy with digests vs cp -a" \
  "'$cli' copy '$BENCH_DIR/empty.fsi' '$many' '$out' && sync" \
  "cp -a '$many' '$out' && sync" 1.1
unset BENCH_PREPARE

# The transfer as one archive against the plain transfer, on the 50,000
# small files a source tree is mostly made of: one sequential file instead
# of a file, a rename and a flush per entry.
small="$BENCH_DIR/copy-small-corpus"
bench_corpus "$build" "$small" --files 50000 --folders 2500 --depth 4 --min-size 512 --max-size 16384 --seed 12
mib=$(du -sm --apparent-size "$small" | cut -f1)
echo "small corpus: $(find "$small" -type f | wc -l) files, $mib MiB"
find "$small" -type f -print0 | xargs -0 cat >/dev/null
copy_pair "one-file copy vs plain copy, with digests" \
  "'$copy' --checksums --one-file '$small' \"\$out\"" \
  "'$copy' --checksums '$small' \"\$out\""

