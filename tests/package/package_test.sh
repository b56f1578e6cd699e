#!/usr/bin/env bash
# The installed program: `cmake --install` into a prefix of the test's own, and the Debian package
# unpacked with dpkg -x; each runs --version and the demo headless from where it was put, and
# RetroArch finds the package's core and info file where Debian's RetroArch looks.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
failures=0 checks=0
check() { # check NAME COMMAND...: one check, passed when the command succeeds
    local name=$1
    shift
    checks=$((checks + 1))
    if "$@" >"$tmp/out" 2>&1; then
        echo "ok - $name"
    else
        failures=$((failures + 1))
        echo "not ok - $name"
        sed 's/^/    /' "$tmp/out"
    fi
}

# The program as installed under ROOT (a prefix): its version, and the demo it carries, headless.
runs_from() {
    local bin=$1/bin/wex5200 demo=$1/share/wex5200/demo.a52
    mkdir -p "$tmp/run"
    [ "$("$bin" --version)" = "$("$build/wex5200" --version)" ] &&
        (cd "$tmp/run" && "$bin" --headless --frames 200 --screenshot shot.png "$demo" | grep -q '^frames=200 ') &&
        [ "$(identify -format '%w x %h' "$tmp/run/shot.png")" = "320 x 240" ]
}
installed_files() {
    local root=$1 libretro=$2
    for f in bin/wex5200 "$libretro/wex5200_libretro.so" share/libretro/info/wex5200_libretro.info \
        share/man/man6/wex5200.6 share/applications/wex5200.desktop share/icons/hicolor/128x128/apps/wex5200.png \
        share/wex5200/demo.a52 share/doc/wex5200/README.md share/doc/wex5200/LICENSE share/doc/wex5200/docs/retroarch.md; do
        [ -f "$root/$f" ] || { echo "missing $f"; return 1; }
    done
    desktop-file-validate "$root/share/applications/wex5200.desktop"
    [ "$(identify -format '%m %w x %h' "$root/share/icons/hicolor/128x128/apps/wex5200.png")" = "PNG 128 x 128" ]
    MANWIDTH=100 man -l "$root/share/man/man6/wex5200.6" 2>&1 | grep -q 'EXIT STATUS'
}
multiarch=$(gcc -print-multiarch)

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
check "cmake --install puts every file in its place under the prefix" installed_files "$prefix" "lib/$multiarch/libretro"
check "the program installed under the prefix runs" runs_from "$prefix"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/deb" >/dev/null
deb=$(ls "$tmp"/deb/wex5200_*.deb)
control() {
    [ "$(dpkg-deb -f "$deb" Package)" = wex5200 ] && dpkg-deb -f "$deb" Depends | grep -q 'liballegro4.4' &&
        dpkg-deb -f "$deb" Depends | grep -q 'libpng16-16' && [ "$(dpkg-deb -f "$deb" Section)" = games ]
}
check "the package names itself and the libraries it needs" control
dpkg -x "$deb" "$tmp/root"
check "the package holds every file under /usr" installed_files "$tmp/root/usr" "lib/$multiarch/libretro"
check "the program unpacked from the package runs" runs_from "$tmp/root/usr"

# RetroArch with the package's folders as its cores and core info folders, as Debian's RetroArch has
# them: it finds the core by name (from a folder with no file of that name), and with its info file
# saves a state at exit.
retroarch_finds_the_core() {
    local ra=$tmp/ra
    mkdir -p "$ra/savestate" "$ra/system"
    cat >"$ra/retroarch.cfg" <<CONFIG
video_driver = "gl"
audio_driver = "null"
gamemode_enable = "false"
video_font_enable = "false"
menu_driver = "rgui"
config_save_on_exit = "false"
pause_nonactive = "false"
savestate_auto_save = "true"
system_directory = "$ra/system"
savestate_directory = "$ra/savestate"
libretro_directory = "$tmp/root/usr/lib/$multiarch/libretro"
libretro_info_path = "$tmp/root/usr/share/libretro/info"
CONFIG
    (cd "$ra" && DISPLAY=:$display HOME=$ra timeout 120 dbus-run-session -- retroarch --config="$ra/retroarch.cfg" \
        -L wex5200 "$tmp/root/usr/share/wex5200/demo.a52" --max-frames=100 --verbose >"$ra/log" 2>&1) || {
        cat "$ra/log"
        return 1
    }
    grep -q 'wex5200: BIOS: our own free BIOS' "$ra/log" && [ -s "$ra/savestate/demo.state.auto" ] || {
        cat "$ra/log"
        return 1
    }
}
exec 3<> >(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 display <&3
check "RetroArch finds the package's core and its info file" retroarch_finds_the_core

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
