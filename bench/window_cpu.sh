#!/usr/bin/env bash
# Share of one core that the emulator uses while it runs the demo in a window under Xvfb at the
# menu's default "60 fps" throttle, from the process's own CPU times.
#   bench/window_cpu.sh [build directory] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-20}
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
Xvfb "$display" -screen 0 800x600x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display "$build/wex5200" demo.a52 >/dev/null 2>&1 &
emulator=$!
# Without a "joy.ini" the first start calibrates the joystick: answer its alerts.
for _ in 1 2 3; do
    sleep 1
    DISPLAY=$display xdotool key Return >/dev/null 2>&1 || true
done
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$emulator/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN {printf "CPU over %d s at 60 fps: %.1f%% of one core\n", s, 100 * t / hz / s}'
