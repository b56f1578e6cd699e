# Sourced by the scripts that count host instructions under callgrind.
# need_build BUILD TARGET...: configures a Release build and builds the targets when the first is missing.
need_build() {
    local build=$1
    shift
    if [ ! -x "$build/$1" ]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
        cmake --build "$build" -j "$(nproc)" --target "$@" >/dev/null
    fi
    command -v valgrind >/dev/null || { echo "$(basename "$0"): valgrind is needed for the counts" >&2; exit 1; }
}
