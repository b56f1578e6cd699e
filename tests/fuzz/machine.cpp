// A random cartridge runs a few frames: random code, and random chip registers to start from, so that
// display lists, sprites and sound all see garbage. Nothing may read or write out of bounds. The one
// machine is reset between inputs, so that each costs its frames and little else.
#include "fuzz_support.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int frames_per_input = 10;
constexpr size_t register_bytes = 64; // GTIA 32, ANTIC 16, POKEY 16, then the frames' input
constexpr size_t input_bytes = 8;
constexpr size_t cart_size = 32768;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < register_bytes + input_bytes) return -1;
    Machine &m = wex_fuzz::machine();
    clear_machine(m);
    std::memcpy(m.mem.memory5200 + 0xF800, wex_fuzz::bios(), bios_size);
    const uint8_t *code = data + register_bytes + input_bytes;
    const size_t code_size = std::min(size - register_bytes - input_bytes, cart_size);
    for (size_t i = 0; code_size && i < cart_size; i += code_size)
        std::memcpy(m.mem.memory5200 + 0x4000 + i, code, std::min(code_size, cart_size - i));
    // A diagnostic cartridge starting at once at the top of the window.
    m.mem[0xBFFD] = 0xFF;
    m.mem[0xBFFE] = 0x00;
    m.mem[0xBFFF] = 0x40;

    // WSYNC's register byte, never written, chooses the model.
    m.model = data[32 + 0x0A] & 1 ? Model::console : Model::standard;
    reset_machine(m);
    for (int n = 0; n < 32; ++n) GTIAwrite(m, 0xC000 + n, data[n]);
    for (int n = 0; n < 16; ++n)
        if (n != 0x0A) ANTICwrite(m, 0xD400 + n, data[32 + n]);
    for (int n = 0; n < 16; ++n)
        if (n != 0x0F) POKEYwrite(m, 0xE800 + n, data[48 + n]);
    const uint8_t *input = data + register_bytes;
    for (int c = 0; c < 2; ++c) {
        ControllerInput &in = m.input.controller[c];
        in.keypad = static_cast<uint16_t>(input[4 * c] | input[4 * c + 1] << 8);
        in.pot_x = input[4 * c + 2];
        in.pot_y = input[4 * c + 3];
        in.trigger = input[4 * c] & 1;
        in.top_button = input[4 * c] & 2;
    }
    for (int f = 0; f < frames_per_input; ++f) run_frame(m);
    return 0;
}
