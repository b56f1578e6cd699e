#!/usr/bin/env bash
# How fast cartridges that hammer logged addresses run headless next to the same loop on quiet
# addresses or RAM, and how large their log grows.
#   bench/flood_speed.sh [build directory] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
frames=3000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

declare -A fps
for flood in quiet ram store pal pair sweep skctl; do
    all=()
    for _ in $(seq "$runs"); do
        all+=("$("$build/wex5200" --headless --bios "$build/roms/5200.bin" --frames $frames \
            "$build/roms/flood-$flood.a52" | sed -n 's/.* fps=\([0-9.]*\).*/\1/p')")
    done
    fps[$flood]=$(printf '%s\n' "${all[@]}" | median)
    printf '%-6s median %8.1f fps over %s runs of %s frames, log %s bytes\n' "$flood" "${fps[$flood]}" \
        "$runs" "$frames" "$(stat -c %s 5200.log)"
done
# Each flood against its yardstick: the same loop on quiet addresses or on RAM.
for pair in pal:quiet pair:ram sweep:quiet skctl:store; do
    flood=${pair%:*} calm=${pair#*:}
    echo "$flood: $(awk -v f="${fps[$flood]}" -v q="${fps[$calm]}" 'BEGIN {printf "%.2f", f / q}') of the $calm speed"
done
