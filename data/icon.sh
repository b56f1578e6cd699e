#!/usr/bin/env bash
# Draws the program's icon from our demo's picture: its colour bars behind "5200" from its title,
# 128 x 128 with sharp pixels. Usage: icon.sh PROGRAM DEMO OUT.png
set -euo pipefail
program=$1 demo=$2 out=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
(cd "$dir" && "$program" --headless --frames 200 --screenshot demo.png "$demo" >/dev/null)
convert "$dir/demo.png" -crop 64x32+0+58 +repage -filter point -resize '64x64!' "$dir/bars.png"
convert "$dir/demo.png" -crop 64x16+114+32 +repage "$dir/title.png"
convert "$dir/bars.png" -fill black -draw "rectangle 0,21 63,42" "$dir/title.png" -geometry +0+24 -composite \
    -filter point -resize 128x128 "$out.tmp.png"
mv "$out.tmp.png" "$out"
