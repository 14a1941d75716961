#!/bin/bash
# Sets up, builds and packs Tarvik as a Debian package: build/tarvik_<version>_<arch>.deb,
# to be installed with `apt install ./build/tarvik_....deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
rm -f build/tarvik_*.deb
(cd build && cpack -G DEB >/dev/null 2>&1) || (cd build && cpack -G DEB)
ls build/tarvik_*.deb
