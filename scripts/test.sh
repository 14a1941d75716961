#!/bin/bash
# Sets up, builds and runs every test: the plain build, the address and
# undefined-behaviour sanitizer build, the thread sanitizer build, and a
# bounded run of the snapshot reader's fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
run_ctest() {
  ctest --test-dir "$1" --output-on-failure -j"$jobs" "${@:2}"
}

echo "== plain build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest build

echo "== address and undefined-behaviour sanitizers"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZE=address,undefined -DTARVIK_BENCH=OFF
# The wine run of the deletion script (label wine) tests the script's text, not the build: once is enough.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan -LE wine

echo "== thread sanitizer"
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZE=thread -DTARVIK_BENCH=OFF
# Address randomisation of newer kernels trips the thread sanitizer's memory layout.
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R ctest --test-dir build-tsan --output-on-failure -j"$jobs" -LE wine

if [[ -x scripts/fuzz.sh ]]; then
  echo "== fuzzing the snapshot reader"
  scripts/fuzz.sh "${TARVIK_FUZZ_SECONDS:-60}"
fi
