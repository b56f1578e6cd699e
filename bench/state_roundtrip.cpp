// Saving and loading the whole machine, as a frontend's run-ahead does every frame.
#include "bench_support.h"
#include "machine/machine.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Returns at most 65536 bytes, cut to the number actually read; a file that cannot be opened gives
// an empty vector.
std::vector<uint8_t> read_rom(const char *name) {
    std::vector<uint8_t> bytes(65536);
    std::FILE *f = std::fopen(name, "rb");
    if (!f) return {};
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

void SaveAndLoad(benchmark::State &state) {
    const std::vector<uint8_t> bios = read_rom(WEX_BINARY_DIR "/roms/5200.bin"),
                               demo = read_rom(WEX_BINARY_DIR "/roms/demo.a52");
    auto m = std::make_unique<Machine>();
    // The BIOS goes in first, and a non-zero result from it skips the cartridge load as well.
    if (loadROM(*m, bios.data(), bios.size()) != 0 || loadCART(*m, demo.data(), demo.size()) != 0) {
        state.SkipWithError("the BIOS and demo are not built");
        return;
    }
    reset_machine(*m);
    // These frames run before timing starts, so the state saved is that of a machine already under
    // way.
    for (int f = 0; f < 200; ++f) run_frame(*m);
    // Allocated once outside the loop, so the timing covers the save and load but not the
    // allocation.
    std::vector<uint8_t> buffer(state_size());
    for (auto _ : state) {
        save_state(*m, buffer.data(), buffer.size());
        if (load_state(*m, buffer.data(), buffer.size())) state.SkipWithError("the state was refused");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SaveAndLoad)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) { return run_benchmarks(argc, argv); }
