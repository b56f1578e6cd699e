// What the benchmark programs share: the library's start-up.
#pragma once
#include <benchmark/benchmark.h>

inline int run_benchmarks(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
