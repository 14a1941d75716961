#!/bin/sh
# Builds the snapshot reader's fuzz target with clang, ASan and UBSan in
# build-fuzz/ and runs it for a bounded time: scripts/fuzz.sh [SECONDS] (60).
# The run starts from the committed seeds (written by the snapshot writer and
# by an independent writer); findings are left in build-fuzz/.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DTARVIK_FUZZ=ON -DTARVIK_SANITIZE=address,undefined \
  -DTARVIK_BENCH=OFF >/dev/null
ninja -C "$build" snapshot_load_fuzzer

corpus="$build/snapshot-corpus"
mkdir -p "$corpus"
cp "$root"/tests/fuzz/seeds/* "$root"/tests/store/fixtures/*.fsi "$corpus"/
cd "$build"
# Each input goes through a file: memory-backed files keep the runs fast.
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
./tests/fuzz/snapshot_load_fuzzer -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 "$corpus"
