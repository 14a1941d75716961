#!/bin/bash
# Sets up, builds and starts the window program. Arguments go to the program:
# scripts/run.sh FILE.fsi opens that snapshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/app/tarvik "$@"
