#!/usr/bin/env bash
# Host instructions of the parts of a frame, as callgrind counts them: a line of 40-column text drawn
# and one left as it was drawn, as the standard model's run loop draws them, and a frame's sound
# with every channel silent (bench/parts_cost.cpp).
#
#   bench/parts_cost.sh [-b BUILD]    (default build-release, configured and built when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
while getopts "b:" opt; do
    case $opt in
    b) build=$(realpath "$OPTARG") ;;
    *) sed -n '2,6s/^# \{0,1\}//p' "$0" >&2; exit 64 ;;
    esac
done
. "$root/bench/callgrind.sh"
need_build "$build" bench_parts_cost

count() { # label, function, unit
    local out collected n
    out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="*$2*" "$build/bench_parts_cost" 2>&1)
    collected=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$out")
    n=$(sed -n 's/^lines=\([0-9]*\) .*/\1/p' <<<"$out")
    awk -v l="$1" -v c="$collected" -v n="$n" -v u="$3" 'BEGIN {printf "%-36s %8.1f host instructions a %s\n", l, c / n, u}'
}

count "a line of 40-column text, drawn" text_lines_drawn line
count "a line of 40-column text, kept" text_lines_kept line
count "silent sound" silent_frames frame
