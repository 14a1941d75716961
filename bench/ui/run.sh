#!/bin/bash
# The result views on the offscreen platform: the changes list of 1,000,000
# rows, the top level of a flat 1,000,000-entry table and the expansion of a
# folder of 100,000 files, each to the end of the view's first paint.
#   bench/ui/run.sh [BUILD]
set -euo pipefail
build=$(realpath "${1:-build}")
echo "== views ($(nproc) cores)"
QT_QPA_PLATFORM=offscreen "$build/bench/ui/tarvik-bench-views"
