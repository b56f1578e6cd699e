// A small libretro frontend: loads the built core with dlopen and drives it as RetroArch would,
// with scripted input, keeping each frame's picture and every sample the core hands over.
#pragma once
#include <libretro.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace libretro_test {

// The input of one frame, frames numbered from 1: what the core's input_state returns.
using InputScript =
    std::function<int16_t(long frame, unsigned port, unsigned device, unsigned index, unsigned id)>;

// A button of a port held over frames [first, last].
struct Hold {
    unsigned port, id;
    long first, last;
};
InputScript holds(std::vector<Hold> list);

class Frontend {
  public:
    // Opens the core and calls retro_set_environment and retro_init. One at a time. Without
    // `log_interface` the frontend offers the core no log; it answers GET_CORE_OPTIONS_VERSION with
    // `options_version`.
    explicit Frontend(bool log_interface = true, unsigned options_version = 2);
    ~Frontend();
    Frontend(const Frontend &) = delete;
    Frontend &operator=(const Frontend &) = delete;

    bool load(const std::vector<uint8_t> &content);
    void run(long frames);

    // What the core was given or told.
    std::filesystem::path system_directory; // empty: the frontend has none
    std::map<std::string, std::string> options;
    bool options_changed = false; // told once, at the next GET_VARIABLE_UPDATE
    unsigned options_version;     // GET_CORE_OPTIONS_VERSION's answer; 0 knows only variables
    int audio_video_enable = -1;  // GET_AUDIO_VIDEO_ENABLE's flags; -1 does not know it
    InputScript input;
    bool log_interface_offered;

    // What the core said.
    std::string log;
    std::vector<retro_variable> variables; // as plain variables, for a frontend of version 0
    struct Option {
        std::string key, label, info, category, default_value;
        std::vector<std::string> values;
    };
    std::vector<Option> definitions;               // in the current format
    std::map<std::string, std::string> categories; // key: label
    std::vector<std::string> messages;             // shown on the screen
    std::vector<retro_memory_descriptor> memory_map;
    std::vector<std::pair<std::string, unsigned>> controller_types; // of the first port
    std::vector<retro_input_descriptor> descriptors;
    int pixel_format = -1;
    long frames = 0;                // retro_run calls since the load
    std::vector<uint32_t> picture;  // the last frame, 320 x 240 XRGB8888
    std::vector<uint64_t> pictures; // a hash of each frame's picture since the load
    std::vector<int16_t> samples;   // every sample since the load, left and right
    bool bad_frame = false;         // a frame of another size or pitch was handed over

    std::vector<uint8_t> serialize();
    bool unserialize(const std::vector<uint8_t> &state);
    uint8_t *ram();
    size_t ram_size();

    // The core's functions.
    void (*reset)() = nullptr;
    size_t (*serialize_size)() = nullptr;
    void (*get_system_info)(retro_system_info *) = nullptr;
    void (*get_system_av_info)(retro_system_av_info *) = nullptr;
    void (*set_port_device)(unsigned, unsigned) = nullptr;

  private:
    void *module_;
    void (*init_)(), (*deinit_)(), (*run_)(), (*unload_)();
    bool (*load_)(const retro_game_info *);
    bool (*serialize_)(void *, size_t), (*unserialize_)(const void *, size_t);
    void *(*memory_data_)(unsigned);
    size_t (*memory_size_)(unsigned);
    bool loaded_ = false;
    std::string system_directory_text_;
};

} // namespace libretro_test
