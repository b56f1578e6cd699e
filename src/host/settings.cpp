// The window's settings and their file, read and written with the library's configuration functions.
#include "host/host.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

const char settings_file[] = "wex5200.cfg";

Settings settings;

namespace {
constexpr int volume_steps = 4; // the menu's slider runs 0-63, the stream's volume 0-252

// A setting with named values, stored as the index of its name.
struct Choice {
    const char *name;
    const char *const *values;
    int count;
};
constexpr const char *controller_values[] = {"keyboard", "joystick", "mouse"};
constexpr const char *mode_values[] = {"normal", "debug"};
constexpr const char *sound_values[] = {"off", "on"};
constexpr const char *throttle_values[] = {"none", "60", "30"};
constexpr const char *video_values[] = {"normal", "scanlines"};
constexpr const char *yes_no[] = {"no", "yes"};
constexpr const char *screenshot_values[] = {"png", "pcx"};

constexpr const char *keypad_names[keypad_keys] = {"0", "1", "2",    "3",    "4",     "5",     "6",    "7",
                                                   "8", "9", "star", "hash", "start", "pause", "reset"};
constexpr const char *controller_sections[2] = {"controller1", "controller2"};

const char header[] = "# wex5200's settings: the menu's choices, the window's view, the sound's block\n"
                      "# length and the keyboard controllers' keys. Key names are the library's key\n"
                      "# constants without KEY_ (UP, SPACE, A, 1, F1, ...), or none.\n";

void report(const char *section, const char *name, const char *value, const std::string &kept) {
    std::fprintf(stderr, "wex5200: %s: [%s] %s = %s cannot be used; keeping %s\n", settings_file, section,
                 name, value, kept.c_str());
    std::fprintf(logfile, "%s: [%s] %s = %s cannot be used; keeping %s\n", settings_file, section, name,
                 value, kept.c_str());
}

// `setting` is the index of its value: an int, a bool or an enumeration.
template <size_t N, class T> void read_choice(const char *name, const char *const (&values)[N], T &setting) {
    const char *value = get_config_string("settings", name, nullptr);
    if (!value) return;
    for (size_t i = 0; i < N; ++i)
        if (std::string(value) == values[i]) {
            setting = static_cast<T>(i);
            return;
        }
    report("settings", name, value, values[static_cast<int>(setting)]);
}

void read_number(const char *name, int least, int most, int &setting) {
    const char *value = get_config_string("settings", name, nullptr);
    if (!value) return;
    char *end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (*value && *end == '\0' && n >= least && n <= most)
        setting = static_cast<int>(n);
    else
        report("settings", name, value, std::to_string(setting));
}

void read_key(const char *section, const char *name, int &scancode) {
    const char *value = get_config_string(section, name, nullptr);
    if (!value) return;
    if (std::string(value) == "none") {
        scancode = 0;
    } else if (const KeyName *k = key_by_name(value)) {
        scancode = k->scancode;
    } else {
        const char *kept = key_name(scancode);
        report(section, name, value, kept ? kept : "none");
    }
}

// Every key a controller has, with its name in the file.
template <typename Visit> void each_key(ControllerKeys &keys, Visit visit) {
    visit("up", keys.up);
    visit("down", keys.down);
    visit("left", keys.left);
    visit("right", keys.right);
    visit("fire", keys.fire);
    visit("top", keys.top);
    for (int n = 0; n < keypad_keys; ++n) visit(keypad_names[n], keys.keypad[n]);
}

int throttle_index() { return settings.throttle == 0 ? 0 : settings.throttle == 2 ? 2 : 1; }
} // namespace

void read_settings(const char *path) {
    push_config_state();
    set_config_file(path);
    read_choice("controller", controller_values, settings.controller);
    read_choice("mode", mode_values, settings.debug_mode);
    read_choice("sound", sound_values, settings.sound_on);
    int volume = settings.volume / volume_steps;
    read_number("volume", 0, 63, volume);
    settings.volume = volume * volume_steps;
    int throttle = throttle_index();
    read_choice("throttle", throttle_values, throttle);
    settings.throttle = throttle == 0 ? 0 : throttle == 2 ? 2 : 1;
    read_choice("video", video_values, settings.scanlines);
    read_choice("fullscreen", yes_no, settings.fullscreen);
    read_choice("model", model_names, settings.model);
    read_number("scale", 1, max_window_scale, settings.scale);
    read_number("sound_block", min_sound_block, max_sound_block, settings.sound_block);
    read_choice("pause_on_focus_loss", yes_no, settings.pause_on_focus_loss);
    read_choice("screenshot", screenshot_values, settings.screenshot);
    for (int c = 0; c < 2; ++c)
        each_key(settings.keys[c],
                 [c](const char *name, int &scancode) { read_key(controller_sections[c], name, scancode); });
    pop_config_state();
}

bool write_settings(const char *path) {
    // The display's watch writes them too when the display goes, whatever the main thread is doing.
    static std::mutex writing;
    const std::lock_guard<std::mutex> lock(writing);
    // The file as it is, so that its comments and entries of its own stay; the library then sets the
    // values in the copy.
    std::string start = header;
    if (FILE *old = open_regular_file(path)) {
        const Image image = read_image(old);
        start.assign(image.bytes.begin(), image.bytes.end());
    }
    const WriteResult result = write_through_memory(path, start, [](const char *file) {
        push_config_state();
        set_config_file(file);
        set_config_string("settings", "controller", controller_values[settings.controller]);
        set_config_string("settings", "mode", mode_values[settings.debug_mode ? 1 : 0]);
        set_config_string("settings", "sound", sound_values[settings.sound_on ? 1 : 0]);
        set_config_int("settings", "volume", settings.volume / volume_steps);
        set_config_string("settings", "throttle", throttle_values[throttle_index()]);
        set_config_string("settings", "video", video_values[settings.scanlines ? 1 : 0]);
        set_config_string("settings", "model", model_names[static_cast<int>(settings.model)]);
        set_config_int("settings", "scale", settings.scale);
        set_config_string("settings", "fullscreen", yes_no[settings.fullscreen ? 1 : 0]);
        set_config_int("settings", "sound_block", settings.sound_block);
        set_config_string("settings", "pause_on_focus_loss", yes_no[settings.pause_on_focus_loss ? 1 : 0]);
        set_config_string("settings", "screenshot", screenshot_values[static_cast<int>(settings.screenshot)]);
        for (int c = 0; c < 2; ++c)
            each_key(settings.keys[c], [c](const char *name, int &scancode) {
                const char *key = key_name(scancode);
                set_config_string(controller_sections[c], name, key ? key : "none");
            });
        pop_config_state();
    });
    if (result == WriteResult::written) return true;
    report_unwritten(path, "; the settings are not kept.");
    return false;
}
