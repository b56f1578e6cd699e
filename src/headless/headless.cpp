// Runs without a window: scripted keys become each frame's input, the sound goes to a WAV file, the
// last frame to a screenshot, and a summary line ends the run.
#include "headless/headless.h"

#include "debug/expression.h"
#include "debug/trace.h"
#include "headless/wav.h"
#include "host/host.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <tuple>

namespace {

// A whole positive decimal number.
bool parse_count(const std::string &text, long &n) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::strtol(text.c_str(), nullptr, 10);
    return n >= 1;
}

// "F" or "F1-F2": one frame, a range, or either, as `form` asks.
enum class FrameForm { single, range, either };
bool parse_frames(const std::string &text, FrameForm form, FrameRange &out) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos ? form == FrameForm::range : form == FrameForm::single) return false;
    if (dash != std::string::npos)
        return parse_count(text.substr(0, dash), out.first) && parse_count(text.substr(dash + 1), out.last) &&
               out.last >= out.first;
    if (!parse_count(text, out.first)) return false;
    out.last = out.first;
    return true;
}

// "F:KEY" for a press, "F1-F2:KEY" for a hold.
bool parse_key(const std::string &text, bool range, ScriptedKey &out) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const KeyName *k = key_by_name(text.substr(colon + 1));
    if (!k) return false;
    FrameRange frames;
    if (!parse_frames(text.substr(0, colon), range ? FrameForm::range : FrameForm::single, frames))
        return false;
    out = {static_cast<int>(frames.first), static_cast<int>(frames.last), k->scancode, k->character};
    return true;
}

// "FILE", or "FILE@F" and "FILE@F1-F2" for the frames a trace or profile covers.
bool parse_recording(const std::string &text, std::string &file, FrameRange &frames) {
    const size_t at = text.rfind('@');
    const std::string after = at == std::string::npos ? "" : text.substr(at + 1);
    if (after.empty() || after.find_first_not_of("0123456789-") != std::string::npos) {
        file = text;
        frames = {};
        return true;
    }
    file = text.substr(0, at);
    return !file.empty() && parse_frames(after, FrameForm::either, frames);
}

// "FILE@START:LENGTH", the length in bytes from 1 to 65536: decimal, or hexadecimal after $ or 0x.
bool parse_dump(const std::string &text, MemoryDump &out) {
    const size_t at = text.rfind('@');
    const size_t colon = text.rfind(':');
    if (at == std::string::npos || at == 0 || colon == std::string::npos || colon < at) return false;
    std::string length = text.substr(colon + 1);
    int base = 10;
    for (const char *prefix : {"$", "0x", "0X"})
        if (length.starts_with(prefix)) {
            length.erase(0, std::strlen(prefix));
            base = 16;
        }
    const char *digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (length.empty() || length.size() > 6 || length.find_first_not_of(digits) != std::string::npos)
        return false;
    out = {text.substr(0, at), text.substr(at + 1, colon - at - 1),
           std::strtol(length.c_str(), nullptr, base)};
    return !out.start.empty() && out.length >= 1 && out.length <= 0x10000;
}

// Every file the run may write, by the option that names it; a name is empty when not given.
std::vector<std::pair<const char *, const std::string *>> outputs(const HeadlessOptions &options) {
    std::vector<std::pair<const char *, const std::string *>> out = {{"--screenshot", &options.screenshot},
                                                                     {"--wav", &options.wav},
                                                                     {"--save-state", &options.save_state},
                                                                     {"--trace", &options.trace},
                                                                     {"--profile", &options.profile}};
    for (const MemoryDump &d : options.dumps) out.push_back({"--dump", &d.file});
    return out;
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
                                 a == "--layout" || a == "--press" || a == "--hold" || a == "--symbols" ||
                                 a == "--until" || a == "--expect" || a == "--dump" || a == "--trace" ||
                                 a == "--profile";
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
        } else if (a == "--symbols")
            options.symbols = value;
        else if (a == "--until")
            options.until = value;
        else if (a == "--expect")
            options.expects.push_back(value);
        else if (a == "--dump") {
            MemoryDump d;
            if (!parse_dump(value, d))
                return "--dump takes FILE@START:LENGTH with a length of 1 to 65536 bytes, not '" + value +
                       "'";
            options.dumps.push_back(d);
        } else if (a == "--trace" || a == "--profile") {
            const bool trace = a == "--trace";
            if (!parse_recording(value, trace ? options.trace : options.profile,
                                 trace ? options.trace_frames : options.profile_frames))
                return a + " takes FILE, FILE@F or FILE@F1-F2 with frames from 1, not '" + value + "'";
        } else if (a.starts_with("-"))
            return "unknown option " + a;
        else if (!options.cart.empty())
            return "one cartridge at a time: " + options.cart + ", then " + a;
        else
            options.cart = a;
    }
    if (options.cart.empty()) return "no cartridge given";
    for (const auto &[option, frames, file] :
         {std::tuple{"--trace", options.trace_frames, options.trace},
          std::tuple{"--profile", options.profile_frames, options.profile}})
        if (!file.empty() && frames.first > options.frames)
            return std::string(option) + " " + file + " covers frames from " + std::to_string(frames.first) +
                   ", after the run's " + std::to_string(options.frames);
    // An output written over an input would destroy the user's dump, and two outputs or an output
    // and the log would destroy each other. Only the saved state may be the loaded one.
    const char *bios_file = bios_path(options.bios.c_str());
    const std::string bios = bios_file ? bios_file : "", log = "5200.log";
    const std::string *inputs[] = {&bios, &options.cart, &options.load_state, &log, &options.symbols};
    const auto files = outputs(options);
    // A device such as /dev/null takes any number of outputs.
    auto device = [](const std::string &name) {
        struct stat st;
        return name != "-" && stat(name.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const auto &[option, name] = files[i];
        if (name->empty() || device(*name)) continue;
        std::vector<const std::string *> others;
        for (const std::string *in : inputs)
            if (!(in == &options.load_state && name == &options.save_state)) others.push_back(in);
        for (size_t j = 0; j < i; ++j) others.push_back(files[j].second);
        for (const std::string *other : others)
            if (!other->empty() && same_file(*name, *other))
                return std::string(option) + " " + *name + " would write over " + *other;
    }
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
        if (caught_signal()) end_on_signal(nullptr); // while waiting for a pipe's reader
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

// The line for an output that was not written, and the run's status for it; a write cut short by a
// signal ends the run as the signal does.
int not_written(Machine &m, const std::string &path) {
    if (caught_signal()) end_on_signal(&m);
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

namespace {
// A developer's checks with the program's names, ready to run.
struct Checks {
    const Symbols *names = nullptr;
    std::optional<Condition> until;
    std::vector<Condition> expects;
    std::vector<uint16_t> dump_starts;
};

// The options' conditions and addresses, with the names; an error naming the argument, or empty.
std::string compile(const HeadlessOptions &options, Checks &checks) {
    auto wrong = [](const char *option, const std::string &text, const std::string &why) {
        return std::string(option) + " '" + text + "': " + why;
    };
    Condition c;
    if (!options.until.empty()) {
        if (std::string why = parse_condition(options.until, checks.names, NumberBase::decimal, c);
            !why.empty())
            return wrong("--until", options.until, why);
        checks.until = c;
    }
    for (const std::string &e : options.expects) {
        if (std::string why = parse_condition(e, checks.names, NumberBase::decimal, c); !why.empty())
            return wrong("--expect", e, why);
        checks.expects.push_back(c);
    }
    for (const MemoryDump &d : options.dumps) {
        uint16_t start = 0;
        if (std::string why = parse_address(d.start, checks.names, NumberBase::decimal, start); !why.empty())
            return wrong("--dump", d.file + "@" + d.start + ":" + std::to_string(d.length), why);
        checks.dump_starts.push_back(start);
    }
    return "";
}

// One frame instruction by instruction, for what looks at each: false when the --until condition
// holds before an instruction, which then does not run. `done` frames have ended before it.
bool step_frame(Machine &m, const Checks &checks, long done, FILE *trace, Profile *profile) {
    const uint64_t end = m.antic.frames + 1;
    while (m.antic.frames != end) {
        if (checks.until && holds(*checks.until, {m, static_cast<uint64_t>(done)})) return false;
        if (trace) std::fputs(trace_line(m, checks.names).c_str(), trace);
        if (profile) profile->before(m);
        step6502(m);
        if (profile) profile->after(m);
    }
    return true;
}

// The bytes as the monitor shows them: a chip register's mirror as the register.
std::vector<uint8_t> memory_bytes(const Machine &m, uint16_t start, long length) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (long i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = m.mem[chip_register(static_cast<uint16_t>(start + i))];
    return bytes;
}

// An output written whole into a file of its own, not yet in its place; null, with errno saying
// why, when it could not be.
std::unique_ptr<PendingFile> written(const std::string &path, const std::function<bool(FILE *)> &write) {
    auto file = std::make_unique<PendingFile>(path.c_str());
    if (!file->stream()) return nullptr;
    errno = 0;
    return file->finish(write(file->stream())) == WriteResult::written ? std::move(file) : nullptr;
}

std::function<bool(FILE *)> bytes_of(const void *bytes, size_t size) {
    return [bytes, size](FILE *f) { return std::fwrite(bytes, 1, size, f) == size; };
}

// An output given to the standard output, by "-" or by a name such as /dev/stdout; a device such as
// /dev/null, which may be the standard output too, does not count.
bool standard_output(const std::string &name) {
    struct stat out, st;
    return name == "-" || (!name.empty() && fstat(1, &out) == 0 && stat(name.c_str(), &st) == 0 &&
                           !S_ISCHR(st.st_mode) && st.st_dev == out.st_dev && st.st_ino == out.st_ino);
}
} // namespace

int run_headless(const HeadlessOptions &options) {
    // The names first: a condition that cannot be read is a command line that cannot be taken, and
    // nothing runs.
    Symbols symbols;
    Checks checks;
    if (!options.symbols.empty()) {
        if (const int status = load_symbols_file(options.symbols, symbols)) return status;
        checks.names = &symbols;
    }
    if (std::string why = compile(options, checks); !why.empty()) {
        std::fprintf(stderr, "wex5200: %s\n", printable(why).c_str());
        return usage_status;
    }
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
    // The trace is written as the run goes: it can be far larger than the memory.
    std::unique_ptr<PendingFile> trace;
    if (!options.trace.empty()) {
        trace = std::make_unique<PendingFile>(options.trace.c_str());
        if (!trace->stream()) return not_written(m, options.trace);
    }
    std::optional<Profile> profile;
    if (!options.profile.empty()) profile.emplace(checks.names);
    long profiled_first = 0, profiled_last = 0;

    wav_path = options.wav.c_str();
    host.sound_sink = options.wav.empty() ? &silent_sink : &wav_sink;
    settings.sound_on = 1;
    start_sound();

    auto start = std::chrono::steady_clock::now();
    long frames_presented = 0, until_frame = 0;
    host.halt_requested = false;
    release_keypad();
    // Frames are kept for going back only when the script holds the rewind key.
    rewind_start(std::any_of(options.holds.begin(), options.holds.end(),
                             [](const ScriptedKey &k) { return k.scancode == KEY_R; }));
    // The picture reaches the screen only when something reads it: a hot key about to be taken (a
    // screen dump) and the screenshot at the end.
    while (frames_presented < options.frames && !caught_signal()) {
        const long n = frames_presented + 1;
        prepare_frame(options, n);
        if (frames_presented && host_keypressed()) present_frame(m);
        do_keys(m);
        if (host.halt_requested) break;
        FILE *tracing = trace && options.trace_frames.holds(n) ? trace->stream() : nullptr;
        Profile *profiling = profile && options.profile_frames.holds(n) ? &*profile : nullptr;
        if (profiling) {
            if (!profiled_first) profiled_first = n;
            profiled_last = n;
        }
        if (host.rewinding || !(checks.until || tracing || profiling)) {
            next_frame(m);
        } else {
            if (!step_frame(m, checks, frames_presented, tracing, profiling)) {
                until_frame = n;
                break;
            }
            rewind_record(m);
        }
        if (!host.rewinding) stream_pokey(m); // the sound of a frame taken back is not played again
        ++frames_presented;
        if (checks.until && holds(*checks.until, {m, static_cast<uint64_t>(frames_presented)})) {
            until_frame = n;
            break;
        }
    }
    if (frames_presented) present_frame(m);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log_flush(m); // the count of a repeated line belongs before the host's lines
    kill5200sound();
    // The outputs are made whole first and put in their places together, so that a failure or a
    // signal before then leaves every earlier file as it was.
    std::vector<std::pair<const std::string *, std::unique_ptr<PendingFile>>> made;
    auto discard = [&] {
        if (wav) wav->discard();
        if (trace) trace->discard();
        made.clear();
    };
    // A run cut short by a signal is not whole: it leaves no output.
    if (caught_signal()) {
        discard();
        end_on_signal(&m);
    }
    auto fail = [&](const std::string &path) {
        const int error = errno;
        discard();
        errno = error;
        return not_written(m, path);
    };
    auto make = [&](const std::string &path, const std::function<bool(FILE *)> &write) {
        made.emplace_back(&path, written(path, write));
        return made.back().second != nullptr;
    };
    if (wav && wav->finish() != WriteResult::written) return fail(options.wav);
    if (trace && trace->finish(!std::ferror(trace->stream())) != WriteResult::written)
        return fail(options.trace);
    if (!options.save_state.empty() && !make(options.save_state, [&m](FILE *f) { return write_state(f, m); }))
        return fail(options.save_state);
    if (!options.screenshot.empty() && !make(options.screenshot, [&options](FILE *f) {
            return write_screen_dump(f, options.screenshot.c_str());
        }))
        return fail(options.screenshot);
    if (profile) {
        const std::string report =
            profile->report(profiled_first, profiled_first ? profiled_last - profiled_first + 1 : 0,
                            model_names[static_cast<int>(m.model)]);
        if (!make(options.profile, bytes_of(report.data(), report.size()))) return fail(options.profile);
    }
    for (size_t i = 0; i < options.dumps.size(); ++i) {
        const std::vector<uint8_t> bytes = memory_bytes(m, checks.dump_starts[i], options.dumps[i].length);
        if (!make(options.dumps[i].file, bytes_of(bytes.data(), bytes.size())))
            return fail(options.dumps[i].file);
    }
    const std::string *failed = nullptr;
    const bool placed = unless_signalled([&] {
        if (wav && wav->place() != WriteResult::written) failed = &options.wav;
        if (!failed && trace && trace->place() != WriteResult::written) failed = &options.trace;
        for (auto &[path, file] : made)
            if (!failed && file->place() != WriteResult::written) failed = path;
    });
    if (!placed || failed) return fail(failed ? *failed : options.wav);

    // An output sent to the standard output keeps it to itself.
    const auto given = outputs(options);
    const bool to_stdout =
        std::any_of(given.begin(), given.end(), [](const auto &o) { return standard_output(*o.second); });
    FILE *report = to_stdout ? stderr : stdout;
    int status = 0;
    const Cpu &c = m.cpu;
    if (until_frame) {
        const std::string where = symbols.describe(c.pc_reg, Symbols::code_reach);
        std::fprintf(report, "until '%s' held in frame %ld at line %d, cycle %lld, pc %04X%s%s\n",
                     printable(options.until).c_str(), until_frame, scan_line(m),
                     static_cast<long long>(c.totalticks), c.pc_reg, where.empty() ? "" : " ", where.c_str());
    } else if (checks.until) {
        std::fprintf(stderr, "wex5200: --until '%s' did not hold in %ld frames\n",
                     printable(options.until).c_str(), frames_presented);
        status = 1;
    }
    for (size_t i = 0; i < checks.expects.size(); ++i) {
        const Probe probe{m, static_cast<uint64_t>(frames_presented)};
        if (holds(checks.expects[i], probe)) continue;
        std::fprintf(stderr, "wex5200: --expect '%s' failed: %s\n", printable(options.expects[i]).c_str(),
                     printable(place_values(checks.expects[i], probe, checks.names)).c_str());
        status = 1;
    }
    std::fprintf(report,
                 "frames=%ld cycles=%lld seconds=%.3f fps=%.1f pc=%04X a=%02X x=%02X y=%02X s=%02X p=%02X\n",
                 frames_presented, static_cast<long long>(c.totalticks), seconds,
                 seconds > 0 ? frames_presented / seconds : 0.0, c.pc_reg, c.a_reg, c.x_reg, c.y_reg, c.s_reg,
                 c.flag_reg);
    return status;
}
