#!/bin/bash
# Sets up, builds and starts Tarvik (the command line, until the window
# program exists). Arguments go to the program: scripts/run.sh scan FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/cli/tarvik-cli "$@"
