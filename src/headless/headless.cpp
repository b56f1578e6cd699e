// Runs without a window: scripted keys become each frame's input, the sound goes to a WAV file, the
// last frame to a screenshot, and a summary line ends the run.
#include "headless/headless.h"

#include "headless/wav.h"
#include "host/host.h"

#include <algorithm>
#include <cerrno>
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
// Whether two names are one file: the same existing file, or the same place for one still to come.
bool same_file(const std::string &a, const std::string &b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec),
                   pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !pa.empty() && pa == pb;
}
} // namespace

std::string parse_headless(const std::vector<std::string> &args, HeadlessOptions &options) {
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        const bool takes_value = a == "--bios" || a == "--model" || a == "--frames" || a == "--screenshot" ||
                                 a == "--wav" || a == "--load-state" || a == "--save-state" ||
                                 a == "--layout" || a == "--press" || a == "--hold";
        if (takes_value && (i + 1 == args.size() || args[i + 1].empty())) return a + " needs a value";
        const std::string value = takes_value ? args[++i] : "";
        if (a == "--bios")
            options.bios = value;
        else if (a == "--model" || a == "--layout") {
            if (std::string why = machine_option(a, value, options.model, options.layout); !why.empty())
                return why;
        } else if (a == "--frames") {
            if (!parse_count(value, options.frames))
                return "--frames takes a whole number of frames from 1, not '" + value + "'";
        } else if (a == "--screenshot")
            options.screenshot = value;
        else if (a == "--wav")
            options.wav = value;
        else if (a == "--load-state")
            options.load_state = value;
        else if (a == "--save-state")
            options.save_state = value;
        else if (a == "--press" || a == "--hold") {
            ScriptedKey k;
            if (!parse_key(value, a == "--hold", k))
                return a + (a == "--press" ? " takes F:KEY" : " takes F1-F2:KEY") +
                       " with frames from 1 and a key name, not '" + value + "'";
            (a == "--press" ? options.presses : options.holds).push_back(k);
        } else if (a.starts_with("-"))
            return "unknown option " + a;
        else if (!options.cart.empty())
            return "one cartridge at a time: " + options.cart + ", then " + a;
        else
            options.cart = a;
    }
    if (options.cart.empty()) return "no cartridge given";
    // An output written over an input would destroy the user's dump, and two outputs or an output
    // and the log would destroy each other.
    const char *bios_file = bios_path(options.bios.c_str());
    const std::string bios = bios_file ? bios_file : "", log = "5200.log";
    struct Output {
        const char *option;
        const std::string &name;
        std::vector<const std::string *> others;
    };
    const Output outputs[] = {
        {"--screenshot", options.screenshot, {&bios, &options.cart, &options.load_state, &log}},
        {"--wav", options.wav, {&bios, &options.cart, &options.load_state, &log, &options.screenshot}},
        {"--save-state", options.save_state, {&bios, &options.cart, &log, &options.screenshot, &options.wav}},
    };
    for (const Output &out : outputs)
        for (const std::string *other : out.others)
            if (!out.name.empty() && !other->empty() && same_file(out.name, *other))
                return std::string(out.option) + " " + out.name + " would write over " + *other;
    return "";
}

namespace {
// The WAV file of this run, from its start to its end.
std::unique_ptr<WavFile> wav;
const char *wav_path;
bool wav_full_said;

bool wav_open(int) {
    if (wav) return true; // one file for the whole run
    wav = std::make_unique<WavFile>(wav_path, sound_sample_rate);
    if (!wav->created()) {
        std::fprintf(stderr, "wex5200: cannot create %s (%s)\n", printable(wav_path).c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// Every sample of emulated time, as the frames make them, up to the format's limit.
void wav_frame(const uint8_t *samples, int count) {
    if (wav->add(samples, static_cast<size_t>(count)) || wav_full_said) return;
    wav_full_said = true;
    std::fprintf(stderr,
                 "wex5200: %s has reached the WAV format's limit of 4 GiB; later sound is not written\n",
                 printable(wav_path).c_str());
}

void wav_close() {}

const SoundSink wav_sink = {wav_open, wav_frame, wav_close};

bool silent_open(int) { return true; }
void silent_frame(const uint8_t *, int) {}
void silent_close() {}
const SoundSink silent_sink = {silent_open, silent_frame, silent_close};

// The line for an output that was not written, and the run's status for it.
int not_written(const std::string &path) {
    std::fprintf(stderr, "wex5200: cannot write %s (%s)\n", printable(path).c_str(), std::strerror(errno));
    return 1;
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
    host.kind = HostKind::scripted;
    startup(false);
    auto machine = std::make_unique<Machine>();
    Machine &m = *machine;
    m.log.sink = log_to_file;
    load_or_exit(load_bios(m, options.bios.c_str()), bios_path(options.bios.c_str()));
    load_or_exit(load_cartridge_file(m, options.cart.c_str(), options.layout), options.cart.c_str());
    settings.throttle = 0;
    m.model = options.model;
    reset_machine(m);
    if (!options.load_state.empty())
        if (const char *why = load_state_file(m, options.load_state.c_str())) {
            std::fprintf(stderr, "wex5200: %s was not loaded: %s\n", printable(options.load_state).c_str(),
                         why);
            return 1;
        }

    wav_path = options.wav.c_str();
    host.sound_sink = options.wav.empty() ? &silent_sink : &wav_sink;
    settings.sound_on = 1;
    start_sound();

    auto start = std::chrono::steady_clock::now();
    long frames_presented = 0;
    host.halt_requested = false;
    release_keypad();
    // Frames are kept for going back only when the script holds the rewind key.
    rewind_start(std::any_of(options.holds.begin(), options.holds.end(),
                             [](const ScriptedKey &k) { return k.scancode == KEY_R; }));
    // The picture reaches the screen only when something reads it: a hot key about to be taken (a
    // screen dump) and the screenshot at the end.
    while (frames_presented < options.frames && !caught_signal()) {
        prepare_frame(options, frames_presented + 1);
        if (frames_presented && host_keypressed()) present_frame(m);
        do_keys(m);
        if (host.halt_requested) break;
        next_frame(m);
        if (!host.rewinding) stream_pokey(m); // the sound of a frame taken back is not played again
        ++frames_presented;
    }
    if (frames_presented) present_frame(m);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log_flush(m); // the count of a repeated line belongs before the host's lines
    kill5200sound();
    // A run cut short by a signal is not whole: it leaves no output.
    if (caught_signal()) {
        if (wav) wav->discard();
        end_on_signal(&m);
    }

    if (wav && wav->finish() != WriteResult::written) return not_written(options.wav);
    if (!options.save_state.empty() && save_state_file(m, options.save_state.c_str()) != WriteResult::written)
        return not_written(options.save_state);
    if (!options.screenshot.empty() && save_screen_dump(options.screenshot.c_str()) != 0)
        return not_written(options.screenshot);
    if (caught_signal()) end_on_signal(&m);
    const Cpu &c = m.cpu;
    std::printf("frames=%ld cycles=%lld seconds=%.3f fps=%.1f pc=%04X a=%02X x=%02X y=%02X s=%02X p=%02X\n",
                frames_presented, static_cast<long long>(c.totalticks), seconds,
                seconds > 0 ? frames_presented / seconds : 0.0, c.pc_reg, c.a_reg, c.x_reg, c.y_reg, c.s_reg,
                c.flag_reg);
    return 0;
}
