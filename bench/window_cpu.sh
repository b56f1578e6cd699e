#!/usr/bin/env bash
# Share of one core that the emulator uses in a window under Xvfb, from the process's own CPU times,
# and of that the share of its main thread (the library's own threads take the rest): while it runs
# the demo at the menu's default "60 fps" throttle and the window scale given (2 by default), or while
# the menu, the file selector or an alert waits.
#   bench/window_cpu.sh [build directory] [seconds] [scale] [game|menu|selector|alert]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-20}
scale=${3:-2}
where=${4:-game}
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
cleanup() {
    [ -n "${emulator:-}" ] && kill "$emulator" 2>/dev/null && wait "$emulator" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
cp "$build/roms/5200.bin" "$build/roms/demo.a52" .
printf '[settings]\nscale = %s\npause_on_focus_loss = no\n' "$scale" >wex5200.cfg
Xvfb "$display" -screen 0 1344x1008x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
cart=demo.a52
[ "$where" = game ] || cart=
DISPLAY=$display "$build/wex5200" $cart >/dev/null 2>&1 &
emulator=$!
sleep 3
case $where in
selector) DISPLAY=$display xdotool mousemove 5 5 key ctrl+l ;;
alert) DISPLAY=$display xdotool mousemove 5 5 key ctrl+o ;; # OK with no cartridge loaded
esac
sleep 1
ticks() { awk '{print $14 + $15}' "$1"; }
before=$(ticks "/proc/$emulator/stat")
main_before=$(ticks "/proc/$emulator/task/$emulator/stat")
sleep "$seconds"
after=$(ticks "/proc/$emulator/stat")
main_after=$(ticks "/proc/$emulator/task/$emulator/stat")
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v m=$((main_after - main_before)) -v hz="$hz" -v s="$seconds" \
    -v scale="$scale" -v where="$where" \
    'BEGIN {printf "CPU over %d s in the %s at %dx: %.1f%% of one core, %.1f%% on the main thread\n",
            s, where, scale, 100 * t / hz / s, 100 * m / hz / s}'
