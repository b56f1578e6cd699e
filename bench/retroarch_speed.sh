#!/usr/bin/env bash
# How fast RetroArch runs the demo through the libretro core with nothing holding it back (no vsync,
# no audio sync: as fast-forward runs), under Xvfb with RetroArch's software OpenGL, beside the
# headless runner's speed.
#   bench/retroarch_speed.sh [build directory]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
Xvfb :93 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb; rm -rf "$work"' EXIT
sleep 1

config() {
    cat <<CFG
video_driver = "gl"
audio_driver = "null"
audio_sync = "false"
video_vsync = "false"
video_scale = "1.0"
video_threaded = "$1"
gamemode_enable = "false"
video_font_enable = "false"
menu_driver = "rgui"
config_save_on_exit = "false"
pause_nonactive = "false"
system_directory = "$work"
savestate_directory = "$work"
CFG
}

# Seconds for a run of N frames, start-up included.
run() {
    local start end
    start=$(date +%s.%N)
    DISPLAY=:93 HOME=$work dbus-run-session -- retroarch --config="$work/ra.cfg" -L "$build/wex5200_libretro.so" \
        "$build/roms/demo.a52" --max-frames="$1" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

# The difference of two run lengths leaves out start-up.
for threaded in false true; do
    config $threaded >"$work/ra.cfg"
    short=$(run 1000)
    long=$(run 11000)
    fps=$(echo "10000 / ($long - $short)" | bc)
    echo "RetroArch, threaded video $threaded: $fps frames per second, $(( fps * 29868 / 1787520 )) times real time"
done
headless=$("$build/wex5200" --headless --bios "$build/roms/5200.bin" --frames 3000 "$build/roms/demo.a52" |
    sed -n 's/.* fps=\([0-9]*\).*/\1/p')
echo "headless: $headless frames per second"
