#!/usr/bin/env bash
# Sets up the machine, builds the emulator and starts it in a window, in the working directory run/.
# Our free BIOS goes into run/ unless a 5200.bin is there already, and with no arguments the demo
# cartridge starts at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
mkdir -p run
[ -e run/5200.bin ] || cp build/roms/5200.bin run/5200.bin
cp build/roms/demo.a52 run/demo.a52
cd run
if [ "$#" -eq 0 ]; then set -- demo.a52; fi
exec ../build/wex5200 "$@"
