#!/usr/bin/env bash
# What an emulated frame costs, headless: host instructions per frame as callgrind counts them (the
# difference of a long and a short run, so that start-up cancels out; counts do not depend on the
# machine's load) beside frames per second (the median of timed runs), per cartridge and model.
#
#   bench/frame_cost.sh [-b BUILD] [-m standard|console|both] [-r RUNS] [-f IMAGE] [-B BIOS] [CART...]
#
#   -b  a Release build directory (default build-release, configured and built when it is missing)
#   -m  the models measured (default both)
#   -r  timed runs for the frames per second (default 3)
#   -f  the 6502 functional test image (default ../shared/fixtures/6502_functional_test.bin)
#   -B  the BIOS for the cartridges named on the command line (default our own)
#
# Without cartridges it measures ours: "text", a 40 x 24 text screen while the processor loops without
# ever waiting (bench/carts/text.s); "functional", the 6502 functional test as a cartridge with the
# picture off (bench/carts/functional.s, skipped without the image); and "demo", our demo cartridge,
# which waits on WSYNC most of the frame. Any other cartridge can be named instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
models="standard console"
runs=3
image=$root/../shared/fixtures/6502_functional_test.bin
bios=
while getopts "b:m:r:f:B:" opt; do
    case $opt in
    b) build=$(realpath "$OPTARG") ;;
    m) [ "$OPTARG" = both ] || models=$OPTARG ;;
    r) runs=$OPTARG ;;
    f) image=$(realpath "$OPTARG") ;;
    B) bios=$(realpath "$OPTARG") ;;
    *) sed -n '5,16s/^# \{0,1\}//p' "$0" >&2; exit 64 ;;
    esac
done
shift $((OPTIND - 1))
carts=()
for cart in "$@"; do carts+=("$(realpath "$cart")"); done

. "$root/bench/callgrind.sh"
need_build "$build" wex5200 roms

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# name|cartridge|BIOS
jobs=()
if [ ${#carts[@]} -eq 0 ]; then
    assemble() { # output, linker config, source
        ca65 -I "$root/roms" --bin-include-dir "$(dirname "$image")" -o "$1.o" "$3"
        ld65 -C "$2" -o "$1" "$1.o"
    }
    assemble text.a52 "$root/roms/demo/demo.cfg" "$root/bench/carts/text.s"
    jobs+=("text|$work/text.a52|$build/roms/5200.bin")
    if [ -f "$image" ]; then
        assemble functional.a52 "$root/roms/demo/demo.cfg" "$root/bench/carts/functional.s"
        assemble functional-bios.bin "$root/bench/carts/bios.cfg" "$root/bench/carts/functional-bios.s"
        jobs+=("functional|$work/functional.a52|$work/functional-bios.bin")
    else
        echo "frame_cost.sh: no functional test image at $image; its cartridge is left out" >&2
    fi
    jobs+=("demo|$build/roms/demo.a52|$build/roms/5200.bin")
else
    for cart in "${carts[@]}"; do jobs+=("$(basename "$cart")|$cart|${bios:-$build/roms/5200.bin}"); done
fi

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
run() { # model, BIOS, cartridge, frames
    "$build/wex5200" --headless --model "$1" --bios "$2" --frames "$4" "$3"
}
count() { # model, BIOS, cartridge, frames
    valgrind --tool=callgrind --callgrind-out-file=cg.out "$build/wex5200" --headless --model "$1" \
        --bios "$2" --frames "$4" "$3" >/dev/null 2>cg.err
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' cg.err
}

short=100 long=600 timed=3000
printf '%-16s %-9s %22s %14s\n' cartridge model "instructions/frame" "frames/s"
for job in "${jobs[@]}"; do
    IFS='|' read -r name cart rom <<<"$job"
    for model in $models; do
        fps=$(for _ in $(seq "$runs"); do run "$model" "$rom" "$cart" $timed | sed -n 's/.* fps=\([0-9.]*\).*/\1/p'; done | median)
        per_frame=$(( ($(count "$model" "$rom" "$cart" $long) - $(count "$model" "$rom" "$cart" $short)) / (long - short) ))
        printf '%-16s %-9s %22s %14.0f\n' "$name" "$model" "$per_frame" "$fps"
    done
done
