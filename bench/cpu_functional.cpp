// Emulated cycles per second of the run loop, on the 6502 functional test image, in both models.
#include "bench_support.h"
#include "cpu/cpu.h"
#include "machine/machine.h"
#include "memory/memory.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Each model's processor counts its own cycles to the success trap.
constexpr int32_t cycles_to_success[] = {101'113'854, 96'241'367};

bool load_image(Machine &m) {
    std::FILE *f = std::fopen(WEX_SOURCE_DIR "/../shared/fixtures/6502_functional_test.bin", "rb");
    if (!f) return false;
    clear_machine(m);
    size_t got = std::fread(m.mem.memory5200, 1, sizeof m.mem.memory5200, f);
    std::fclose(f);
    return got == sizeof m.mem.memory5200;
}

void FunctionalTest(benchmark::State &state, Model model) {
    auto machine = std::make_unique<Machine>();
    Machine &m = *machine;
    m.model = model;
    const int32_t cycles = cycles_to_success[static_cast<int>(model)];
    if (!load_image(m)) {
        state.SkipWithError("6502 functional test image not found");
        return;
    }
    // The image fills the chip pages with 0xFF, which would switch on every sprite and DMA channel;
    // the test never uses them, so clear them and measure the processor with the picture off.
    uint8_t *memory = m.mem.memory5200;
    std::fill(memory + 0xC000, memory + 0xF000, 0);
    std::vector<uint8_t> image(memory, memory + sizeof m.mem.memory5200);
    for (auto _ : state) {
        std::copy(image.begin(), image.end(), memory);
        m.cpu.pc_reg = 0x0400;
        m.cpu.s_reg = 0xFF;
        m.cpu.flag_reg = FLAG_U;
        exec6502debug(m, cycles);
        if (m.cpu.pc_reg != 0x3469) state.SkipWithError("the test did not reach its success trap");
    }
    state.counters["cycles_per_second"] =
        benchmark::Counter(double(cycles) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(FunctionalTest, standard, Model::standard)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(FunctionalTest, console, Model::console)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) { return run_benchmarks(argc, argv); }
