// The machine as a libretro core: the frontend hands over the content's bytes and calls retro_run
// once per emulated frame; the core returns the frame as XRGB8888, the frame's samples as 16-bit
// stereo, and reads the RetroPads and the keyboard as the two controllers.
#include "files/files.h"
#include "machine/machine.h"
#include "roms/builtin.h"

#include <libretro.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int width = 320, height = 240;
constexpr unsigned ram_size = 0x4000;
constexpr const char *bios_option = "wex5200_bios", *layout_option = "wex5200_layout",
                     *model_option = "wex5200_model";

struct Frontend {
    retro_environment_t environment = nullptr;
    retro_video_refresh_t video = nullptr;
    retro_audio_sample_batch_t audio = nullptr;
    retro_input_poll_t poll = nullptr;
    retro_input_state_t input = nullptr;
    retro_log_printf_t log = nullptr;
};

// Everything the core holds between calls. The machine lives here from a loaded game to its unload.
struct Core {
    Frontend fe;
    std::unique_ptr<Machine> machine;
    std::vector<uint8_t> content; // the cartridge, kept for a reset that reloads it
    uint32_t rgb[256] = {};
    uint32_t picture[width * height] = {};
    uint8_t shown[height][width] = {}; // the colour bytes the picture shows
    int16_t sound[2 * max_frame_samples] = {};
};
Core core;

void say(retro_log_level level, const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (core.fe.log)
        core.fe.log(level, "%s", line);
    else
        std::fputs(line, stderr);
}

bool machine_log(void *, const char *line) {
    say(RETRO_LOG_DEBUG, "%s", line);
    return true;
}

// The value the player chose for an option, or null when the frontend has none.
const char *option(const char *key) {
    retro_variable v = {key, nullptr};
    return core.fe.environment(RETRO_ENVIRONMENT_GET_VARIABLE, &v) ? v.value : nullptr;
}

// The frontend's 5200.bin when the player lets it be used and it is a whole BIOS; our own otherwise.
// The log says which, and why ours.
void load_bios(Machine &m) {
    const char *dir = nullptr;
    const char *choice = option(bios_option);
    std::string why = "no 5200.bin in the system directory";
    if (choice && std::strcmp(choice, "built-in") == 0) {
        why = "chosen in the core options";
    } else if (core.fe.environment(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &dir) && dir) {
        const std::string path = std::string(dir) + "/5200.bin";
        if (FILE *f = open_regular_file(path.c_str())) {
            const Image image = read_image(f);
            if (image.size == bios_size && loadROM(m, image.data(), image.size) == 0) {
                say(RETRO_LOG_INFO, "wex5200: BIOS: %s\n", path.c_str());
                return;
            }
            why = path + " is " + std::to_string(image.size) + " bytes long, not 2,048";
        }
    }
    loadROM(m, builtin_bios, sizeof builtin_bios);
    say(RETRO_LOG_INFO, "wex5200: BIOS: our own free BIOS (%s)\n", why.c_str());
}

// The machine afresh on the BIOS and the content, reset: what loading the game and a reset both do.
// It is renewed in place, since the frontend keeps the address of its RAM from the load on.
bool start_machine(Machine &m) {
    std::destroy_at(&m);
    std::construct_at(&m);
    m.log.sink = machine_log;
    clear_machine(m);
    load_bios(m);
    // "automatic" names no forced layout: the loader chooses.
    CartLayout layout = CartLayout::automatic;
    if (const char *chosen = option(layout_option)) parse_layout(chosen, layout);
    if (const char *chosen = option(model_option)) parse_model(chosen, m.model);
    if (loadCART(m, core.content.data(), core.content.size(), layout) != 0) {
        say(RETRO_LOG_ERROR,
            "wex5200: the content was not loaded: %zu bytes is no cartridge image's length\n",
            core.content.size());
        return false;
    }
    reset_machine(m);
    std::memset(core.shown, 0, sizeof core.shown);
    std::fill(std::begin(core.picture), std::end(core.picture), core.rgb[0]);
    return true;
}

// The pad. With L2 held it types the keypad's digits instead of moving the stick: B types the digit
// at the d-pad's place on the keypad (centred, 5), A types 0.
struct PadKey {
    unsigned button;
    uint8_t key;
};
const PadKey pad_keys[] = {
    {RETRO_DEVICE_ID_JOYPAD_START, key_start}, {RETRO_DEVICE_ID_JOYPAD_SELECT, key_pause},
    {RETRO_DEVICE_ID_JOYPAD_L, key_star},      {RETRO_DEVICE_ID_JOYPAD_R, key_hash},
    {RETRO_DEVICE_ID_JOYPAD_L3, key_reset},
};
constexpr unsigned digit_shift = RETRO_DEVICE_ID_JOYPAD_L2;
const uint8_t keypad_grid[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};

// The first controller's keypad on the keyboard, as in the window.
const PadKey keyboard_keys[] = {
    {RETROK_0, 0},
    {RETROK_1, 1},
    {RETROK_2, 2},
    {RETROK_3, 3},
    {RETROK_4, 4},
    {RETROK_5, 5},
    {RETROK_6, 6},
    {RETROK_7, 7},
    {RETROK_8, 8},
    {RETROK_9, 9},
    {RETROK_MINUS, key_star},
    {RETROK_EQUALS, key_hash},
};

constexpr uint16_t bit(unsigned key) { return static_cast<uint16_t>(1u << key); }

// The analogue stick's axis, -32,768 to 32,767, over the pots' range.
uint8_t stick_pot(unsigned port, unsigned axis) {
    const int v = core.fe.input(port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, axis);
    return analogue_pot(v * (pot_max - pot_centre) / 32767);
}

ControllerInput read_pad(unsigned port) {
    auto held = [port](unsigned button) { return core.fe.input(port, RETRO_DEVICE_JOYPAD, 0, button) != 0; };
    const bool up = held(RETRO_DEVICE_ID_JOYPAD_UP), down = held(RETRO_DEVICE_ID_JOYPAD_DOWN),
               left = held(RETRO_DEVICE_ID_JOYPAD_LEFT), right = held(RETRO_DEVICE_ID_JOYPAD_RIGHT);
    ControllerInput c;
    for (const PadKey &k : pad_keys)
        if (held(k.button)) c.keypad |= bit(k.key);
    if (held(digit_shift)) {
        if (held(RETRO_DEVICE_ID_JOYPAD_B))
            c.keypad |= bit(keypad_grid[up ? 0 : down ? 2 : 1][left ? 0 : right ? 2 : 1]);
        if (held(RETRO_DEVICE_ID_JOYPAD_A)) c.keypad |= bit(0);
        return c;
    }
    c.pot_x = left || right ? digital_pot(left, right) : stick_pot(port, RETRO_DEVICE_ID_ANALOG_X);
    c.pot_y = up || down ? digital_pot(up, down) : stick_pot(port, RETRO_DEVICE_ID_ANALOG_Y);
    c.trigger = held(RETRO_DEVICE_ID_JOYPAD_B);
    c.top_button = held(RETRO_DEVICE_ID_JOYPAD_A);
    return c;
}

void read_controllers(Input &input) {
    core.fe.poll();
    for (unsigned port = 0; port < 2; ++port) input.controller[port] = read_pad(port);
    for (const PadKey &k : keyboard_keys)
        if (core.fe.input(0, RETRO_DEVICE_KEYBOARD, 0, k.button)) input.controller[0].keypad |= bit(k.key);
}

void describe_input() {
    constexpr const char *digits = "Keypad digits: hold, then B on a d-pad direction (centred 5), A for 0";
    std::vector<retro_input_descriptor> d;
    for (unsigned port = 0; port < 2; ++port) {
        const retro_input_descriptor pad[] = {
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Stick left"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Stick up"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Stick down"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Stick right"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Fire (lower button)"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Upper buttons (BREAK)"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Start"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Pause"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L, "Keypad *"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R, "Keypad #"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L3, "Reset"},
            {port, RETRO_DEVICE_JOYPAD, 0, digit_shift, digits},
            {port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X, "Stick X"},
            {port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y, "Stick Y"},
        };
        d.insert(d.end(), std::begin(pad), std::end(pad));
    }
    d.push_back({});
    core.fe.environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, d.data());
}

void present(const Machine &m) {
    // Most of a frame is usually the last one again: only changed rows are converted.
    for (int r = 0; r < height; ++r) {
        const uint8_t *row = m.video.gfxdest[r];
        if (std::memcmp(core.shown[r], row, width) == 0) continue;
        std::memcpy(core.shown[r], row, width);
        uint32_t *out = core.picture + r * width;
        for (int c = 0; c < width; ++c) out[c] = core.rgb[row[c]];
    }
    core.fe.video(core.picture, width, height, width * sizeof core.picture[0]);

    const FrameSound &s = m.frame_sound;
    for (int i = 0; i < s.count; ++i) {
        const auto v = static_cast<int16_t>((s.samples[i] - 128) * 256);
        core.sound[2 * i] = core.sound[2 * i + 1] = v;
    }
    core.fe.audio(core.sound, static_cast<size_t>(s.count));
}

} // namespace

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t environment) {
    core.fe.environment = environment;
    // RetroArch sets the environment again later without a log interface: keep the first.
    retro_log_callback log;
    if (environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log)) core.fe.log = log.log;
    static const retro_variable options[] = {
        {bios_option, "BIOS (from the next start or reset); 5200.bin when present|built-in"},
        {layout_option, "16 KB cartridge layout (from the next start or reset); automatic|linear|halves"},
        {model_option, "Machine model (from the next start or reset); standard|console"},
        {nullptr, nullptr},
    };
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable *>(options));
    static const retro_controller_description pads[] = {{"5200 controller", RETRO_DEVICE_JOYPAD}};
    static const retro_controller_info ports[] = {{pads, 1}, {pads, 1}, {nullptr, 0}};
    environment(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info *>(ports));
}
RETRO_API void retro_set_video_refresh(retro_video_refresh_t video) { core.fe.video = video; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t audio) { core.fe.audio = audio; }
RETRO_API void retro_set_input_poll(retro_input_poll_t poll) { core.fe.poll = poll; }
RETRO_API void retro_set_input_state(retro_input_state_t input) { core.fe.input = input; }

RETRO_API void retro_init() {
    for (int n = 0; n < 256; ++n) core.rgb[n] = colour_rgb(static_cast<uint8_t>(n));
}
RETRO_API void retro_deinit() {
    core.machine.reset();
    core.content.clear();
}

RETRO_API void retro_get_system_info(retro_system_info *info) {
    *info = {};
    info->library_name = "wex5200";
    info->library_version = "0.51";
    info->valid_extensions = "a52|bin";
    info->need_fullpath = false;
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info *info) {
    *info = {};
    info->geometry = {width, height, width, height, 4.0f / 3.0f};
    // The machine's own rate: a frame is 29,868 cycles of the 1,787,520 Hz clock.
    info->timing = {static_cast<double>(pokey_clock) / cycles_per_frame,
                    static_cast<double>(sound_sample_rate)};
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API bool retro_load_game(const retro_game_info *game) {
    if (!game || !game->data) {
        say(RETRO_LOG_ERROR, "wex5200: the content was not loaded: the frontend gave no bytes\n");
        return false;
    }
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!core.fe.environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        say(RETRO_LOG_ERROR, "wex5200: the frontend cannot show XRGB8888 pictures\n");
        return false;
    }
    const auto *bytes = static_cast<const uint8_t *>(game->data);
    core.content.assign(bytes, bytes + game->size);
    core.machine = std::make_unique<Machine>();
    if (!start_machine(*core.machine)) {
        core.machine.reset();
        core.content.clear();
        return false;
    }
    describe_input();
    bool achievements = true; // the RAM below is all they read
    core.fe.environment(RETRO_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS, &achievements);
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info *, size_t) { return false; }

RETRO_API void retro_unload_game() {
    core.machine.reset();
    core.content.clear();
}

RETRO_API void retro_reset() {
    if (core.machine) start_machine(*core.machine);
}

RETRO_API void retro_run() {
    if (!core.machine) return;
    Machine &m = *core.machine;
    read_controllers(m.input);
    run_frame(m);
    present(m);
}

RETRO_API unsigned retro_get_region() { return RETRO_REGION_NTSC; }

RETRO_API size_t retro_serialize_size() { return state_size(); }

RETRO_API bool retro_serialize(void *data, size_t size) {
    return core.machine && save_state(*core.machine, static_cast<uint8_t *>(data), size) != 0;
}

RETRO_API bool retro_unserialize(const void *data, size_t size) {
    if (!core.machine) return false;
    const char *why = load_state(*core.machine, static_cast<const uint8_t *>(data), size);
    if (why) say(RETRO_LOG_WARN, "wex5200: the state was not loaded: %s\n", why);
    return !why;
}

RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char *) {}

RETRO_API void *retro_get_memory_data(unsigned id) {
    return id == RETRO_MEMORY_SYSTEM_RAM && core.machine ? core.machine->mem.memory5200 : nullptr;
}

RETRO_API size_t retro_get_memory_size(unsigned id) {
    return id == RETRO_MEMORY_SYSTEM_RAM && core.machine ? ram_size : 0;
}
