#!/usr/bin/env bash
# How fast the emulator runs the demo cartridge headless, sound included, and how many host
# instructions an emulated frame costs, in the standard model or another, or another of our ROMs
# (busy-text.a52: a CPU-bound frame on a screen of 40-column text).
#   bench/demo_speed.sh [build directory] [runs] [model] [cartridge]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
model=${3:-standard}
cart=${4:-demo.a52}
frames=3000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$build/roms/5200.bin" "$build/roms/$cart" .

run() { "$build/wex5200" --headless --model "$model" --bios 5200.bin --frames "$1" --wav sound.wav "$cart"; }

fps=()
for _ in $(seq "$runs"); do
    fps+=("$(run $frames | sed -n 's/.* fps=\([0-9.]*\).*/\1/p')")
done
median=$(printf '%s\n' "${fps[@]}" | sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}')
echo "frames per second over $runs runs of $frames frames: ${fps[*]}"
echo "median: $median fps, $(awk -v f="$median" 'BEGIN {printf "%.0f", f / 60}') times real time"

if command -v valgrind >/dev/null; then
    # Instruction counts are repeatable where seconds are not: the difference of two run lengths
    # leaves out start-up.
    count() {
        valgrind --tool=callgrind --callgrind-out-file=cg.out "$build/wex5200" --headless --model "$model" --bios 5200.bin \
            --frames "$1" --wav sound.wav "$cart" >/dev/null 2>cg.err
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p' cg.err
    }
    short=$(count 300)
    long=$(count 1300)
    echo "host instructions per emulated frame: $(( (long - short) / 1000 ))"
fi
