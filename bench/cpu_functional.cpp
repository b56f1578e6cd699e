// Emulated cycles per second of the run loop, on the 6502 functional test image.
#include "bench_support.h"
#include "cpu/cpu.h"
#include "front/front.h"
#include "memory/memory.h"
#include "video/video.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

constexpr int32_t cycles_to_success = 101'113'854;

bool load_image() {
    std::FILE *f = std::fopen(WEX_SOURCE_DIR "/../shared/fixtures/6502_functional_test.bin", "rb");
    if (!f) return false;
    initimage();
    size_t got = std::fread(gameImage, 1, 65536, f);
    std::fclose(f);
    return got == 65536;
}

void FunctionalTest(benchmark::State &state) {
    if (!load_image()) {
        state.SkipWithError("6502 functional test image not found");
        return;
    }
    // The image fills the chip pages with 0xFF, which would switch on every sprite and DMA channel;
    // the test never uses them, so clear them and measure the processor with the picture off.
    std::fill(gameImage + 0xC000, gameImage + 0xF000, 0);
    std::vector<uint8_t> image(gameImage, gameImage + 65536);
    for (auto _ : state) {
        std::copy(image.begin(), image.end(), gameImage);
        pc_reg = 0x0400;
        s_reg = 0xFF;
        flag_reg = FLAG_U;
        exec6502debug(cycles_to_success);
        if (pc_reg != 0x3469) state.SkipWithError("the test did not reach its success trap");
    }
    state.counters["cycles_per_second"] = benchmark::Counter(
        double(cycles_to_success) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FunctionalTest)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
    init6502();
    return run_benchmarks(argc, argv);
}
