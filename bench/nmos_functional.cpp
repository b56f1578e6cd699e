// The console's processor on the 6502 functional test image over plain RAM: emulated cycles per
// second, and with --once a single run for bench/cpu_cost.sh to count under callgrind.
#include "cpu/nmos.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int64_t cycles_to_success = 96'241'367;
constexpr long instructions_to_success = 30'646'177;

struct Regs {
    uint8_t a_reg, x_reg, y_reg, s_reg, flag_reg;
    uint16_t pc_reg;
    bool jammed;
};

struct Ram {
    std::array<uint8_t, 0x10000> mem;
    uint8_t read(uint16_t a) { return mem[a]; }
    void write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t fetch(uint16_t a) { return mem[a]; }
};

bool load_image(Ram &ram) {
    std::FILE *f = std::fopen(WEX_SOURCE_DIR "/../shared/fixtures/6502_functional_test.bin", "rb");
    if (!f) return false;
    size_t got = std::fread(ram.mem.data(), 1, ram.mem.size(), f);
    std::fclose(f);
    return got == ram.mem.size();
}

// The whole test from its first instruction to its success trap; the one function callgrind counts.
[[gnu::noinline]] bool functional_test_run(Ram &ram, const Ram &image) {
    ram = image;
    Regs cpu{0, 0, 0, 0xFD, NMOS_U | NMOS_I, 0x0400, false};
    nmos_run(cpu, ram, cycles_to_success);
    return cpu.pc_reg == 0x3469;
}

void NmosFunctionalTest(benchmark::State &state) {
    auto image = std::make_unique<Ram>();
    auto ram = std::make_unique<Ram>();
    if (!load_image(*image)) {
        state.SkipWithError("6502 functional test image not found");
        return;
    }
    for (auto _ : state)
        if (!functional_test_run(*ram, *image))
            state.SkipWithError("the test did not reach its success trap");
    state.counters["cycles_per_second"] = benchmark::Counter(
        double(cycles_to_success) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(NmosFunctionalTest)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int run_once() {
    auto image = std::make_unique<Ram>();
    auto ram = std::make_unique<Ram>();
    if (!load_image(*image) || !functional_test_run(*ram, *image)) {
        std::fprintf(stderr, "bench_nmos_functional: no image, or the test did not reach its success trap\n");
        return 1;
    }
    std::printf("instructions=%ld\n", instructions_to_success);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--once") == 0) return run_once();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
