#!/bin/bash
# Sets up, builds and starts the window program. Arguments go to the program:
# scripts/run.sh FILE.fsi opens that snapshot. The program starts in the
# caller's folder, so that a relative FILE.fsi names the file meant.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
(cd "$root" && scripts/setup.sh && scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo)
exec "$root/build/app/tarvik" "$@"
