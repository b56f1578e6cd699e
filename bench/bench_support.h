// What every benchmark program starts with: the library without a display, scripted host input, the
// log in a temporary file, the region table, a cleared address space and the frame bitmap.
#pragma once
#include "front/front.h"
#include "memory/memory.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>

inline int run_benchmarks(int argc, char **argv) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    host_kind = HostKind::scripted;
    logfile = std::tmpfile();
    initmapper();
    initimage();
    gfxdest = create_bitmap_ex(8, 384, 300);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
