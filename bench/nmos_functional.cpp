// Emulated cycles per second of the console's processor on the 6502 functional test image, over plain RAM.
#include "cpu/nmos.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

constexpr int64_t cycles_to_success = 96'241'367;

// nmos_step takes the registers and the bus as separate arguments, so this plain struct serves
// where the console passes its Cpu.
struct Regs {
    uint8_t a_reg, x_reg, y_reg, s_reg, flag_reg;
    uint16_t pc_reg;
    bool jammed;
};

// Every address is plain memory here, with no region table or chip access, so the time measured is
// the processor's own.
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
    // A file shorter than 64 KiB is refused; of a longer one only the first 64 KiB count.
    return got == ram.mem.size();
}

void NmosFunctionalTest(benchmark::State &state) {
    auto image = std::make_unique<Ram>();
    auto ram = std::make_unique<Ram>();
    if (!load_image(*image)) {
        state.SkipWithError("6502 functional test image not found");
        return;
    }
    for (auto _ : state) {
        *ram = *image;
        // Execution starts at 0x0400 directly, not through the reset vector, and each pass gets
        // fresh registers to match its fresh RAM.
        Regs cpu{0, 0, 0, 0xFD, NMOS_U | NMOS_I, 0x0400, false};
        // Whole instructions run, so the sum may end slightly past cycles_to_success; the rate
        // below counts only the constant.
        int64_t cycles = 0;
        while (cycles < cycles_to_success) cycles += nmos_step(cpu, *ram);
        if (cpu.pc_reg != 0x3469) state.SkipWithError("the test did not reach its success trap");
    }
    state.counters["cycles_per_second"] = benchmark::Counter(
        double(cycles_to_success) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(NmosFunctionalTest)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
