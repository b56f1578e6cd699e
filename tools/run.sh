#!/usr/bin/env bash
# Sets up the machine, builds the emulator and starts it in a window, in the working directory run/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
mkdir -p run
cd run
exec ../build/wex5200 "$@"
