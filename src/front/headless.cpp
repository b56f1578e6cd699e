// The command line, and runs without a window: scripted keys, a WAV sink, a screenshot, a summary.
#include "front/front.h"
#include "front/internal.h"

#include "cpu/cpu.h"
#include "memory/memory.h"
#include "pokey/pokey.h"
#include "video/video.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {
// Turns command-line arguments into a window run or a scripted run without a window. front_main
// hands what follows --headless to parse_headless, and the resulting HeadlessOptions drive
// run_headless: it loads the BIOS and cartridge, picks a sound sink and starts run_console with
// frame_done as the frame hook. That hook feeds the scripted keys through prepare_frame and clears
// running after the last frame. The sink and the script live in file-level variables, so wav_path,
// sound_sink and script have to be set before run_console starts.
constexpr int usage_status = 64;

void usage() {
    std::fprintf(stderr,
                 "usage: wex5200 [CART]\n"
                 "       wex5200 --headless [--bios FILE] [--frames N] [--screenshot FILE] [--wav FILE]\n"
                 "               [--press F:KEY]... [--hold F1-F2:KEY]... CART\n"
                 "KEY is a key constant of the library without its KEY_ prefix (A, 1, F1, SPACE ...);\n"
                 "frames are numbered from 1; the screenshot and WAV files may not be the BIOS or CART.\n");
}

// A whole positive decimal number.
bool parse_count(const std::string &text, long &n) {
    // Nine digits at most keep the value, up to 999999999, within a 32-bit long and an int, so
    // strtol cannot overflow and the casts in parse_key lose nothing. Signs and spaces are refused
    // here; "0" passes and fails the last test.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::strtol(text.c_str(), nullptr, 10);
    return n >= 1;
}

// "F:KEY" for a press, "F1-F2:KEY" for a hold.
bool parse_key(const std::string &text, bool range, ScriptedKey &out) {
    // The first colon splits frames from key: "10-20:SPACE" as a hold gives first 10 and last 20,
    // "5:A" as a press gives 5 for both.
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
    // Reached when every part has parsed, so a refused text leaves `out` untouched.
    out = {static_cast<int>(first), static_cast<int>(last), k->scancode, k->character};
    return true;
}
} // namespace

bool parse_headless(const std::vector<std::string> &args, HeadlessOptions &options) {
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        // An option that ends the command line has no value, matches none of the branches that
        // take one, and is refused below as an argument starting with a dash.
        bool has_value = i + 1 < args.size();
        if (a == "--bios" && has_value)
            options.bios = args[++i];
        else if (a == "--frames" && has_value) {
            if (!parse_count(args[++i], options.frames)) return false;
        } else if (a == "--screenshot" && has_value)
            options.screenshot = args[++i];
        else if (a == "--wav" && has_value)
            options.wav = args[++i];
        else if ((a == "--press" || a == "--hold") && has_value) {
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
    // equivalent compares the files themselves, so a second spelling of the same path is caught
    // too. An output that does not exist yet yields false, and errors land in `ec` instead of
    // being thrown.
    for (const std::string *out : {&options.screenshot, &options.wav})
        for (const std::string *in : {&options.bios, &options.cart})
            if (!out->empty() && std::filesystem::equivalent(*out, *in, ec)) return false;
    return true;
}

namespace {
// The WAV sink takes a block whenever 2048 samples of emulated time have passed, at 1/60 s a frame.
constexpr int sample_rate = sound_sample_rate, block_samples = sound_block_samples, frames_per_second = 60;

FILE *wav_file;
const char *wav_path;
long wav_bytes;
bool wav_failed;
int emulated_time; // in 1/60 samples
uint8_t wav_block[block_samples];

// Low byte first whatever the host's byte order: 2048 (0x0800) in four bytes becomes 00 08 00 00.
void put_le(uint8_t *p, uint32_t v, int n) {
    for (int i = 0; i < n; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Written twice: by wav_open with zero data, to reserve the 44 bytes ahead of the samples, and by
// wav_finish with the real lengths. The first call leaves the file position just behind the
// header, where the samples go.
bool write_wav_header() {
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm',
                     't', ' ', 16,  0,   0, 0, 1, 0, 1,   0,   0,   0,   0,   0,
                     0,   0,   0,   0,   1, 0, 8, 0, 'd', 'a', 't', 'a'};
    // The RIFF length leaves out its own first 8 bytes: 44 - 8 = 36, plus the data. One block of
    // 2048 gives 2084.
    put_le(h + 4, static_cast<uint32_t>(36 + wav_bytes), 4);
    put_le(h + 24, sample_rate, 4);
    // Bytes per second equal samples per second, because a sample is one channel of 8 bits.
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
    emulated_time = 0;
    return write_wav_header();
}

uint8_t *wav_get_block() {
    // Counting in 1/60 samples keeps the sum in whole numbers. A block is due at 2048 * 60 =
    // 122880; at a rate of 44100, for example, the third call reaches 132300, returns the block
    // and carries 9420 over, so no time is lost.
    emulated_time += sample_rate;
    if (emulated_time < block_samples * frames_per_second) return nullptr;
    emulated_time -= block_samples * frames_per_second;
    return wav_block;
}

void wav_release_block() {
    // A sink's release returns nothing, so a failed write is remembered here and reported by
    // wav_finish.
    if (std::fwrite(wav_block, 1, block_samples, wav_file) != block_samples) wav_failed = true;
    wav_bytes += block_samples;
}

// Left empty because the file must stay open until wav_finish has put the final lengths into its
// header.
void wav_close() {}

// Writes the final lengths and closes the file; false when any write failed.
bool wav_finish() {
    bool ok = write_wav_header() && !wav_failed;
    // fclose stands first in the test so that the file is closed even after an earlier failure. It
    // can fail itself, when the last buffered samples are written out.
    ok = std::fclose(wav_file) == 0 && ok;
    wav_file = nullptr;
    return ok;
}

const SoundSink wav_sink = {wav_open, wav_get_block, wav_release_block, wav_close};

bool silent_open(int) { return true; }
// Null is what wav_get_block returns between blocks; here it is the constant answer, so this sink
// never offers a buffer to fill.
uint8_t *silent_get_block() { return nullptr; }
void silent_release_block() {}
void silent_close() {}
const SoundSink silent_sink = {silent_open, silent_get_block, silent_release_block, silent_close};

// Points at the argument of run_headless, which must stay alive and unchanged during the run.
const HeadlessOptions *script;
long frames_presented;

// Before frame `n` (from 1): its pressed keys enter the buffer, its held keys go down, others up.
void prepare_frame(long n) {
    // Releasing all held keys before pressing the current ones needs two loops. With holds 1-10:A
    // and 20-30:A, a single loop would press A for the first in frame 5 and release it again for
    // the second.
    for (const ScriptedKey &k : script->holds) key[k.scancode] = 0;
    for (const ScriptedKey &k : script->holds)
        if (k.first <= n && n <= k.last) key[k.scancode] = 1;
    for (const ScriptedKey &k : script->presses)
        if (k.first == n) host_push_key(k.scancode, k.character);
}

void frame_done() {
    frames_presented++;
    // With frames = 600, the call after frame 600 stops the run; the call after frame 599 prepares
    // frame 600.
    if (frames_presented >= script->frames)
        running = 0;
    else
        prepare_frame(frames_presented + 1);
}
} // namespace

int run_headless(const HeadlessOptions &options) {
    host_kind = HostKind::scripted;
    startup(false);
    initimage();
    load_or_exit(loadROM(options.bios.c_str()), options.bios.c_str());
    load_or_exit(loadCART(options.cart.c_str()), options.cart.c_str());
    apply_menu_settings();
    // Has to follow startup, which sets framespeed to 1.
    framespeed = 0;
    reset_machine();

    wav_path = options.wav.c_str();
    sound_sink = options.wav.empty() ? &silent_sink : &wav_sink;
    script = &options;
    frames_presented = 0;
    // frame_done prepares the frame after the one just finished, so the first one has to be
    // prepared here.
    prepare_frame(1);
    host_frame_hook = frame_done;

    // The clock starts after start-up and loading, so the fps figure covers the console's run
    // alone.
    auto start = std::chrono::steady_clock::now();
    run_console();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    host_frame_hook = nullptr;

    // wav_file is null when no WAV was opened, and then there is nothing to finish.
    if (wav_file && !wav_finish()) {
        std::fprintf(stderr, "wex5200: cannot write %s\n", wav_path);
        return 1;
    }
    if (!options.screenshot.empty() && save_screen_dump(options.screenshot.c_str()) != 0) {
        std::fprintf(stderr, "wex5200: cannot write %s\n", options.screenshot.c_str());
        return 1;
    }
    std::printf("frames=%ld cycles=%lld seconds=%.3f fps=%.1f pc=%04X a=%02X x=%02X y=%02X s=%02X p=%02X\n",
                frames_presented, static_cast<long long>(totalticks), seconds,
                seconds > 0 ? frames_presented / seconds : 0.0, pc_reg, a_reg, x_reg, y_reg, s_reg, flag_reg);
    return 0;
}

int front_main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return run_window(nullptr);
    if (args[0] == "--headless") {
        HeadlessOptions options;
        if (!parse_headless({args.begin() + 1, args.end()}, options)) {
            usage();
            return usage_status;
        }
        return run_headless(options);
    }
    if (args.size() > 1 || args[0].starts_with("-")) {
        usage();
        return usage_status;
    }
    return run_window(args[0].c_str());
}
