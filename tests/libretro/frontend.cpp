/*
 * Answers the core's libretro callbacks and records what comes through them in a Frontend object.
 * The callbacks carry no user argument, so they find that object through one file-wide pointer,
 * which has to be set before the core is handed any of them. The constructor looks up the core's
 * entry points by name and registers the callbacks. Loading, running and saving then go through
 * those pointers, while pictures, samples and log text arrive by way of the callbacks.
 */
#include "libretro/frontend.h"

#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace libretro_test {

// The script keeps its own copy of the list, so it may outlive the caller's vector. Overlapping
// holds of one button do no harm, since the first match answers 1.
InputScript holds(std::vector<Hold> list) {
    return [list](long frame, unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
        if (device != RETRO_DEVICE_JOYPAD) return 0;
        for (const Hold &h : list)
            if (h.port == port && h.id == id && h.first <= frame && frame <= h.last) return 1;
        return 0;
    };
}

namespace {

// The Frontend that the callbacks serve. Constructing a second one while the first lives would
// redirect the callbacks to it, and destroying either would leave them with null.
Frontend *current;

void log_line(retro_log_level, const char *format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // Cuts a message to 1023 characters and the terminator; the rest of a longer one is lost.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    current->log += line;
}

// The declared default of a variable: the first of its "Description; a|b|c" values.
std::string default_value(const char *declaration) {
    std::string text = declaration;
    // For "Speed; slow|fast" the separator is at 5, the values start at 7 and the bar is at 11, so
    // the result is the 4 characters "slow". With a single value there is no bar, and the huge
    // length that results is clamped by substr to the end of the text.
    size_t start = text.find("; ");
    if (start == std::string::npos) return {};
    start += 2;
    return text.substr(start, text.find('|', start) - start);
}

bool environment(unsigned command, void *data) {
    Frontend &f = *current;
    switch (command) {
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        if (!f.log_interface_offered) return false;
        static_cast<retro_log_callback *>(data)->log = log_line;
        return true;
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY: {
        // Static because the core receives a bare pointer to the text, which must stay valid after
        // this call returns; the next request overwrites it.
        static std::string dir;
        dir = f.system_directory.string();
        *static_cast<const char **>(data) = f.system_directory.empty() ? nullptr : dir.c_str();
        return !f.system_directory.empty();
    }
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        f.pixel_format = *static_cast<const retro_pixel_format *>(data);
        // The format is recorded even when it is refused, so a test can see what the core asked
        // for.
        return f.pixel_format == RETRO_PIXEL_FORMAT_XRGB8888;
    case RETRO_ENVIRONMENT_SET_VARIABLES:
        f.variables.clear();
        // The list ends at a null key. Only the pointers are copied: the strings stay the core's
        // and are gone once it is closed.
        for (auto *v = static_cast<const retro_variable *>(data); v->key; ++v) f.variables.push_back(*v);
        return true;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
        *static_cast<unsigned *>(data) = f.options_version;
        return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
        if (f.options_version < 2) return false;
        const auto *options = static_cast<const retro_core_options_v2 *>(data);
        f.definitions.clear();
        f.categories.clear();
        // The category list may be null, unlike the definitions; both end at an entry with a null
        // key.
        for (const retro_core_option_v2_category *c = options->categories; c && c->key; ++c)
            f.categories[c->key] = c->desc;
        for (const retro_core_option_v2_definition *d = options->definitions; d->key; ++d) {
            Frontend::Option o{d->key,
                               d->desc,
                               d->info ? d->info : "",
                               d->category_key ? d->category_key : "",
                               d->default_value ? d->default_value : "",
                               {}};
            for (const retro_core_option_value *v = d->values; v->value; ++v) o.values.push_back(v->value);
            f.definitions.push_back(o);
        }
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto *v = static_cast<retro_variable *>(data);
        v->value = nullptr;
        // A value set by the test wins. Otherwise the first request stores the declared default in
        // options, where the test can read it too; a definition overrides a plain variable of the
        // same key. An undeclared key leaves the value null and returns false.
        if (!f.options.count(v->key)) {
            for (const retro_variable &declared : f.variables)
                if (std::strcmp(declared.key, v->key) == 0) f.options[v->key] = default_value(declared.value);
            for (const Frontend::Option &o : f.definitions)
                if (o.key == v->key) f.options[v->key] = o.default_value;
        }
        // Map entries do not move when others are added, so this pointer holds until the option
        // itself is changed or erased.
        if (f.options.count(v->key)) v->value = f.options[v->key].c_str();
        return v->value != nullptr;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool *>(data) = f.options_changed;
        f.options_changed = false;
        return true;
    case RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE:
        if (f.audio_video_enable < 0) return false;
        *static_cast<int *>(data) = f.audio_video_enable;
        return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE:
        f.messages.push_back(static_cast<const retro_message *>(data)->msg);
        return true;
    case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
        const auto *map = static_cast<const retro_memory_map *>(data);
        f.memory_map.assign(map->descriptors, map->descriptors + map->num_descriptors);
        return true;
    }
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
        f.descriptors.clear();
        for (auto *d = static_cast<const retro_input_descriptor *>(data); d->description; ++d)
            f.descriptors.push_back(*d);
        return true;
    case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO: {
        const auto *ports = static_cast<const retro_controller_info *>(data);
        f.controller_types.clear();
        for (unsigned i = 0; i < ports[0].num_types; ++i)
            f.controller_types.emplace_back(ports[0].types[i].desc, ports[0].types[i].id);
        return true;
    }
    default: return false;
    }
}

void video(const void *data, unsigned width, unsigned height, size_t pitch) {
    Frontend &f = *current;
    // A pitch of 1280 bytes means rows without padding, which lets the picture be copied in one
    // piece below. A null picture counts as bad too. A rejected frame adds no hash, so pictures
    // can be shorter than frames, and load does not clear the flag.
    if (!data || width != 320 || height != 240 || pitch != 320 * 4) {
        f.bad_frame = true;
        return;
    }
    const auto *pixels = static_cast<const uint32_t *>(data);
    f.picture.assign(pixels, pixels + 320 * 240);
    uint64_t h = 0xCBF29CE484222325ull;
    // Mixes in a whole pixel at a time, with the product wrapping at 64 bits.
    for (uint32_t p : f.picture) h = (h ^ p) * 0x100000001B3ull;
    f.pictures.push_back(h);
}

size_t audio_batch(const int16_t *data, size_t frames) {
    // A frame here is a left and right pair: 100 frames append 200 values. Returning the full
    // count tells the core that all were taken.
    current->samples.insert(current->samples.end(), data, data + 2 * frames);
    return frames;
}

void audio_sample(int16_t left, int16_t right) {
    current->samples.push_back(left);
    current->samples.push_back(right);
}

// Nothing to gather: input_state works out each answer from the script when asked.
void input_poll() {}

int16_t input_state(unsigned port, unsigned device, unsigned index, unsigned id) {
    Frontend &f = *current;
    // The counter goes up only after retro_run returns, so during the first run it is 0 and the
    // script sees frame 1. An unset script must not be called, as an empty std::function throws.
    return f.input ? f.input(f.frames + 1, port, device, index, id) : 0;
}

// The type comes from the pointer passed in and is not checked against the core, so each
// declaration must match libretro.h. A missing name fails the test but does not stop it.
template <class T> void symbol(void *module, const char *name, T &out) {
    out = reinterpret_cast<T>(dlsym(module, name));
    if (!out) ADD_FAILURE() << "the core has no " << name;
}

} // namespace

Frontend::Frontend(bool log_interface, unsigned options_version)
    : options_version(options_version), log_interface_offered(log_interface) {
    // Must come before the environment is registered, since the core may call back from within
    // that call.
    current = this;
    // RTLD_NOW makes an unresolved function fail here, where dlerror can name it, and not in the
    // middle of a test.
    module_ = dlopen(WEX_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        ADD_FAILURE() << "cannot open " WEX_LIBRETRO_CORE ": " << dlerror();
        std::abort();
    }
    unsigned (*api_version)();
    void (*set_environment)(retro_environment_t), (*set_video)(retro_video_refresh_t),
        (*set_audio)(retro_audio_sample_t), (*set_batch)(retro_audio_sample_batch_t),
        (*set_poll)(retro_input_poll_t), (*set_state)(retro_input_state_t);
    symbol(module_, "retro_api_version", api_version);
    symbol(module_, "retro_set_environment", set_environment);
    symbol(module_, "retro_set_video_refresh", set_video);
    symbol(module_, "retro_set_audio_sample", set_audio);
    symbol(module_, "retro_set_audio_sample_batch", set_batch);
    symbol(module_, "retro_set_input_poll", set_poll);
    symbol(module_, "retro_set_input_state", set_state);
    symbol(module_, "retro_init", init_);
    symbol(module_, "retro_deinit", deinit_);
    symbol(module_, "retro_run", run_);
    symbol(module_, "retro_load_game", load_);
    symbol(module_, "retro_unload_game", unload_);
    symbol(module_, "retro_reset", reset);
    symbol(module_, "retro_serialize_size", serialize_size);
    symbol(module_, "retro_serialize", serialize_);
    symbol(module_, "retro_unserialize", unserialize_);
    symbol(module_, "retro_get_memory_data", memory_data_);
    symbol(module_, "retro_get_memory_size", memory_size_);
    symbol(module_, "retro_get_system_info", get_system_info);
    symbol(module_, "retro_get_system_av_info", get_system_av_info);
    symbol(module_, "retro_set_controller_port_device", set_port_device);
    EXPECT_EQ(api_version(), RETRO_API_VERSION);
    // In RetroArch's order: the environment first, then the other callbacks, then init.
    set_environment(environment);
    set_video(video);
    set_audio(audio_sample);
    set_batch(audio_batch);
    set_poll(input_poll);
    set_state(input_state);
    init_();
    // As RetroArch does before it loads a game: the environment again, without a log interface.
    log_interface_offered = false;
    // From now on a request for the log is refused, so the core reaches log_line only if it kept
    // the callback from the first round.
    set_environment(environment);
}

Frontend::~Frontend() {
    // The order matters: the game goes before the core is shut down, the module closes only after
    // its last function has run, and the pointer is cleared last because the core may still log
    // while shutting down.
    if (loaded_) unload_();
    deinit_();
    dlclose(module_);
    current = nullptr;
}

bool Frontend::load(const std::vector<uint8_t> &content) {
    if (loaded_) unload_();
    retro_game_info game = {"game.a52", content.data(), content.size(), nullptr};
    // The game borrows the content's memory for this call. The counters are cleared afterwards,
    // which drops any samples handed over while loading; log, messages and options carry over from
    // one load to the next.
    loaded_ = load_(&game);
    frames = 0;
    samples.clear();
    picture.clear();
    pictures.clear();
    return loaded_;
}

void Frontend::run(long count) {
    for (long i = 0; i < count; ++i) {
        run_();
        ++frames;
    }
}

std::vector<uint8_t> Frontend::serialize() {
    std::vector<uint8_t> state(serialize_size());
    // An empty vector means that the core refused to save.
    if (!serialize_(state.data(), state.size())) state.clear();
    return state;
}

bool Frontend::unserialize(const std::vector<uint8_t> &state) {
    return unserialize_(state.data(), state.size());
}

// Points into the core's own memory: the caller must not free it, must stay within ram_size, and
// must not use it after the Frontend is destroyed.
uint8_t *Frontend::ram() { return static_cast<uint8_t *>(memory_data_(RETRO_MEMORY_SYSTEM_RAM)); }
size_t Frontend::ram_size() { return memory_size_(RETRO_MEMORY_SYSTEM_RAM); }

} // namespace libretro_test
