#!/usr/bin/env bash
# Builds the web page (the core in WebAssembly with Debian's emscripten) into build-web/web/ and
# serves it at http://127.0.0.1:8080/ (PORT chooses another port). With --build-only it stops after
# the build. The folder is the whole page: any static web server can serve it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build-web -j "$(nproc)"
if [ "${1:-}" = "--build-only" ]; then exit 0; fi
port=${PORT:-8080}
echo "wex5200: serving build-web/web at http://127.0.0.1:$port/"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/web
