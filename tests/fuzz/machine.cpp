// A random cartridge runs 300 frames: random code, and random chip registers to start from, so that
// display lists, sprites and sound all see garbage. Nothing may read or write out of bounds.
#include "cpu/cpu.h"
#include "front/internal.h"
#include "fuzz_support.h"
#include "memory/memory.h"
#include "pokey/pokey.h"
#include "video/video.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr long frames_per_input = 300;
constexpr size_t register_bytes = 64; // GTIA 32, ANTIC 16, POKEY 16
constexpr size_t cart_size = 32768;

uint8_t bios[2048];
long frames;

uint8_t sound_block[2048];
bool sink_open(int) { return true; }
uint8_t *sink_block() { return sound_block; }
void sink_release() {}
void sink_close() {}
const SoundSink always_free = {sink_open, sink_block, sink_release, sink_close};

void count_frame() {
    if (++frames >= frames_per_input) running = 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    wex_fuzz::start_library();
    std::FILE *f = std::fopen(WEX_BIOS, "rb");
    if (!f || std::fread(bios, 1, sizeof bios, f) != sizeof bios) {
        std::fprintf(stderr, "cannot read the BIOS %s\n", WEX_BIOS);
        std::abort();
    }
    std::fclose(f);
    buffer = create_bitmap_ex(8, 320, 240);
    gfxdest = create_bitmap_ex(8, 384, 300);
    sndgfx = create_bitmap_ex(8, 256, 64);
    host_screen = create_bitmap_ex(8, 640, 480);
    initmapper();
    sound_sink = &always_free;
    sound_on = 1;
    visualise_sound = 1;
    fps_on = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < register_bytes) return -1;
    initimage();
    std::memcpy(gameImage + 0xF800, bios, sizeof bios);
    const uint8_t *code = data + register_bytes;
    size_t code_size = std::min(size - register_bytes, cart_size);
    for (size_t i = 0; i < cart_size; i += code_size ? code_size : cart_size)
        if (code_size) std::memcpy(gameImage + 0x4000 + i, code, std::min(code_size, cart_size - i));
    // A diagnostic cartridge starting at once at the top of the window.
    gameImage[0xBFFD] = 0xFF;
    gameImage[0xBFFE] = 0x00;
    gameImage[0xBFFF] = 0x40;

    reset_machine();
    for (int n = 0; n < 32; ++n) GTIAwrite(0xC000 + n, data[n]);
    for (int n = 0; n < 16; ++n)
        if (n != 0x0A) ANTICwrite(0xD400 + n, data[32 + n]);
    for (int n = 0; n < 16; ++n)
        if (n != 0x0F) POKEYwrite(0xE800 + n, data[48 + n]);

    frames = 0;
    host_frame_hook = count_frame;
    initPOKEY();
    exec6502fast(2000000000);
    kill5200sound();
    host_frame_hook = nullptr;
    wex_fuzz::reset_log();
    return 0;
}
