#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12; does nothing when all is there.
set -euo pipefail
packages=(build-essential cmake pkg-config liballegro4-dev libpng-dev libx11-dev cc65 libgtest-dev libbenchmark-dev
          xvfb xdotool imagemagick x11-utils clang-14 libclang-rt-14-dev pulseaudio libasound2-plugins
          retroarch-dev retroarch libgl1-mesa-dri dbus)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
