// The processor of each model on the 6502 functional test image, picture off: emulated cycles per
// second, and with --once MODEL a single run for bench/cpu_cost.sh to count under callgrind.
#include "bench_support.h"
#include "cpu/cpu.h"
#include "machine/machine.h"
#include "memory/memory.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each model's processor counts its own cycles to the success trap; both run the same instructions.
constexpr int32_t cycles_to_success[] = {101'113'854, 96'241'367};
constexpr long instructions_to_success = 30'646'177;

// The image fills the chip pages with 0xFF, which would switch on every sprite and DMA channel; the
// test never uses them, so they are cleared and the processor runs with the picture off.
bool load_image(std::vector<uint8_t> &image) {
    image.assign(0x10000, 0);
    std::FILE *f = std::fopen(WEX_SOURCE_DIR "/../shared/fixtures/6502_functional_test.bin", "rb");
    if (!f) return false;
    const size_t got = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    std::fill(image.begin() + 0xC000, image.begin() + 0xF000, 0);
    return got == image.size();
}

// The whole test from its first instruction to its success trap; the one function callgrind counts.
[[gnu::noinline]] bool functional_test_run(Machine &m, const std::vector<uint8_t> &image) {
    std::copy(image.begin(), image.end(), m.mem.memory5200);
    m.cpu.pc_reg = 0x0400;
    m.cpu.s_reg = 0xFF;
    m.cpu.flag_reg = FLAG_U;
    exec6502debug(m, cycles_to_success[static_cast<int>(m.model)]);
    return m.cpu.pc_reg == 0x3469;
}

void FunctionalTest(benchmark::State &state, Model model) {
    auto machine = std::make_unique<Machine>();
    Machine &m = *machine;
    m.model = model;
    std::vector<uint8_t> image;
    if (!load_image(image)) {
        state.SkipWithError("6502 functional test image not found");
        return;
    }
    for (auto _ : state)
        if (!functional_test_run(m, image)) state.SkipWithError("the test did not reach its success trap");
    state.counters["cycles_per_second"] =
        benchmark::Counter(double(cycles_to_success[static_cast<int>(model)]) * double(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(FunctionalTest, standard, Model::standard)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(FunctionalTest, console, Model::console)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int run_once(const char *name) {
    auto machine = std::make_unique<Machine>();
    std::vector<uint8_t> image;
    if (!parse_model(name, machine->model) || !load_image(image)) {
        std::fprintf(stderr, "bench_cpu_functional: no model '%s' or no image\n", name);
        return 1;
    }
    if (!functional_test_run(*machine, image)) {
        std::fprintf(stderr, "bench_cpu_functional: the test did not reach its success trap\n");
        return 1;
    }
    std::printf("instructions=%ld\n", instructions_to_success);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) return run_once(argv[2]);
    return run_benchmarks(argc, argv);
}
