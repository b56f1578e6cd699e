#!/usr/bin/env bash
# Share of one core that the emulator uses in a window under Xvfb, from the process's own CPU times,
# with each of its threads' share and how often it wakes (the first thread is the main one, the
# library's own threads take the rest): while it runs the demo at the menu's default "60 fps"
# throttle and the window scale given (2 by default), or while the menu, the file selector or an
# alert waits. With "sound", a PulseAudio server of its own whose null sink plays in real time is the
# sound card; without, there is none.
#   bench/window_cpu.sh [build directory] [seconds] [scale] [game|menu|selector|alert] [sound]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-20}
scale=${3:-2}
where=${4:-game}
sound=${5:-}
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
cleanup() {
    [ -n "${emulator:-}" ] && kill "$emulator" 2>/dev/null && wait "$emulator" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    [ -n "${pulse:-}" ] && kill "$pulse" 2>/dev/null && wait "$pulse" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
cp "$build/roms/5200.bin" "$build/roms/demo.a52" .
printf '[settings]\nscale = %s\npause_on_focus_loss = no\n' "$scale" >wex5200.cfg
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
# Per thread, the main one first: its time on a CPU in nanoseconds, and voluntary plus involuntary
# context switches (its wake-ups).
threads() {
    for task in "/proc/$emulator/task/$emulator" $(ls -d /proc/"$emulator"/task/* | grep -v "/$emulator\$"); do
        printf '%s %s\n' "$(awk '{print $1}' "$task/schedstat")" \
            "$(awk '/ctxt_switches/ {n += $2} END {print n}' "$task/status")"
    done
}
before=$(threads)
sleep "$seconds"
after=$(threads)
paste -d ' ' <(echo "$before") <(echo "$after") |
    awk -v s="$seconds" -v scale="$scale" -v where="$where" -v sound="${sound:-no sound card}" '
    { cpu = ($3 - $1) / 1e9 / s * 100; total += cpu; n++
      line[n] = sprintf("  %s: %.2f%%, %d wake-ups a second", n == 1 ? "main thread" : "thread " n, cpu,
                        ($4 - $2) / s) }
    END {
        printf "CPU over %d s in the %s at %dx (%s): %.2f%% of one core\n", s, where, scale, sound, total
        for (i = 1; i <= n; i++) print line[i]
    }'
