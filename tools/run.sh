#!/usr/bin/env bash
# Sets up the machine, builds the emulator (only the program and our ROMs, no tests) and starts it in
# a window, in the working directory run/. Arguments are passed on to the program; those that name a
# file where the command was typed become absolute paths, since the program runs in run/. With no
# arguments the demo cartridge starts at once.
set -euo pipefail
typed_in=$PWD
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target wex5200 roms
mkdir -p run
cp build/roms/demo.a52 run/demo.a52
args=()
for a in "$@"; do
    if [[ $a != -* && $a != /* && -e $typed_in/$a ]]; then a=$typed_in/$a; fi
    args+=("$a")
done
cd run
if [ "${#args[@]}" -eq 0 ]; then args=(demo.a52); fi
exec ../build/wex5200 "${args[@]}"
