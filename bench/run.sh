#!/bin/bash
# Every benchmark, each against its peers: bench/run.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/setup.sh --bench
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
for area in walk store compare scale copy ui apply moves; do
  if [[ -x "bench/$area/run.sh" ]]; then
    "bench/$area/run.sh" "$build"
  fi
done
