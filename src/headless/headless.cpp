// Runs without a window: scripted keys become each frame's input, the sound goes to a WAV file, the
// last frame to a screenshot, and a summary line ends the run.
#include "headless/headless.h"

#include "host/host.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// A whole positive decimal number.
bool parse_count(const std::string &text, long &n) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::strtol(text.c_str(), nullptr, 10);
    return n >= 1;
}

// "F:KEY" for a press, "F1-F2:KEY" for a hold.
bool parse_key(const std::string &text, bool range, ScriptedKey &out) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const KeyName *k = key_by_name(text.substr(colon + 1));
    if (!k) return false;
    std::string frames = text.substr(0, colon);
    long first, last;
    if (range) {
        size_t dash = frames.find('-');
        if (dash == std::string::npos || !parse_count(frames.substr(0, dash), first) ||
            !parse_count(frames.substr(dash + 1), last) || last < first)
            return false;
    } else {
        if (!parse_count(frames, first)) return false;
        last = first;
    }
    out = {static_cast<int>(first), static_cast<int>(last), k->scancode, k->character};
    return true;
}
} // namespace

bool parse_headless(const std::vector<std::string> &args, HeadlessOptions &options) {
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        bool has_value = i + 1 < args.size();
        if (a == "--bios" && has_value)
            options.bios = args[++i];
        else if (a == "--model" && has_value) {
            if (!parse_model(args[++i].c_str(), options.model)) return false;
        } else if (a == "--frames" && has_value) {
            if (!parse_count(args[++i], options.frames)) return false;
        } else if (a == "--screenshot" && has_value)
            options.screenshot = args[++i];
        else if (a == "--wav" && has_value)
            options.wav = args[++i];
        else if (a == "--load-state" && has_value)
            options.load_state = args[++i];
        else if (a == "--save-state" && has_value)
            options.save_state = args[++i];
        else if (a == "--layout" && has_value) {
            if (!parse_layout(args[++i].c_str(), options.layout)) return false;
        } else if ((a == "--press" || a == "--hold") && has_value) {
            ScriptedKey k;
            if (!parse_key(args[++i], a == "--hold", k)) return false;
            (a == "--press" ? options.presses : options.holds).push_back(k);
        } else if (a.starts_with("-") || !options.cart.empty())
            return false;
        else
            options.cart = a;
    }
    if (options.cart.empty() || options.bios.empty()) return false;
    // An output written over an input would destroy the user's dump.
    std::error_code ec;
    for (const std::string *out : {&options.screenshot, &options.wav, &options.save_state})
        for (const std::string *in : {&options.bios, &options.cart})
            if (!out->empty() && std::filesystem::equivalent(*out, *in, ec)) return false;
    return true;
}

namespace {
constexpr int sample_rate = sound_sample_rate;

FILE *wav_file;
const char *wav_path;
long wav_bytes;
bool wav_failed;

void put_le(uint8_t *p, uint32_t v, int n) {
    for (int i = 0; i < n; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool write_wav_header() {
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm',
                     't', ' ', 16,  0,   0, 0, 1, 0, 1,   0,   0,   0,   0,   0,
                     0,   0,   0,   0,   1, 0, 8, 0, 'd', 'a', 't', 'a'};
    put_le(h + 4, static_cast<uint32_t>(36 + wav_bytes), 4);
    put_le(h + 24, sample_rate, 4);
    put_le(h + 28, sample_rate, 4);
    put_le(h + 40, static_cast<uint32_t>(wav_bytes), 4);
    return std::fseek(wav_file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, wav_file) == sizeof h;
}

bool wav_open(int) {
    if (wav_file) return true; // one file for the whole run
    wav_file = std::fopen(wav_path, "wb");
    if (!wav_file) {
        std::fprintf(stderr, "wex5200: cannot create %s\n", wav_path);
        return false;
    }
    wav_bytes = 0;
    return write_wav_header();
}

// Every sample of emulated time, as the frames make them.
void wav_frame(const uint8_t *samples, int count) {
    if (std::fwrite(samples, 1, static_cast<size_t>(count), wav_file) != static_cast<size_t>(count))
        wav_failed = true;
    wav_bytes += count;
}

void wav_close() {}

// Writes the final lengths and closes the file; false when any write failed.
bool wav_finish() {
    bool ok = write_wav_header() && !wav_failed;
    ok = std::fclose(wav_file) == 0 && ok;
    wav_file = nullptr;
    return ok;
}

const SoundSink wav_sink = {wav_open, wav_frame, wav_close};

bool silent_open(int) { return true; }
void silent_frame(const uint8_t *, int) {}
void silent_close() {}
const SoundSink silent_sink = {silent_open, silent_frame, silent_close};

// The machine's whole state from a file; false, with the reason on the standard error stream, when
// the file cannot be read or the state is refused.
bool load_state_file(Machine &m, const char *path) {
    FILE *f = open_regular_file(path);
    std::vector<uint8_t> bytes(state_size() + 1);
    size_t got = 0;
    if (f) {
        got = std::fread(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const char *why = f ? load_state(m, bytes.data(), got) : "it cannot be opened";
    if (why) std::fprintf(stderr, "wex5200: %s was not loaded: %s\n", path, why);
    return !why;
}

bool save_state_file(const Machine &m, const char *path) {
    std::vector<uint8_t> bytes(state_size());
    save_state(m, bytes.data(), bytes.size());
    const bool saved = write_file_atomically(path, [&bytes](FILE *f, const char *) {
                           return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
                       }) == WriteResult::written;
    if (!saved) std::fprintf(stderr, "wex5200: cannot write %s\n", path);
    return saved;
}

// Before frame `n` (from 1): its pressed keys enter the queue, its held keys go down, others up.
void prepare_frame(const HeadlessOptions &script, long n) {
    for (const ScriptedKey &k : script.holds) key[k.scancode] = 0;
    for (const ScriptedKey &k : script.holds)
        if (k.first <= n && n <= k.last) key[k.scancode] = 1;
    for (const ScriptedKey &k : script.presses)
        if (k.first == n) host_push_key(k.scancode, k.character);
}
} // namespace

int run_headless(const HeadlessOptions &options) {
    host_kind = HostKind::scripted;
    startup(false);
    auto machine = std::make_unique<Machine>();
    Machine &m = *machine;
    m.log.sink = log_to_file;
    load_or_exit(load_bios_file(m, options.bios.c_str()), options.bios.c_str());
    load_or_exit(load_cartridge_file(m, options.cart.c_str(), options.layout), options.cart.c_str());
    framespeed = 0;
    m.model = options.model;
    reset_machine(m);
    if (!options.load_state.empty() && !load_state_file(m, options.load_state.c_str())) return 1;

    wav_path = options.wav.c_str();
    sound_sink = options.wav.empty() ? &silent_sink : &wav_sink;
    sound_on = 1;
    start_sound();

    auto start = std::chrono::steady_clock::now();
    long frames_presented = 0;
    halt_requested = false;
    release_keypad();
    // The picture reaches the screen only when something reads it: a hot key about to be taken (a
    // screen dump) and the screenshot at the end.
    while (frames_presented < options.frames) {
        prepare_frame(options, frames_presented + 1);
        if (frames_presented && host_keypressed()) present_frame(m);
        do_keys(m);
        if (halt_requested) break;
        run_frame(m);
        stream_pokey(m);
        ++frames_presented;
    }
    if (frames_presented) present_frame(m);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill5200sound();
    log_flush(m);

    if (wav_file && !wav_finish()) {
        std::fprintf(stderr, "wex5200: cannot write %s\n", wav_path);
        return 1;
    }
    if (!options.save_state.empty() && !save_state_file(m, options.save_state.c_str())) return 1;
    if (!options.screenshot.empty() && save_screen_dump(options.screenshot.c_str()) != 0) {
        std::fprintf(stderr, "wex5200: cannot write %s\n", options.screenshot.c_str());
        return 1;
    }
    const Cpu &c = m.cpu;
    std::printf("frames=%ld cycles=%lld seconds=%.3f fps=%.1f pc=%04X a=%02X x=%02X y=%02X s=%02X p=%02X\n",
                frames_presented, static_cast<long long>(c.totalticks), seconds,
                seconds > 0 ? frames_presented / seconds : 0.0, c.pc_reg, c.a_reg, c.x_reg, c.y_reg, c.s_reg,
                c.flag_reg);
    return 0;
}
