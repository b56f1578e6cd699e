// The machine in a web page: the page's script hands over the BIOS and the cartridge as bytes, the
// keyboard's and the gamepads' state, and runs frames; it takes the picture as RGBA, the sound's
// samples and save states from here. Everything the page needs goes through these functions.
#include "machine/machine.h"
#include "pad/pad.h"
#include "roms/builtin.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int width = 320, height = 240;
// The samples kept for the page between two takes: ten minutes.
constexpr size_t max_kept_samples = 10u * 60u * sound_sample_rate;

// The keyboard's share of a controller, as the page saw its keys.
struct Keys {
    uint16_t held = 0;
    bool up = false, down = false, left = false, right = false, fire = false, top = false;
};

struct Page {
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    std::vector<uint8_t> bios{builtin_bios, builtin_bios + sizeof builtin_bios};
    std::vector<uint8_t> cart{builtin_demo, builtin_demo + sizeof builtin_demo};
    Keys keys[2];
    KeypadTaps taps;
    PadState pads[2];
    StickFeel feel;
    std::vector<uint8_t> samples;
    uint8_t rgba[width * height * 4] = {};
    std::vector<uint8_t> state = std::vector<uint8_t>(state_size());
    char hash[17] = {};
};
Page page;

bool print_line(void *, const char *line) {
    std::fputs(line, stdout);
    return true;
}

// The controller for a frame: the pad's, with the keyboard's keys and directions over it.
ControllerInput controller(int n) {
    ControllerInput c = pad_controller(page.pads[n], page.feel);
    Keys &k = page.keys[n];
    c.keypad |= k.held | page.taps.take(n);
    if (k.left || k.right) c.pot_x = digital_pot(k.left, k.right);
    if (k.up || k.down) c.pot_y = digital_pot(k.up, k.down);
    c.trigger |= k.fire;
    c.top_button |= k.top;
    return c;
}

// A machine of `model` (0 standard, 1 console) on the BIOS and the cartridge, the cartridge in
// `layout` (0 automatic, 1 linear, 2 halves), reset, in place of the running one. Returns 0, or the
// loaders' status with the running machine left as it was: 1 a BIOS that is not 2,048 bytes, 4 a
// cartridge of no accepted length.
int start(const std::vector<uint8_t> &bios, const std::vector<uint8_t> &cart, int model, int layout) {
    auto m = std::make_unique<Machine>();
    m->log = continued_log(*page.machine); // the page's allowance is its run's, as in the window
    m->log.sink = print_line;
    m->model = model == 1 ? Model::console : Model::standard;
    clear_machine(*m);
    if (const int status = loadROM(*m, bios.data(), bios.size())) return status;
    if (const int status = loadCART(*m, cart.data(), cart.size(), static_cast<CartLayout>(layout % 3)))
        return status;
    reset_machine(*m);
    page.machine = std::move(m);
    std::snprintf(page.hash, sizeof page.hash, "%016llx",
                  static_cast<unsigned long long>(page.machine->cart.hash));
    page.samples.clear();
    for (Keys &k : page.keys) k = Keys{};
    page.taps.release();
    return 0;
}

} // namespace

extern "C" {

// Starts afresh on the images loaded last (our own BIOS and demo until others are).
EMSCRIPTEN_KEEPALIVE int wex_start(int model, int layout) {
    return start(page.bios, page.cart, model, layout);
}

// Starts on new bytes for one image, kind 0 the BIOS, 1 the cartridge (null: our own), which are kept
// for later starts only when the start succeeds. Returns as wex_start.
EMSCRIPTEN_KEEPALIVE int wex_load(int kind, const uint8_t *bytes, size_t size, int model, int layout) {
    const uint8_t *own = kind == 0 ? builtin_bios : builtin_demo;
    const size_t own_size = kind == 0 ? sizeof builtin_bios : sizeof builtin_demo;
    std::vector<uint8_t> image =
        bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>(own, own + own_size);
    const int status =
        kind == 0 ? start(image, page.cart, model, layout) : start(page.bios, image, model, layout);
    if (status == 0) (kind == 0 ? page.bios : page.cart) = std::move(image);
    return status;
}

// The keyboard's state of a controller: the keypad keys held (bit n for key n), the directions and
// buttons held (bits 0-3 up, down, left, right, bit 4 fire, bit 5 the upper buttons).
EMSCRIPTEN_KEEPALIVE void wex_set_keys(int controller, int keypad, int held) {
    Keys &k = page.keys[controller & 1];
    k.held = static_cast<uint16_t>(keypad);
    k.up = held & 1;
    k.down = held & 2;
    k.left = held & 4;
    k.right = held & 8;
    k.fire = held & 16;
    k.top = held & 32;
}

// A keypad key pressed: down for at least tap_frames from the next frame on.
EMSCRIPTEN_KEEPALIVE void wex_tap(int controller, int key) { page.taps.tap(controller, key); }

EMSCRIPTEN_KEEPALIVE void wex_set_pad(int port, int buttons, int left_x, int left_y, int right_x,
                                      int right_y) {
    page.pads[port & 1] = {static_cast<uint16_t>(buttons), left_x, left_y, right_x, right_y};
}

EMSCRIPTEN_KEEPALIVE void wex_set_stick_feel(int deadzone, int sensitivity) {
    page.feel = {deadzone, sensitivity};
}

EMSCRIPTEN_KEEPALIVE void wex_run_frames(int n) {
    Machine &m = *page.machine;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) m.input.controller[c] = controller(c);
        run_frame(m);
        const FrameSound &s = m.frame_sound;
        if (page.samples.size() + static_cast<size_t>(s.count) > max_kept_samples)
            page.samples.erase(page.samples.begin(), page.samples.begin() + s.count);
        page.samples.insert(page.samples.end(), s.samples, s.samples + s.count);
    }
}

// The last frame as 320 x 240 RGBA in the console's colours.
EMSCRIPTEN_KEEPALIVE const uint8_t *wex_frame_pixels() {
    uint8_t *out = page.rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, out += 4) {
            const uint8_t *c = colourtable[page.machine->video.gfxdest[y][x]];
            out[0] = c[2];
            out[1] = c[1];
            out[2] = c[0];
            out[3] = 255;
        }
    return page.rgba;
}

// The samples made since the last take: wex_sample_count() of them at wex_samples(); the take empties
// them.
EMSCRIPTEN_KEEPALIVE size_t wex_sample_count() { return page.samples.size(); }
EMSCRIPTEN_KEEPALIVE const uint8_t *wex_samples() { return page.samples.data(); }
EMSCRIPTEN_KEEPALIVE void wex_clear_samples() { page.samples.clear(); }

// The cartridge's hash as 16 hexadecimal digits, the name its save states are kept under.
EMSCRIPTEN_KEEPALIVE const char *wex_hash() { return page.hash; }

// Save states: wex_save_state() saves into the buffer at wex_state() (wex_state_size() bytes) and
// returns the bytes written; wex_load_state loads bytes and returns null, or why it was refused.
EMSCRIPTEN_KEEPALIVE size_t wex_state_size() { return page.state.size(); }
EMSCRIPTEN_KEEPALIVE uint8_t *wex_state() { return page.state.data(); }
EMSCRIPTEN_KEEPALIVE size_t wex_save_state() {
    return save_state(*page.machine, page.state.data(), page.state.size());
}
EMSCRIPTEN_KEEPALIVE const char *wex_load_state(const uint8_t *bytes, size_t size) {
    return load_state(*page.machine, bytes, size);
}

} // extern "C"
