// The machine as a libretro core: the frontend hands over the content's bytes and calls retro_run
// once per emulated frame; the core returns the frame as XRGB8888, the frame's samples as 16-bit
// stereo, and reads the RetroPads and the keyboard as the two controllers.
#include "files/files.h"
#include "machine/machine.h"
#include "pad/pad.h"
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
                     *model_option = "wex5200_model", *deadzone_option = "wex5200_deadzone",
                     *sensitivity_option = "wex5200_sensitivity";
// The controller types a port can take besides the pad.
constexpr unsigned trakball_mouse = RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_MOUSE, 0),
                   trakball_stick = RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_ANALOG, 0);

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
    unsigned device[2] = {RETRO_DEVICE_JOYPAD, RETRO_DEVICE_JOYPAD};
    StickFeel feel;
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

// A message on the frontend's screen, for what the player must know at once.
void show(const std::string &text) {
    const retro_message message = {text.c_str(), 240};
    core.fe.environment(RETRO_ENVIRONMENT_SET_MESSAGE, const_cast<retro_message *>(&message));
}

bool machine_log(void *, const char *line) {
    say(RETRO_LOG_DEBUG, "%s", printable_line(line).c_str());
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
            show("5200.bin is " + std::to_string(image.size) + " bytes long, not 2,048: our own BIOS runs");
        }
    }
    loadROM(m, builtin_bios, sizeof builtin_bios);
    say(RETRO_LOG_INFO, "wex5200: BIOS: our own free BIOS (%s)\n", why.c_str());
}

// The machine afresh on the BIOS and the content, reset: what loading the game and a reset both do.
// It is renewed in place, since the frontend keeps the address of its RAM from the load on; the
// log's allowance is the game's, whatever the resets.
bool start_machine(Machine &m) {
    const LogState log = continued_log(m);
    std::destroy_at(&m);
    std::construct_at(&m);
    m.log = log;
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

// The frontend's RetroPad numbers its buttons as the pad layout does.
static_assert(pad_b == RETRO_DEVICE_ID_JOYPAD_B && pad_a == RETRO_DEVICE_ID_JOYPAD_A &&
              pad_r3 == RETRO_DEVICE_ID_JOYPAD_R3 && pad_select == RETRO_DEVICE_ID_JOYPAD_SELECT);

struct KeyboardKey {
    unsigned key;
    uint8_t controller, number;
};
// The keyboard's keypads: the first controller's on the digits, - and =, as in the window; the
// second's on the numeric keypad.
const KeyboardKey keyboard_keys[] = {
    {RETROK_0, 0, 0},
    {RETROK_1, 0, 1},
    {RETROK_2, 0, 2},
    {RETROK_3, 0, 3},
    {RETROK_4, 0, 4},
    {RETROK_5, 0, 5},
    {RETROK_6, 0, 6},
    {RETROK_7, 0, 7},
    {RETROK_8, 0, 8},
    {RETROK_9, 0, 9},
    {RETROK_MINUS, 0, key_star},
    {RETROK_EQUALS, 0, key_hash},
    {RETROK_KP0, 1, 0},
    {RETROK_KP1, 1, 1},
    {RETROK_KP2, 1, 2},
    {RETROK_KP3, 1, 3},
    {RETROK_KP4, 1, 4},
    {RETROK_KP5, 1, 5},
    {RETROK_KP6, 1, 6},
    {RETROK_KP7, 1, 7},
    {RETROK_KP8, 1, 8},
    {RETROK_KP9, 1, 9},
    {RETROK_KP_MULTIPLY, 1, key_star},
    {RETROK_KP_ENTER, 1, key_hash},
};

// The option's whole number, or `fallback` when the frontend has none.
int number_option(const char *key, int fallback) {
    const char *value = option(key);
    return value ? std::atoi(value) : fallback;
}

void read_feel() {
    core.feel = {std::clamp(number_option(deadzone_option, 10), 0, 90),
                 std::clamp(number_option(sensitivity_option, 100), 10, 400)};
}

PadState read_pad_state(unsigned port) {
    PadState pad;
    for (unsigned b = 0; b < pad_buttons; ++b)
        if (core.fe.input(port, RETRO_DEVICE_JOYPAD, 0, b)) pad.buttons |= static_cast<uint16_t>(1u << b);
    auto axis = [port](unsigned stick, unsigned id) {
        return core.fe.input(port, RETRO_DEVICE_ANALOG, stick, id);
    };
    pad.left_x = axis(RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X);
    pad.left_y = axis(RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y);
    pad.right_x = axis(RETRO_DEVICE_INDEX_ANALOG_RIGHT, RETRO_DEVICE_ID_ANALOG_X);
    pad.right_y = axis(RETRO_DEVICE_INDEX_ANALOG_RIGHT, RETRO_DEVICE_ID_ANALOG_Y);
    return pad;
}

// A port's controller by its type. The Trak-Ball reports the ball's speed on the pots: on the mouse,
// each frame's movement (halved, as the window takes it, then scaled by the sensitivity) with the
// mouse's buttons as the fire buttons; on the analogue stick, the stick's throw, the d-pad aside. The
// pad's keypad buttons work with either.
ControllerInput read_controller(unsigned port) {
    PadState pad = read_pad_state(port);
    if (core.device[port] == trakball_stick)
        pad.buttons &=
            static_cast<uint16_t>(~(1u << pad_up | 1u << pad_down | 1u << pad_left | 1u << pad_right));
    ControllerInput c = pad_controller(pad, core.feel);
    if (core.device[port] == trakball_mouse) {
        auto mouse = [port](unsigned id) { return core.fe.input(port, RETRO_DEVICE_MOUSE, 0, id); };
        const int scale = core.feel.sensitivity;
        c.pot_x = analogue_pot(mouse(RETRO_DEVICE_ID_MOUSE_X) * scale / 200);
        c.pot_y = analogue_pot(mouse(RETRO_DEVICE_ID_MOUSE_Y) * scale / 200);
        c.trigger = c.trigger || mouse(RETRO_DEVICE_ID_MOUSE_LEFT);
        c.top_button = c.top_button || mouse(RETRO_DEVICE_ID_MOUSE_RIGHT);
    }
    return c;
}

void read_controllers(Input &input) {
    core.fe.poll();
    for (unsigned port = 0; port < 2; ++port) input.controller[port] = read_controller(port);
    for (const KeyboardKey &k : keyboard_keys)
        if (core.fe.input(k.controller, RETRO_DEVICE_KEYBOARD, 0, k.key))
            input.controller[k.controller].keypad |= static_cast<uint16_t>(1u << k.number);
}

void describe_input() {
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
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L3, "Reset"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L, "Keypad *"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R, "Keypad #"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "Keypad 0"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R3, "Keypad 5"},
            {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L2,
             "Hold: keypad digits on B with the d-pad (centred 5), 0 on A"},
            {port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X, "Stick X"},
            {port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y, "Stick Y"},
            {port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_RIGHT, RETRO_DEVICE_ID_ANALOG_X,
             "Keypad 1-9 by direction (left 4, right 6)"},
            {port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_RIGHT, RETRO_DEVICE_ID_ANALOG_Y,
             "Keypad 1-9 by direction (up 2, down 8)"},
        };
        d.insert(d.end(), std::begin(pad), std::end(pad));
    }
    d.push_back({});
    core.fe.environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, d.data());
}

// The machine's memory as the frontend's cheats, achievements and memory viewers see it: the RAM,
// the cartridge and the BIOS. The chips' registers are left out: reading them has effects.
void declare_memory(Machine &m) {
    static retro_memory_descriptor descriptors[] = {
        {RETRO_MEMDESC_SYSTEM_RAM, nullptr, 0, 0, 0, 0, ram_end, "RAM"},
        {RETRO_MEMDESC_CONST, nullptr, 0, ram_end, 0, 0, cartridge_end - ram_end, "CART"},
        {RETRO_MEMDESC_CONST, nullptr, 0, 0xF800, 0, 0, bios_size, "BIOS"},
    };
    for (retro_memory_descriptor &d : descriptors) d.ptr = m.mem.memory5200 + d.start;
    retro_memory_map map = {descriptors, std::size(descriptors)};
    core.fe.environment(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
}

// What the frontend wants this frame: run-ahead and fast-forward leave out pictures or sound nobody
// will see or hear.
struct Wanted {
    bool picture = true, sound = true;
};
Wanted wanted() {
    int flags = 0;
    if (!core.fe.environment(RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE, &flags)) return {};
    return {(flags & 1) != 0, (flags & 2) != 0};
}

void present(const Machine &m) {
    const Wanted w = wanted();
    if (w.picture) {
        // Most of a frame is usually the last one again: only changed rows are converted.
        for (int r = 0; r < height; ++r) {
            const uint8_t *row = m.video.gfxdest[r];
            if (std::memcmp(core.shown[r], row, width) == 0) continue;
            std::memcpy(core.shown[r], row, width);
            uint32_t *out = core.picture + r * width;
            for (int c = 0; c < width; ++c) out[c] = core.rgb[row[c]];
        }
        core.fe.video(core.picture, width, height, width * sizeof core.picture[0]);
    }
    if (!w.sound) return;
    const FrameSound &s = m.frame_sound;
    for (int i = 0; i < s.count; ++i) {
        const auto v = static_cast<int16_t>((s.samples[i] - 128) * 256);
        core.sound[2 * i] = core.sound[2 * i + 1] = v;
    }
    core.fe.audio(core.sound, static_cast<size_t>(s.count));
}

// The options in the frontend's current format, with categories and explanations, or as plain
// variables for a frontend that knows only those. A change applies from the next start or reset,
// except the stick's, which applies at once. Labels are short enough to stand whole beside their
// values in RetroArch's narrowest menu.
const char *const infos[] = {
    "Which BIOS the console starts on: the console's own 5200.bin from the system directory, when it "
    "is there and 2,048 bytes long, or this core's own free BIOS, which runs every cartridge it has "
    "been tried with. Takes effect at the next start or reset.",
    "Where a 16 KB cartridge's two halves lie in the address space. Automatic reads the cartridge's "
    "header and code; choose Linear or Halves only for a game that shows a blank or broken screen. "
    "Takes effect at the next start or reset.",
    "Console, for playing: the console's chips and timing, so games show, collide, time and sound as "
    "on the console. Standard: this core's first machine, faster and simpler (a line drawn at once, "
    "no POKEY timers), for a slow host. Takes effect at the next start or reset; a save state brings "
    "its own model.",
    "How far the analogue stick may lean before the console's stick moves, as a share of its throw. "
    "Raise it if the stick drifts at rest.",
    "How far the console's stick moves for the analogue stick's throw, and how fast the Trak-Ball "
    "turns for the mouse's movement.",
};
retro_core_option_v2_category categories[] = {
    {"system", "System", "The BIOS, the cartridge's layout and the machine model."},
    {"input", "Input", "The analogue stick and the Trak-Ball."},
    {nullptr, nullptr, nullptr},
};
retro_core_option_v2_definition definitions[] = {
    {bios_option,
     "BIOS",
     nullptr,
     infos[0],
     nullptr,
     "system",
     {{"5200.bin when present", "The console's, when present"}, {"built-in", "Our own"}, {nullptr, nullptr}},
     "5200.bin when present"},
    {layout_option,
     "16 KB cartridge layout",
     nullptr,
     infos[1],
     nullptr,
     "system",
     {{"automatic", "Automatic"}, {"linear", "Linear"}, {"halves", "Halves"}, {nullptr, nullptr}},
     "automatic"},
    {model_option,
     "Machine model",
     nullptr,
     infos[2],
     nullptr,
     "system",
     {{"standard", "Standard"}, {"console", "Console"}, {nullptr, nullptr}},
     "standard"},
    {deadzone_option,
     "Analogue deadzone",
     nullptr,
     infos[3],
     nullptr,
     "input",
     {{"0", "0%"},
      {"5", "5%"},
      {"10", "10%"},
      {"15", "15%"},
      {"20", "20%"},
      {"25", "25%"},
      {"30", "30%"},
      {nullptr, nullptr}},
     "10"},
    {sensitivity_option,
     "Analogue sensitivity",
     nullptr,
     infos[4],
     nullptr,
     "input",
     {{"50", "50%"},
      {"75", "75%"},
      {"100", "100%"},
      {"125", "125%"},
      {"150", "150%"},
      {"200", "200%"},
      {nullptr, nullptr}},
     "100"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};
const retro_variable variables[] = {
    {bios_option, "BIOS; 5200.bin when present|built-in"},
    {layout_option, "16 KB cartridge layout; automatic|linear|halves"},
    {model_option, "Machine model; standard|console"},
    {deadzone_option, "Analogue deadzone (%); 10|15|20|25|30|0|5"},
    {sensitivity_option, "Analogue sensitivity (%); 100|125|150|200|50|75"},
    {nullptr, nullptr},
};

void declare_options(retro_environment_t environment) {
    unsigned version = 0;
    if (environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version >= 2) {
        retro_core_options_v2 options = {categories, definitions};
        environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &options);
    } else {
        environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable *>(variables));
    }
}

} // namespace

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t environment) {
    core.fe.environment = environment;
    // RetroArch sets the environment again later without a log interface: keep the first.
    retro_log_callback log;
    if (environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log)) core.fe.log = log.log;
    declare_options(environment);
    static const retro_controller_description types[] = {
        {"5200 controller", RETRO_DEVICE_JOYPAD},
        {"5200 Trak-Ball (mouse)", trakball_mouse},
        {"5200 Trak-Ball (analogue stick)", trakball_stick},
    };
    static const retro_controller_info ports[] = {{types, 3}, {types, 3}, {nullptr, 0}};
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
    core.fe.log = nullptr; // the next frontend offers its own, or none
}

RETRO_API void retro_get_system_info(retro_system_info *info) {
    *info = {};
    info->library_name = "wex5200";
    info->library_version = WEX_VERSION;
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

RETRO_API void retro_set_controller_port_device(unsigned port, unsigned device) {
    if (port < 2) core.device[port] = device;
}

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
    declare_memory(*core.machine);
    read_feel();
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
    bool changed = false;
    if (core.fe.environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &changed) && changed) read_feel();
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
    if (why) {
        say(RETRO_LOG_WARN, "wex5200: the state was not loaded: %s\n", why);
        show(std::string("State not loaded: ") + why);
    }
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
