#!/usr/bin/env bash
# Share of one core that the emulator uses while it runs the demo in a window under Xvfb at the
# menu's default "60 fps" throttle and the window scale given (2 by default), from the process's own
# CPU times.
#   bench/window_cpu.sh [build directory] [seconds] [scale]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-20}
scale=${3:-2}
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
cleanup() {
    [ -n "${emulator:-}" ] && kill "$emulator" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
cp "$build/roms/5200.bin" "$build/roms/demo.a52" .
printf '[settings]\nscale = %s\n' "$scale" >wex5200.cfg
Xvfb "$display" -screen 0 1344x1008x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display "$build/wex5200" demo.a52 >/dev/null 2>&1 &
emulator=$!
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$emulator/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    -v scale="$scale" 'BEGIN {printf "CPU over %d s at 60 fps and %dx: %.1f%% of one core\n", s, scale, 100 * t / hz / s}'
