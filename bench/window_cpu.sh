#!/usr/bin/env bash
# Share of one core that the emulator uses while it runs the demo in a window under Xvfb at the
# menu's default "60 fps" throttle and the window scale given (2 by default), from the process's own
# CPU times, with each of its threads' share and how often it wakes. With "sound", a PulseAudio
# server of its own whose null sink plays in real time is the sound card; without, there is none.
#   bench/window_cpu.sh [build directory] [seconds] [scale] [sound]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-20}
scale=${3:-2}
sound=${4:-}
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
cleanup() {
    [ -n "${emulator:-}" ] && kill "$emulator" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    [ -n "${pulse:-}" ] && kill "$pulse" 2>/dev/null
    sleep 0.5
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
cp "$build/roms/5200.bin" "$build/roms/demo.a52" .
printf '[settings]\nscale = %s\n' "$scale" >wex5200.cfg
Xvfb "$display" -screen 0 1344x1008x24 >/dev/null 2>&1 &
xvfb=$!
if [ "$sound" = sound ]; then
    mkdir -p pulse-home
    HOME=$work/pulse-home XDG_RUNTIME_DIR=$work/pulse-home pulseaudio -n --daemonize=no \
        --exit-idle-time=-1 --use-pid-file=no --load=module-null-sink \
        --load="module-native-protocol-unix socket=$work/pulse.socket auth-anonymous=1" >/dev/null 2>&1 &
    pulse=$!
    export PULSE_SERVER=unix:$work/pulse.socket
fi
sleep 1
DISPLAY=$display "$build/wex5200" demo.a52 >/dev/null 2>&1 &
emulator=$!
sleep 3
# Per thread: name, CPU ticks, and voluntary plus involuntary context switches (its wake-ups).
threads() {
    for task in /proc/"$emulator"/task/*; do
        printf '%s %s %s\n' "$(basename "$task")" \
            "$(awk '{print $14 + $15}' "$task/stat")" \
            "$(awk '/ctxt_switches/ {n += $2} END {print n}' "$task/status")"
    done
}
before=$(threads)
sleep "$seconds"
after=$(threads)
hz=$(getconf CLK_TCK)
join <(echo "$before" | sort) <(echo "$after" | sort) |
    awk -v hz="$hz" -v s="$seconds" -v scale="$scale" -v sound="${sound:-no sound card}" '
    { cpu = ($4 - $2) / hz / s * 100; total += cpu; n++
      line[n] = sprintf("  thread %d: %.1f%%, %d wake-ups a second", n, cpu, ($5 - $3) / s) }
    END {
        printf "CPU over %d s at 60 fps and %dx (%s): %.1f%% of one core\n", s, scale, sound, total
        for (i = 1; i <= n; i++) print line[i]
    }'
