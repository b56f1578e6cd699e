// One 2048-sample block, as the window's stream takes them, with every channel busy: two pure tones
// and two noises, at periods close to the sample interval so that nearly every sample brings an event
// from each channel.
#include "pokey/pokey.h"

#include <benchmark/benchmark.h>

namespace {
constexpr int block_samples = 2048;
}

static void BM_Pokey_process(benchmark::State &state) {
    static Sound sound;
    Pokey_sound_init(sound, pokey_clock, sound_sample_rate, 1);
    const uint8_t writes[][2] = {
        {0, 2}, {1, 0xAF}, // 84 ticks, pure tone
        {2, 5}, {3, 0xA8}, // 168 ticks, pure tone
        {4, 3}, {5, 0x8C}, // 112 ticks, 17-bit noise
        {6, 2}, {7, 0xC6}, // 84 ticks, 4-bit noise
    };
    for (const auto &w : writes) Update_pokey_sound(sound, w[0], w[1], 0, 64);
    uint8_t block[block_samples];
    for (auto _ : state) {
        Pokey_process(sound, block, block_samples);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block_samples);
}
BENCHMARK(BM_Pokey_process)->Repetitions(10)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
