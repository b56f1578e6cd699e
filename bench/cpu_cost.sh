#!/usr/bin/env bash
# Host instructions per emulated instruction of the processors over the 6502 functional test, as
# callgrind counts them (only the run of the test is counted, so start-up is left out):
#   - each model's processor in the machine, with the picture off, its line steps included
#   - the console's processor alone over plain RAM
#
#   bench/cpu_cost.sh [-b BUILD]    (default build-release, configured and built when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
while getopts "b:" opt; do
    case $opt in
    b) build=$(realpath "$OPTARG") ;;
    *) sed -n '2,8s/^# \{0,1\}//p' "$0" >&2; exit 64 ;;
    esac
done
. "$root/bench/callgrind.sh"
need_build "$build" bench_cpu_functional bench_nmos_functional

count() { # label, program and its arguments
    local label=$1
    shift
    local out
    out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*functional_test_run*' \
        "$@" 2>&1) || { echo "cpu_cost.sh: $label did not run: $out" >&2; exit 1; }
    local collected instructions
    collected=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$out")
    instructions=$(sed -n 's/^instructions=\([0-9]*\)$/\1/p' <<<"$out")
    awk -v l="$label" -v c="$collected" -v i="$instructions" \
        'BEGIN {printf "%-44s %6.2f host instructions per emulated instruction\n", l, c / i}'
}

count "standard model, in the machine" "$build/bench_cpu_functional" --once standard
count "console model, in the machine" "$build/bench_cpu_functional" --once console
count "console processor alone, over plain RAM" "$build/bench_nmos_functional" --once
