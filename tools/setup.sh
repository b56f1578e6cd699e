#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12; does nothing when all is there.
set -euo pipefail
packages=(build-essential cmake pkg-config liballegro4-dev libpng-dev libx11-dev cc65 libgtest-dev libbenchmark-dev
          xvfb xdotool imagemagick x11-utils clang-14 libclang-rt-14-dev pulseaudio pulseaudio-utils libasound2-plugins
          retroarch-dev retroarch libgl1-mesa-dri dbus emscripten chromium nodejs python3
          desktop-file-utils man-db)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm comes with some builds of Node.js; Debian's is a package of its own.
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
