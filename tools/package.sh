#!/usr/bin/env bash
# Builds the Debian package from the tree: a release build without the tests in build-package/,
# then build-package/wex5200_VERSION_ARCH.deb. Install it with: apt install ./build-package/wex5200_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build-package -j "$(nproc)"
(cd build-package && cpack -G DEB)
ls build-package/*.deb
