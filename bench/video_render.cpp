// The line renderers' cost per frame: a display list of text and bitmap modes under all eight sprites.
#include "bench_support.h"
#include "machine/machine.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr uint16_t dlist = 0x1000, screen_mem = 0x5000, charset = 0x3000, pm_base = 0x4000;

void build_machine(Machine &machine, int sprite_lines) {
    uint8_t *m = machine.mem.memory5200;
    // 24 blank lines, 64 lines of 40-column text, 32 of four-colour text, 8 of large text, 40 of
    // mode 14, 40 of mode 15, 32 of mode 10, then a JVB: 240 drawn lines.
    std::vector<uint8_t> list = {0x70, 0x70, 0x70, 0x42, screen_mem & 0xFF, screen_mem >> 8};
    list.insert(list.end(), 7, 0x02);
    list.insert(list.end(), 4, 0x04);
    list.push_back(0x06);
    list.insert(list.end(), {0x4E, 0x00, 0x58});
    list.insert(list.end(), 39, 0x0E);
    list.insert(list.end(), {0x4F, 0x00, 0x60});
    list.insert(list.end(), 39, 0x0F);
    list.insert(list.end(), 8, 0x0A);
    list.insert(list.end(), {0x41, dlist & 0xFF, dlist >> 8});
    std::copy(list.begin(), list.end(), m + dlist);
    for (int i = 0; i < 0x3000; ++i) m[screen_mem + i] = static_cast<uint8_t>(i * 37 + (i >> 5));
    for (int i = 0; i < 1024; ++i) m[charset + i] = static_cast<uint8_t>(i * 91);
    // Sprite data on `sprite_lines` lines from line 100 on (single-line areas of 256 bytes).
    for (int area = 3; area < 8; ++area)
        for (int l = 100; l < 100 + sprite_lines && l < 256; ++l)
            m[pm_base + area * 0x100 + l] = static_cast<uint8_t>(l % 7 ? 0x3C : 0xFF);
    m[0xD400] = 0x3E; // normal playfield, single-line sprites, both DMA channels
    m[0xD402] = dlist & 0xFF;
    m[0xD403] = dlist >> 8;
    m[0xD407] = pm_base >> 8;
    m[0xD409] = charset >> 8;
    m[0xC01D] = 0x03;
    for (int n = 0; n < 4; ++n) {
        m[0xC000 + n] = static_cast<uint8_t>(60 + 40 * n); // players
        m[0xC004 + n] = static_cast<uint8_t>(80 + 40 * n); // missiles
        m[0xC008 + n] = static_cast<uint8_t>(n);
        m[0xC012 + n] = static_cast<uint8_t>(0x18 + 0x20 * n);
        m[0xC016 + n] = static_cast<uint8_t>(0x84 + 0x20 * n);
    }
    m[0xC00C] = 0x1B;
    m[0xC01A] = 0x02;
}

void RenderFrame(benchmark::State &state) {
    auto machine = std::make_unique<Machine>();
    Machine &m = *machine;
    build_machine(m, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The vertical blank ends the JVB wait and the wrap restarts the display list; then the run
        // loop draws lines -1 to 248.
        m.antic.finished = 0;
        m.antic.vcount = 259;
        updateANTIC(m);
        for (int line = -1; line <= 248; ++line) {
            m.antic.vcount = line;
            pf_line_render(m);
            pm_line_render(m, line);
        }
        benchmark::DoNotOptimize(m.video.gfxdest[120][100]);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Sprites 32 lines tall, as in most games, and sprites on every line from 100 on.
BENCHMARK(RenderFrame)
    ->Arg(32)
    ->Arg(149)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) { return run_benchmarks(argc, argv); }
