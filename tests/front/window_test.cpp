// The real program in a real window, under a private Xvfb display, driven with xdotool.
#include "host/host.h"
#include "support/programs.h"
#include "support/support.h"
#include "support/xdisplay.h"

#include <allegro.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace wex_test;
using namespace std::chrono_literals;

namespace {
using Clock = std::chrono::steady_clock;

// Polls `done` until it holds or `limit` has passed.
bool eventually(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s) {
    for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(50ms))
        if (done()) return true;
    return done();
}

bool have(const char *tool) {
    return run_command(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// Starts `argv` in `dir` with DISPLAY set, its output to files there, and the signal `ignored` (when
// not 0) ignored, as a script's background job or nohup would start it; returns its process id.
pid_t spawn(const std::vector<std::string> &argv, const std::filesystem::path &dir,
            const std::string &display, int ignored = 0) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("DISPLAY", display.c_str(), 1);
        if (ignored) signal(ignored, SIG_IGN);
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        setpgid(0, 0);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

struct Rgb {
    int r, g, b;
};

// A screenshot of the whole display.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const {
        const uint8_t *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return {p[0], p[1], p[2]};
    }
    // Pixels within the rectangle of about the colour `hex` (the palette has 6 bits a component).
    int count(uint32_t hex, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
        int n = 0;
        for (int y = y0; y < (y1 < 0 ? h : y1); y++)
            for (int x = x0; x < (x1 < 0 ? w : x1); x++) {
                Rgb c = at(x, y);
                n += std::abs(c.r - int(hex >> 16)) < 6 && std::abs(c.g - int(hex >> 8 & 0xFF)) < 6 &&
                     std::abs(c.b - int(hex & 0xFF)) < 6;
            }
        return n;
    }
};

constexpr uint32_t band_colour = 0xFFD84C, background_colour = 0xCD3ECF, key1_colour = 0xFFFF98;
constexpr uint32_t dialog_colour = 0x393939; // the menu's and the dialogs' dark grey

// At 2x the file selector reaches further left than the menu does.
bool selector_shown(const Picture &p) { return p.count(dialog_colour, 17, 100, 37, 400) > 20 * 280; }

std::string repeat(const std::string &text, size_t n) {
    std::string out;
    while (n--) out += text;
    return out;
}

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *tool : {"Xvfb", "xdotool", "import", "xdpyinfo"})
            if (!have(tool))
                GTEST_SKIP() << tool << " is missing: the window tests need Xvfb, xdotool, "
                             << "ImageMagick and x11-utils (tools/setup.sh installs them)";
        xvfb = std::make_unique<XDisplay>(screen_size());
        ASSERT_TRUE(xvfb->running()) << "no Xvfb display could be started";
        display = xvfb->name();
        write_file(dir / "5200.bin", front_test::test_bios());
        write_file(dir / "cart.bin", front_test::test_cartridge());
        std::ofstream(dir / "joy.ini") << "[joystick]\njoytype = 0\n";
    }

    void TearDown() override {
        if (program > 0) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
        }
    }

    // Starts the program and waits for its window.
    // On a heavily loaded machine the library now and then fails to reach a server that is up (the
    // program then says so and exits 1), so a start is tried up to three times.
    void start(std::vector<std::string> args = {}) {
        args.insert(args.begin(), WEX_PROGRAM);
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            program = spawn_program(args);
            shown = eventually([&] {
                        return x("xdotool search --class Allegro", &window_id) == 0 ||
                               waitpid(program, nullptr, WNOHANG) == program;
                    }) &&
                    x("xdotool search --class Allegro", &window_id) == 0;
        }
        ASSERT_TRUE(shown) << "no window appeared; stderr: " << read_text(dir / "stderr.txt");
        window_id = window_id.substr(0, window_id.find('\n'));
        // The pointer in the window, where the focus follows it with no window manager.
        x("xdotool mousemove 5 5");
        ASSERT_TRUE(log_has("5200 palette set.\n")) << read_text(dir / "5200.log");
        std::this_thread::sleep_for(300ms); // the menu is drawn just after the last start-up line
    }

    // Bounded, so that nothing outlives a broken test; signals go to the program itself, which
    // TearDown ends when the test did not.
    pid_t spawn_program(const std::vector<std::string> &args) {
        if (signalled) return spawn(args, dir.path(), display, ignored_signal);
        std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "120"};
        argv.insert(argv.end(), args.begin(), args.end());
        return spawn(argv, dir.path(), display);
    }

    int x(const std::string &command, std::string *out = nullptr) {
        return run_command("DISPLAY=" + display + " " + command + " 2>/dev/null", out);
    }
    // The pointer goes back into the window first: the focus follows it, and a mode switch may move it.
    void keys(const std::string &names) { x("xdotool mousemove 5 5 key --delay 80 " + names); }
    void type(const std::string &text) { x("xdotool mousemove 5 5 type --delay 60 '" + text + "'"); }

    bool log_has(const std::string &text, std::chrono::milliseconds limit = 10s) {
        return eventually([&] { return read_text(dir / "5200.log").find(text) != std::string::npos; }, limit);
    }
    int log_count(const std::string &text) {
        std::string log = read_text(dir / "5200.log");
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    }

    // Ctrl+Q until the program ends: a key sent while the menu is redrawn after a mode switch can be lost.
    int quit() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            keys("ctrl+q");
            if (int status = exit_status(2s); status != -1 || program == 0) return status;
        }
        return -1;
    }

    // The exit status, or -1 when the program has not ended within `limit`.
    int exit_status(std::chrono::milliseconds limit = 10s) {
        int status = 0;
        if (!eventually([&] { return waitpid(program, &status, WNOHANG) == program; }, limit)) return -1;
        program = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    Picture screenshot() {
        Picture p;
        std::filesystem::path file = dir / "root.ppm";
        if (x("import -window root -depth 8 '" + file.string() + "'") != 0) return p;
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int max;
        in >> magic >> p.w >> p.h >> max;
        in.get();
        p.rgb.resize(static_cast<size_t>(p.w) * p.h * 3);
        in.read(reinterpret_cast<char *>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
        if (magic != "P6" || max != 255 || !in) p = {};
        return p;
    }
    bool picture_shows(const std::function<bool(const Picture &)> &test,
                       std::chrono::milliseconds limit = 10s) {
        return eventually(
            [&] {
                Picture p = screenshot();
                return p.w > 0 && test(p);
            },
            limit);
    }

    std::string window_size() {
        std::string out;
        x("xwininfo -id " + window_id, &out);
        auto field = [&](const std::string &name) {
            size_t at = out.find(name);
            return at == std::string::npos ? std::string("?")
                                           : std::to_string(std::atoi(out.c_str() + at + name.size()));
        };
        return field("Width: ") + "x" + field("Height: ");
    }

    // Load ROM, then a cartridge typed into the file selector once it is up. The selector starts at
    // the last file chosen: `erase` characters of its name are taken back first.
    void load_cartridge(const std::string &name = "cart.bin", size_t erase = 0) {
        keys("ctrl+l");
        ASSERT_TRUE(picture_shows(selector_shown)) << "no file selector";
        std::this_thread::sleep_for(200ms);
        if (erase) keys("End " + repeat("BackSpace ", erase));
        type(name);
        keys("Return");
    }

    // Clicks at (x, y), held long enough for the library's mouse polling to see it.
    void click(int at_x, int at_y) {
        x("xdotool mousemove " + std::to_string(at_x) + " " + std::to_string(at_y) +
          " sleep 0.3 mousedown 1 sleep 0.2 mouseup 1 sleep 0.2 mousemove 5 5");
        std::this_thread::sleep_for(300ms);
    }

    // What a window manager sends when the user clicks the window's close button.
    void close_window() {
        std::ofstream(dir / "close.c") << R"(
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char **argv) {
    Display *d = XOpenDisplay(NULL);
    if (!d || argc < 2) return 1;
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = strtoul(argv[1], NULL, 0);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(d);
    return 0;
})";
        std::string out;
        ASSERT_EQ(run_command("cd '" + dir.path().string() + "' && cc close.c -o close -lX11 2>&1", &out), 0)
            << out;
        ASSERT_EQ(x("'" + (dir / "close").string() + "' " + window_id), 0);
    }

    // The display's size, larger for the window's larger scales.
    virtual std::string screen_size() const { return "800x600x24"; }

    TempDir dir;
    std::string display, window_id;
    std::unique_ptr<XDisplay> xvfb;
    pid_t program = 0;
    bool signalled = false; // the test sends the program signals
    int ignored_signal = 0; // ... and starts it with this one ignored
};

bool running_picture(const Picture &p) {
    return p.count(band_colour, 0, 0, 320, 240) > 320 * 40 &&
           p.count(background_colour, 0, 0, 320, 240) > 320 * 40;
}
} // namespace

TEST_F(Window, StartUpLogsItsLinesInOrderAndQuitExitsZero) {
    start();
    EXPECT_EQ(quit(), 0);
    std::string log = read_text(dir / "5200.log");
    const std::string expected[] = {"Wex's 5200 Emulator V0.51PIa\n\n",
                                    "Initialising Allegro",
                                    "install_allegro() returned 0\n",
                                    "install_sound() returned ",
                                    "set_gfx_mode() returned 0\n",
                                    "Bitmaps created OK.\n",
                                    "NTSC mode (60 Hz)\n",
                                    "5200 palette set.\n",
                                    "Joystick config loaded\n"};
    size_t at = 0;
    for (const std::string &line : expected) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "'" << line << "' missing or out of order in:\n" << log;
        at = found + line.size();
    }
    EXPECT_EQ(log.find("Resetting 6502"), std::string::npos);
}

TEST_F(Window, TheCloseButtonQuitsFromTheMenuAndFromARunningGame) {
    start();
    close_window();
    EXPECT_EQ(exit_status(), 0) << "from the menu";

    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    close_window();
    EXPECT_EQ(exit_status(), 0) << "from a running game";
    EXPECT_TRUE(log_has("Halt pressed!\n"));
}

// A cartridge or BIOS named on the command line that cannot be loaded ends the program with its
// status and a line that names it.
TEST_F(Window, ABadFileOnTheCommandLineKeepsItsExitStatus) {
    write_file(dir / "short.bin", std::vector<uint8_t>(1000, 0));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    };
    const Case cases[] = {
        {{"short.bin"}, 4, "wex5200: short.bin is not 4, 8, 16 or 32 KB long"},
        {{"none.bin"}, 2, "wex5200: none.bin cannot be opened"},
        {{"--bios", "short.bin", "cart.bin"}, 1, "wex5200: short.bin is not a 2048-byte BIOS image"},
        {{"--bios", "short.bin"}, 1, "wex5200: short.bin is not a 2048-byte BIOS image"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), WEX_PROGRAM);
        program = spawn_program(args);
        EXPECT_EQ(exit_status(20s), c.status);
        EXPECT_NE(read_text(dir / "stderr.txt").find(c.message), std::string::npos)
            << read_text(dir / "stderr.txt");
    }
}

// The window keeps its size between the menu and the game.
TEST_F(Window, EscInTheMenuKeepsTheWindowAndShowsTheMenuAgain) {
    start();
    EXPECT_EQ(window_size(), "640x480");
    keys("Escape");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(window_size(), "640x480");
    EXPECT_EQ(quit(), 0) << "the menu came back and took the shortcut";
}

// Cancel, a file that cannot be opened and one of the wrong size each bring the menu back, with an
// alert for the files; OK then resumes the game that was running.
TEST_F(Window, LoadRomCancelledOrRefusedKeepsTheGameRunning) {
    write_file(dir / "short.bin", std::vector<uint8_t>(1000, 0));
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    keys("1"); // the game's background shows the key
    ASSERT_TRUE(
        picture_shows([](const Picture &p) { return p.count(key1_colour, 0, 0, 320, 240) > 320 * 40; }));
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    std::this_thread::sleep_for(300ms);

    keys("ctrl+l");
    ASSERT_TRUE(picture_shows(selector_shown));
    keys("Escape");
    ASSERT_TRUE(picture_shows([](const Picture &p) { return !selector_shown(p); })) << "cancelled";

    const std::pair<std::string, const char *> refused[] = {
        {"short.bin", "Cartridge size not 4k, 8k, 16k or 32k !!!\n"},
        {"none.bin", "ERROR: Could not open cartridge - check if it's there!\n"}};
    std::string last = "cart.bin";
    for (auto [name, line] : refused) {
        SCOPED_TRACE(name);
        std::this_thread::sleep_for(300ms);
        load_cartridge(name, last.size());
        last = name;
        ASSERT_TRUE(log_has(line));
        std::this_thread::sleep_for(500ms);
        EXPECT_NE(exit_status(300ms), 0) << "still running";
        keys("Return"); // the alert's button
    }
    std::this_thread::sleep_for(500ms);
    keys("ctrl+o");
    ASSERT_TRUE(picture_shows([](const Picture &p) {
        return p.count(key1_colour, 0, 0, 320, 240) > 320 * 40;
    })) << "the same game, where it was";
    EXPECT_EQ(log_count("Resetting 6502..."), 1);
    keys("Escape");
    ASSERT_TRUE(eventually([&] { return log_count("Halt pressed!\n") == 2; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(quit(), 0);
}

TEST_F(Window, OkBeforeAnyCartridgeAsksForLoadRom) {
    start();
    keys("ctrl+o");
    std::this_thread::sleep_for(700ms);
    EXPECT_NE(exit_status(300ms), 0) << "still running";
    keys("ctrl+o"); // the alert's shortcut
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(log_count("Resetting 6502..."), 0);
}

TEST_F(Window, LoadRomRunsTheCartridgeDumpsHaltsAndResumes) {
    start();
    load_cartridge();
    ASSERT_TRUE(picture_shows(running_picture)) << "the test cartridge's picture";
    EXPECT_EQ(window_size(), "640x480");

    keys("F12");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "5200dump-0001.png"); }));
    std::this_thread::sleep_for(1500ms); // the message's second on the screen
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    EXPECT_EQ(log_count("Resetting 6502..."), 1);

    keys("ctrl+o");
    ASSERT_TRUE(picture_shows(running_picture));
    keys("F4");
    ASSERT_TRUE(eventually([&] { return log_count("Halt pressed!\n") == 2; }));
    EXPECT_EQ(log_count("Resetting 6502..."), 1) << "OK resumes the game without a reset";
    EXPECT_EQ(log_count("Initialising POKEY emulation...\n"), 2);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(quit(), 0);
}

TEST_F(Window, TheModelComesFromTheCommandLineAndAnotherFromTheMenuRestartsTheCartridge) {
    start({"--model", "console", "cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture)) << "the test cartridge's picture";
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    EXPECT_TRUE(log_has("Machine model: console\n"));
    std::this_thread::sleep_for(500ms);
    click(248, 344); // the Standard radio button at 2x
    keys("ctrl+o");
    ASSERT_TRUE(picture_shows(running_picture));
    keys("Escape");
    ASSERT_TRUE(eventually([&] { return log_count("Halt pressed!\n") == 2; }));
    EXPECT_TRUE(log_has("Machine model: standard\n"));
    EXPECT_EQ(log_count("Resetting 6502..."), 2) << "the cartridge starts again on the other model";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(quit(), 0);
    EXPECT_NE(read_text(dir / "wex5200.cfg").find("model = standard\n"), std::string::npos)
        << "the menu's model is kept";
}

TEST_F(Window, ScanlinesGiveTheDoubledPictureWithDarkRows) {
    std::ofstream(dir / "wex5200.cfg") << "[settings]\nscreenshot = pcx\n";
    start();
    click(394, 298); // the Scanlines radio button at 2x
    load_cartridge();
    ASSERT_TRUE(
        picture_shows([](const Picture &p) { return p.count(band_colour, 0, 0, 640, 480) > 640 * 40; }));
    EXPECT_EQ(window_size(), "640x480");
    Picture p = screenshot();
    int even = 0, odd = 0;
    for (int y = 0; y < 480; y += 2) {
        even += p.count(band_colour, 0, y, 640, y + 1);
        odd += p.count(band_colour, 0, y + 1, 640, y + 2);
    }
    EXPECT_GT(even, 640 * 30);
    EXPECT_EQ(odd, 0) << "the rows between the doubled ones stay dark";
    // The frame's rows from its first, as without scan lines: its first band row r is row 2r.
    keys("F12");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "5200dump-0001.pcx"); }));
    PALETTE pal;
    BITMAP *dump = load_pcx((dir / "5200dump-0001.pcx").c_str(), pal);
    ASSERT_NE(dump, nullptr);
    int first = 0;
    while (first < 240 && pal[getpixel(dump, 10, first)].r != (band_colour >> 16) / 4) ++first;
    destroy_bitmap(dump);
    ASSERT_LT(first, 240);
    EXPECT_EQ(p.count(band_colour, 0, 2 * first, 640, 2 * first + 1), 640) << "frame row " << first;
    EXPECT_EQ(p.count(band_colour, 0, 2 * first - 2, 640, 2 * first - 1), 0);
}

namespace {
bool shows_key1(const Picture &p) { return p.count(key1_colour, 0, 0, 320, 240) > 320 * 40; }
bool running_without_key1(const Picture &p) { return running_picture(p) && p.count(key1_colour) == 0; }

// The test cartridge with one byte of its filler changed: the same game to look at, another image.
std::vector<uint8_t> other_cartridge() {
    std::vector<uint8_t> cart = front_test::test_cartridge();
    cart[0x7000] ^= 1;
    return cart;
}

// Where F9 puts a cartridge's state in `slot`, as the program names it.
std::string slot_file(const std::vector<uint8_t> &cart, int slot) {
    auto m = std::make_unique<Machine>();
    front_test::start_test_machine(*m, cart);
    return slot_path(*m, slot);
}
} // namespace

// A state saved in a slot comes back in that game's slot after a restart, and with the image renamed;
// another game's slot is its own, and a state copied there from the first is refused while the game
// goes on.
TEST_F(Window, SlotsBelongToTheirGameAcrossRestarts) {
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    keys("bracketright bracketright 1"); // slot 2; the cartridge makes the key's code its background
    ASSERT_TRUE(picture_shows(shows_key1));
    keys("F9");
    const std::filesystem::path saved = dir / slot_file(front_test::test_cartridge(), 2);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(saved); }));
    EXPECT_TRUE(log_has("Saved " + slot_file(front_test::test_cartridge(), 2) + "\n"));
    std::this_thread::sleep_for(1500ms);
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(quit(), 0);

    std::filesystem::copy_file(dir / "cart.bin", dir / "renamed.a52");
    start({"renamed.a52"});
    ASSERT_TRUE(picture_shows(running_without_key1));
    keys("F10"); // slot 0: nothing there
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(picture_shows(running_without_key1));
    keys("bracketright bracketright F10");
    EXPECT_TRUE(picture_shows(shows_key1)) << "the renamed image's slot 2";
    std::this_thread::sleep_for(1500ms);
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(quit(), 0);

    write_file(dir / "other.bin", other_cartridge());
    const std::filesystem::path copied = dir / slot_file(other_cartridge(), 2);
    ASSERT_NE(copied, saved);
    std::filesystem::copy_file(saved, copied);
    start({"other.bin"});
    ASSERT_TRUE(picture_shows(running_without_key1));
    keys("bracketright bracketright F10");
    EXPECT_TRUE(log_has(slot_file(other_cartridge(), 2) + " was not loaded: saved with another cartridge\n"));
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(picture_shows(running_without_key1)) << "the game goes on as it was";
    keys("3");
    EXPECT_TRUE(picture_shows([](const Picture &p) {
        return p.count(background_colour, 0, 0, 320, 240) < 320 * 20; // the lines above the interrupt
    })) << "a key still reaches it";
    EXPECT_NE(exit_status(300ms), 0) << "still running";
}

// A 65,546-byte snapshot of the window before it had slots loads into the running game with F10 in
// slot 0: here one taken after the key 1, whose code the cartridge made its background.
TEST_F(Window, AnOldStateFileLoadsIntoTheRunningGame) {
    auto m = std::make_unique<Machine>();
    front_test::start_test_machine(*m, front_test::test_cartridge());
    for (int f = 0; f < 60; ++f) {
        m->input.controller[0].keypad = f >= 30 && f < 36 ? 1u << 1 : 0;
        run_frame(*m);
    }
    ASSERT_EQ(m->mem[0xC01A], 0x1F) << "COLBK";
    const Cpu &c = m->cpu;
    const uint8_t header[10] = {c.a_reg,
                                c.x_reg,
                                c.y_reg,
                                c.flag_reg,
                                c.s_reg,
                                0,
                                static_cast<uint8_t>(c.pc_reg),
                                static_cast<uint8_t>(c.pc_reg >> 8),
                                m->pokey.irqen,
                                m->pokey.irqst};
    std::vector<uint8_t> file(10 + 65536);
    std::memcpy(file.data(), header, 10);
    std::memcpy(file.data() + 10, m->mem.memory5200, 65536);
    write_file(dir / "state", file);
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_without_key1));
    keys("F10");
    EXPECT_TRUE(picture_shows(shows_key1));
    EXPECT_TRUE(log_has("Loaded the old snapshot state\n"));
}

// Tab held runs the game at least eight times the throttle's 60 frames a second, and says so on the
// picture and in the log; Shift+Tab turns it on and off. A loaded machine may slow one try.
TEST_F(Window, FastForwardRunsAtLeastEightTimesAsFast) {
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    const char figures[] = "Fast-forward: %ld frames in %lf s, %lf a second";
    auto last_rate = [&] {
        const std::string log = read_text(dir / "5200.log");
        const size_t at = log.rfind("Fast-forward: ");
        long frames = 0;
        double seconds = 0, rate = 0;
        if (at == std::string::npos || std::sscanf(log.c_str() + at, figures, &frames, &seconds, &rate) != 3)
            return 0.0;
        return rate;
    };
    double rate = 0;
    for (int attempt = 0; attempt < 3 && rate < 8 * 60; ++attempt) {
        x("xdotool mousemove 5 5 keydown Tab sleep 3 keyup Tab");
        ASSERT_TRUE(eventually([&] { return log_count("Fast-forward: ") == attempt + 1; }));
        rate = last_rate();
    }
    EXPECT_GE(rate, 8 * 60) << read_text(dir / "5200.log");
    keys("shift+Tab");
    EXPECT_TRUE(picture_shows([](const Picture &p) { return p.count(0xFFFFFF, 0, 0, 240, 40) > 100; }))
        << ">> Fast-forward over the picture";
    std::this_thread::sleep_for(1s);
    const int before = log_count("Fast-forward: ");
    keys("shift+Tab");
    EXPECT_TRUE(eventually([&] { return log_count("Fast-forward: ") == before + 1; }));
    EXPECT_GT(last_rate(), 2 * 60);
}

// R held takes the frames back: the picture before a key comes back, the same pixel for pixel below
// the line that says so; let go, the game goes on from there.
TEST_F(Window, RewindGoesBackToAPictureSeenBefore) {
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_without_key1));
    const Picture before = screenshot();
    auto same_below_the_line = [&](const Picture &p) {
        for (int y = 32; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const Rgb a = p.at(x, y), b = before.at(x, y);
                if (a.r != b.r || a.g != b.g || a.b != b.b) return false;
            }
        return true;
    };
    keys("1");
    ASSERT_TRUE(picture_shows(shows_key1));
    std::this_thread::sleep_for(500ms);
    x("xdotool mousemove 5 5 keydown r");
    EXPECT_TRUE(picture_shows([&](const Picture &p) { return p.w == before.w && same_below_the_line(p); }))
        << "the frames before the key";
    EXPECT_TRUE(picture_shows([](const Picture &p) { return p.count(0xFFFFFF, 0, 0, 160, 30) > 50; }))
        << "<< Rewind over the picture";
    x("xdotool keyup r");
    keys("1");
    EXPECT_TRUE(picture_shows(shows_key1)) << "running again";
}

// The window that loses the keyboard (here to the pointer's leaving it, with no window manager) pauses
// the game until it has the keyboard again; the setting turns that off.
TEST_F(Window, LosingTheKeyboardPausesTheGame) {
    auto paused = [](const Picture &p) { return p.count(0xFFFFFF, 256, 200, 384, 216) > 100; };
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    x("xdotool mousemove 700 550");
    EXPECT_TRUE(picture_shows(paused)) << "*PAUSED*";
    x("xdotool mousemove 5 5");
    EXPECT_TRUE(picture_shows([&](const Picture &p) { return running_picture(p) && !paused(p); }));
    keys("1");
    EXPECT_TRUE(picture_shows(shows_key1)) << "running";
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(quit(), 0);
    EXPECT_NE(read_text(dir / "wex5200.cfg").find("pause_on_focus_loss = yes\n"), std::string::npos);

    std::ofstream(dir / "wex5200.cfg") << "[settings]\npause_on_focus_loss = no\n";
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    x("xdotool mousemove 700 550");
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(paused(screenshot()));
}

// Esc in the menu goes back to the game, as OK does.
TEST_F(Window, EscInTheMenuResumesTheGame) {
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    std::this_thread::sleep_for(500ms);
    keys("Escape");
    EXPECT_TRUE(eventually([&] { return log_count("Initialising POKEY emulation...\n") == 2; }));
    EXPECT_TRUE(picture_shows(running_picture));
    EXPECT_EQ(log_count("Resetting 6502..."), 1);
}

// The window's title names the game and the machine it runs on.
TEST_F(Window, TheTitleNamesTheGameAndTheModel) {
    auto title = [&] {
        std::string out;
        x("xdotool getwindowname " + window_id, &out);
        return out.substr(0, out.find('\n'));
    };
    start();
    EXPECT_EQ(title(), "wex5200");
    EXPECT_EQ(quit(), 0);
    start({"--model", "console", "cart.bin"});
    EXPECT_TRUE(eventually([&] { return title() == "cart.bin (console) - wex5200"; })) << title();
}

// Without a joystick the menu says so and its Joystick cannot be chosen; F8 goes round the other two,
// and the menu keeps what F8 chose.
TEST_F(Window, WithoutAJoystickF8AndTheMenuAgreeOnTheOtherTwo) {
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    keys("F8");
    std::this_thread::sleep_for(1500ms); // "Controller is now Mouse." for a second
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(screenshot().count(0xFFFFFF, 48, 140, 224, 156), 100) << "No joystick";
    click(244, 140); // the Joystick radio button at 2x
    EXPECT_EQ(quit(), 0);
    EXPECT_NE(read_text(dir / "wex5200.cfg").find("controller = mouse\n"), std::string::npos)
        << read_text(dir / "wex5200.cfg");
}

// Wherever the program is, the X display going away ends it within a second with status 1 and a line
// that says so, not a crash, a hang or a core dump; the settings changed since the menu are kept.
TEST_F(Window, TheDisplayLostEndsTheProgramWithStatusOne) {
    struct Case {
        const char *place;
        std::function<void()> reach;
    };
    auto running = [&] {
        start({"cart.bin"});
        ASSERT_TRUE(picture_shows(running_picture));
    };
    const Case cases[] = {
        {"menu", [&] { start(); }},
        {"running game",
         [&] {
             running();
             keys("F8"); // the mouse, kept only when the program ends
             std::this_thread::sleep_for(1500ms);
         }},
        {"paused game",
         [&] {
             running();
             keys("p");
             std::this_thread::sleep_for(700ms);
         }},
        {"alert",
         [&] {
             start();
             keys("ctrl+o"); // OK before any cartridge
             std::this_thread::sleep_for(700ms);
         }},
        {"file selector",
         [&] {
             start();
             keys("ctrl+l");
             ASSERT_TRUE(picture_shows(selector_shown));
         }},
        {"monitor",
         [&] {
             start();
             click(56, 216); // Debug mode at 2x, then Load ROM
             load_cartridge();
             ASSERT_TRUE(log_has("Resetting 6502...\n"));
             std::this_thread::sleep_for(700ms);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.place);
        if (!xvfb->running()) {
            xvfb = std::make_unique<XDisplay>(screen_size());
            ASSERT_TRUE(xvfb->running());
            display = xvfb->name();
        }
        std::filesystem::remove(dir / "5200.log");
        std::filesystem::remove(dir / "wex5200.cfg");
        c.reach();
        if (HasFatalFailure()) return;
        xvfb->stop();
        EXPECT_EQ(exit_status(1s), 1) << "within a second, by exit, not by a signal";
        if (program) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
            program = 0;
        }
        EXPECT_NE(read_text(dir / "stderr.txt").find("wex5200: the X display " + display + " was lost"),
                  std::string::npos)
            << read_text(dir / "stderr.txt");
        EXPECT_TRUE(read_text(dir / "5200.log").ends_with("The X display was lost: exit status 1.\n"))
            << read_text(dir / "5200.log");
        const std::string cfg = read_text(dir / "wex5200.cfg");
        EXPECT_NE(cfg.find("[settings]"), std::string::npos) << "the settings are kept";
        if (std::string(c.place) == "running game") {
            EXPECT_NE(cfg.find("controller = mouse\n"), std::string::npos) << cfg;
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "core"));
    }
}

// The menu, an alert and the file selector rest between their polls: the program's own thread takes
// at most 2% of a core while they wait.
TEST_F(Window, TheMenuAlertsAndFileSelectorRestWhileTheyWait) {
    start();
    // The program under its timeout; its own first thread is the one that runs the dialogs.
    const std::string children =
        read_text("/proc/" + std::to_string(program) + "/task/" + std::to_string(program) + "/children");
    const pid_t pid = std::atoi(children.c_str());
    ASSERT_GT(pid, 0);
    auto cpu_ticks = [&] {
        const std::string stat =
            read_text("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int n = 3; fields >> field; ++n) {
            if (n == 14) utime = std::atol(field.c_str());
            if (n == 15) stime = std::atol(field.c_str());
        }
        return utime + stime;
    };
    const long hz = sysconf(_SC_CLK_TCK);
    auto share = [&] {
        const long before = cpu_ticks();
        const auto start = Clock::now();
        std::this_thread::sleep_for(3s);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return (cpu_ticks() - before) / (hz * seconds);
    };
    EXPECT_LE(share(), 0.02) << "the menu";
    keys("ctrl+o"); // the alert for OK before any cartridge
    std::this_thread::sleep_for(500ms);
    EXPECT_LE(share(), 0.02) << "an alert";
    keys("Return");
    std::this_thread::sleep_for(500ms);
    keys("ctrl+l");
    ASSERT_TRUE(picture_shows(selector_shown));
    EXPECT_LE(share(), 0.02) << "the file selector";
    keys("Escape");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(quit(), 0);
}

// No joystick here: the first start asks nothing, and joy.ini records that none was found, so that
// the next start loads it.
TEST_F(Window, WithoutJoyIniAndNoJoystickNothingIsAsked) {
    std::filesystem::remove(dir / "joy.ini");
    start();
    EXPECT_EQ(quit(), 0) << "the menu comes at once, with no alert before it";
    const std::string joy = read_text(dir / "joy.ini");
    EXPECT_NE(joy.find("No joystick was found."), std::string::npos) << joy;
    EXPECT_NE(joy.find("[joystick]"), std::string::npos) << joy;
    EXPECT_NE(read_text(dir / "5200.log").find("No joystick found.\n"), std::string::npos);

    start();
    EXPECT_EQ(quit(), 0);
    EXPECT_TRUE(log_has("Joystick config loaded\n", 1s));
    EXPECT_EQ(read_text(dir / "joy.ini"), joy);
}

// The sound system's complaints about a missing sound card give way to one line.
TEST_F(Window, WithoutASoundCardOneLineSaysTheProgramRunsSilent) {
    start();
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(read_text(dir / "stderr.txt"), "wex5200: no sound card found: running silent.\n");
}

// P pauses and takes the keys typed meanwhile; a second P resumes for good.
TEST_F(Window, PauseAndASecondPResumes) {
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    keys("p");
    ASSERT_TRUE(picture_shows([](const Picture &p) { return p.count(0xFFFFFF, 256, 200, 384, 216) > 100; }))
        << "*PAUSED*";
    keys("1");
    keys("p");
    ASSERT_TRUE(picture_shows([](const Picture &p) { return p.count(0xFFFFFF, 256, 200, 384, 216) == 0; }));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(screenshot().count(key1_colour), 0) << "the key typed during the pause is the pause's";
    keys("1");
    EXPECT_TRUE(picture_shows([](const Picture &p) {
        return p.count(key1_colour, 0, 0, 320, 240) > 320 * 40;
    })) << "running, not paused again";
}

// F7's view lies over the picture's bottom left corner, inside the window.
TEST_F(Window, TheSoundViewIsDrawnInTheWindow) {
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    EXPECT_EQ(screenshot().count(0x000000, 0, 352, 512, 480), 0);
    keys("F7");
    EXPECT_TRUE(picture_shows([](const Picture &p) {
        return p.count(0x000000, 0, 352, 512, 480) > 512 * 100 && p.count(0xFFFFFF, 0, 352, 512, 480) > 500;
    })) << "a black box with the samples as white dots";
}

// Alt+Enter fills the display, the picture at the largest whole multiple that fits, centred; a
// second Alt+Enter brings the window back.
TEST_F(Window, AltEnterSwitchesToFullscreenAndBack) {
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    keys("alt+Return");
    EXPECT_TRUE(picture_shows([](const Picture &p) {
        return p.count(band_colour, 0, 0, 80, 600) == 0 &&
               p.count(band_colour, 80, 60, 720, 540) > 640 * 100 &&
               p.count(background_colour, 80, 60, 720, 540) > 640 * 80;
    })) << "2x on 800 x 600, centred";
    keys("alt+Return");
    EXPECT_TRUE(eventually([&] { return window_size() == "640x480"; })) << window_size();
    EXPECT_TRUE(
        picture_shows([](const Picture &p) { return p.count(band_colour, 0, 0, 80, 480) > 80 * 100; }));
    std::this_thread::sleep_for(300ms);
    keys("Escape");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(quit(), 0);
    EXPECT_NE(read_text(dir / "wex5200.cfg").find("fullscreen = no"), std::string::npos);
}

// The menu's choices and the view are kept in wex5200.cfg, with the user's own lines, and read at
// the next start; an entry that cannot be used is reported and left at its default.
TEST_F(Window, SettingsSurviveARestart) {
    std::ofstream(dir / "wex5200.cfg") << "# my own note\n[settings]\nscale = 9\n";
    start();
    EXPECT_NE(
        read_text(dir / "stderr.txt").find("wex5200.cfg: [settings] scale = 9 cannot be used; keeping 2"),
        std::string::npos)
        << read_text(dir / "stderr.txt");
    EXPECT_EQ(window_size(), "640x480");
    click(312, 216); // Sound Off at 2x
    click(248, 316); // 30 fps
    keys("alt+3");
    ASSERT_TRUE(eventually([&] { return window_size() == "960x720"; })) << window_size();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(quit(), 0);
    const std::string saved = read_text(dir / "wex5200.cfg");
    for (const char *line :
         {"# my own note\n", "sound = off\n", "throttle = 30\n", "scale = 3\n", "volume = 48\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;

    start();
    EXPECT_EQ(window_size(), "960x720");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(read_text(dir / "wex5200.cfg"), saved);
}

// The keyboard controller's keys are remapped in the settings file.
TEST_F(Window, RemappedKeypadKeysReachTheGame) {
    std::ofstream(dir / "wex5200.cfg") << "[controller1]\n1 = Q\n";
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    keys("1");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(screenshot().count(key1_colour), 0) << "1 is no longer the keypad's 1";
    keys("q");
    EXPECT_TRUE(
        picture_shows([](const Picture &p) { return p.count(key1_colour, 0, 0, 320, 240) > 320 * 40; }));
}

// A display large enough for the window's 4x.
class LargeWindow : public Window {
  protected:
    std::string screen_size() const override { return "1344x1008x24"; }
};

// At each scale the window is that many times 320 x 240 and each pixel of the picture is the frame's
// pixel under it, while screen dumps stay the frame itself.
TEST_F(LargeWindow, EachScaleSizesTheWindowAndScalesThePicture) {
    std::ofstream(dir / "wex5200.cfg") << "[settings]\nscale = 1\nscreenshot = pcx\n";
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    for (int scale = 1; scale <= 4; ++scale) {
        SCOPED_TRACE(std::to_string(scale) + "x");
        if (scale > 1) keys("alt+" + std::to_string(scale));
        const std::string size = std::to_string(320 * scale) + "x" + std::to_string(240 * scale);
        ASSERT_TRUE(eventually([&] { return window_size() == size; })) << window_size();
        std::filesystem::remove(dir / "5200dump-0001.pcx");
        keys("F12");
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "5200dump-0001.pcx"); }));
        std::this_thread::sleep_for(1500ms); // the message's second on the screen
        PALETTE pal;
        BITMAP *dump = load_pcx((dir / "5200dump-0001.pcx").c_str(), pal);
        ASSERT_NE(dump, nullptr);
        EXPECT_EQ(dump->w, 320);
        EXPECT_EQ(dump->h, 240);
        int wrong = 0;
        ASSERT_TRUE(picture_shows([&](const Picture &p) {
            wrong = 0;
            for (int y = 0; y < 240 * scale; ++y)
                for (int x = 0; x < 320 * scale; ++x) {
                    const RGB &c = pal[getpixel(dump, x / scale, y / scale)];
                    const Rgb seen = p.at(x, y);
                    wrong += std::abs(seen.r - c.r * 4) > 6 || std::abs(seen.g - c.g * 4) > 6 ||
                             std::abs(seen.b - c.b * 4) > 6;
                }
            return wrong == 0;
        })) << wrong
            << " pixels differ from the frame scaled";
        destroy_bitmap(dump);
    }
    keys("Escape");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(quit(), 0);
    EXPECT_NE(read_text(dir / "wex5200.cfg").find("scale = 4"), std::string::npos);
}

namespace {
// A sound server of the test's own whose output is a null sink played in real time, reached through
// the ALSA plugin the library's ALSA driver goes through; stopped when the object goes.
class SoundServer {
  public:
    explicit SoundServer(const std::filesystem::path &dir) : socket_((dir / "pulse.socket").string()) {
        std::filesystem::create_directories(dir / "pulse-home");
        pid_ = fork();
        if (pid_ == 0) {
            setenv("HOME", (dir / "pulse-home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir / "pulse-home").c_str(), 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            setpgid(0, 0);
            const std::string native = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--use-pid-file=no", "--load=module-null-sink", ("--load=" + native).c_str(),
                   static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~SoundServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;
    bool ready() const {
        return eventually([&] { return std::filesystem::exists(socket_); });
    }
    std::string address() const { return "unix:" + socket_; }

  private:
    std::string socket_;
    pid_t pid_ = 0;
};
} // namespace

// With a sound output that plays in real time, the default block at the "60 fps" throttle keeps up
// and keeps little between a sample's making and its playing; the run's figures are logged. A loaded
// machine can starve the output itself for a moment, so a run with an underrun is tried again.
TEST_F(Window, TheSoundStreamKeepsUpAt60FpsWithLittleDelay) {
    if (!have("pulseaudio") ||
        !std::filesystem::exists("/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so"))
        GTEST_SKIP()
            << "the sound test needs pulseaudio and libasound2-plugins (tools/setup.sh installs them)";
    SoundServer server(dir.path());
    ASSERT_TRUE(server.ready()) << "no sound server";
    setenv("PULSE_SERVER", server.address().c_str(), 1);
    const char figures[] =
        "Audio stream: blocks of 512 samples, %d underruns, %d to %d ms queued, %d on average.";
    std::vector<std::string> runs;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::filesystem::remove(dir / "5200.log");
        start({"cart.bin"});
        EXPECT_EQ(read_text(dir / "stderr.txt"), "") << "a sound card, and nothing to say";
        ASSERT_TRUE(picture_shows(running_picture));
        std::this_thread::sleep_for(6s);
        keys("Escape");
        ASSERT_TRUE(log_has("Audio stream stopped and destroyed.\n"));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(quit(), 0);
        const std::string log = read_text(dir / "5200.log");
        const size_t at = log.find("Audio stream: ");
        int underruns, least, most, average;
        ASSERT_TRUE(at != std::string::npos &&
                    std::sscanf(log.c_str() + at, figures, &underruns, &least, &most, &average) == 4)
            << log;
        runs.push_back(log.substr(at, log.find('\n', at) - at));
        EXPECT_LE(most, 150) << "ms between making and playing";
        EXPECT_EQ(underruns == 0, log.find("Audio stream underrun") == std::string::npos)
            << "an underrun is logged";
        if (underruns == 0) return;
    }
    ADD_FAILURE() << "an underrun in each run:\n" << runs[0] << "\n" << runs[1] << "\n" << runs[2];
}

// A visit to the menu leaves the keypad working: in the demo a digit changes the KEY readout of the
// status line; after Esc and OK (Ctrl+O) another digit changes it again.
TEST_F(Window, TheKeypadStillReachesTheGameAfterAVisitToTheMenu) {
    write_file(dir / "5200.bin", built_rom("5200.bin"));
    write_file(dir / "demo.a52", built_rom("demo.a52"));
    // The status line is mode 2 on rows 145-152, "STICK X" from column 0; the key's legend is its
    // 23rd character. The window shows each frame pixel at (2x, 2y).
    auto status_shown = [](const Picture &p) {
        int lit = 0;
        for (int y = 145; y < 153; ++y)
            for (int x = 0; x < 40; ++x) lit += p.at(2 * x, 2 * y).r > 200;
        return lit > 40;
    };
    auto legend = [](const Picture &p) {
        std::vector<uint8_t> cell;
        for (int y = 145; y < 153; ++y)
            for (int x = 176; x < 184; ++x) cell.push_back(static_cast<uint8_t>(p.at(2 * x, 2 * y).r));
        return cell;
    };
    start({"demo.a52"});
    ASSERT_TRUE(picture_shows(status_shown)) << "the demo after the BIOS's title";
    const std::vector<uint8_t> none = legend(screenshot());
    std::vector<uint8_t> first;
    keys("5");
    ASSERT_TRUE(picture_shows([&](const Picture &p) {
        first = legend(p);
        return status_shown(p) && first != none;
    })) << "5 shows in the readout";

    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    std::this_thread::sleep_for(500ms);
    keys("ctrl+o");
    ASSERT_TRUE(picture_shows([&](const Picture &p) { return status_shown(p) && legend(p) == first; }))
        << "the game resumed as it was";
    keys("7");
    EXPECT_TRUE(picture_shows([&](const Picture &p) {
        const std::vector<uint8_t> now = legend(p);
        return status_shown(p) && now != first && now != none;
    })) << "7 shows in the readout after the menu";
    EXPECT_EQ(log_count("Resetting 6502..."), 1);
    keys("Escape");
    ASSERT_TRUE(eventually([&] { return log_count("Halt pressed!\n") == 2; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(quit(), 0);
}

// The first start writes joy.ini even without a joystick; when it cannot, it says so and the menu
// follows, and so does Calibrate.
TEST_F(Window, AJoyIniThatCannotBeWrittenIsSaidAndTheMenuFollows) {
    std::filesystem::remove(dir / "joy.ini");
    std::filesystem::create_directories(dir / "joy.ini" / "inside"); // read as nothing, replaced by nothing
    start();
    EXPECT_TRUE(log_has("Cannot write joy.ini (Is a directory)\n")) << read_text(dir / "5200.log");
    std::this_thread::sleep_for(1300ms); // the message's second on the screen
    keys("ctrl+c");
    ASSERT_TRUE(log_has("Joystick error - not installed\n"));
    std::this_thread::sleep_for(500ms);
    keys("Return"); // the alert saying no joystick was found
    EXPECT_TRUE(eventually([&] { return log_count("Cannot write joy.ini (Is a directory)\n") == 2; }))
        << read_text(dir / "5200.log");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "joy.ini" / "inside"));
    std::this_thread::sleep_for(1300ms);
    EXPECT_EQ(quit(), 0) << "the menu follows";
}

// Wherever the program waits, a signal ends it within a second with 128 + the signal's number: the
// log's last line says why, no temporary file is left and the files that were there are untouched.
TEST_F(Window, ASignalEndsTheProgramWhereverItWaits) {
    signalled = true;
    struct Case {
        const char *place;
        int signal;
        std::function<void()> reach;
    };
    auto running = [&](std::vector<std::string> args) {
        start(args);
        ASSERT_TRUE(picture_shows(running_picture));
    };
    const Case cases[] = {
        {"menu", SIGTERM, [&] { start(); }},
        {"running game", SIGINT, [&] { running({"cart.bin"}); }},
        {"paused game", SIGHUP,
         [&] {
             running({"cart.bin"});
             keys("p");
             std::this_thread::sleep_for(700ms);
         }},
        {"message of the screen dump", SIGTERM,
         [&] {
             running({"cart.bin"});
             std::filesystem::remove(dir / "5200dump-0001.png");
             keys("F12");
             ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "5200dump-0001.png"); }));
         }},
        {"alert", SIGINT,
         [&] {
             start();
             keys("ctrl+o"); // OK before any cartridge
             std::this_thread::sleep_for(700ms);
         }},
        {"file selector", SIGHUP,
         [&] {
             start();
             keys("ctrl+l");
             ASSERT_TRUE(picture_shows(selector_shown));
             std::this_thread::sleep_for(300ms);
         }},
        {"monitor", SIGTERM,
         [&] {
             start();
             click(56, 216); // Debug mode at 2x, then Load ROM
             load_cartridge();
             ASSERT_TRUE(log_has("Resetting 6502...\n"));
             std::this_thread::sleep_for(700ms);
         }},
        {"calibration at start-up", SIGINT,
         [&] {
             std::filesystem::remove(dir / "joy.ini");
             start();
             std::this_thread::sleep_for(300ms);
         }},
        {"headless run", SIGHUP,
         [&] {
             program = spawn({WEX_PROGRAM, "--headless", "--frames", "100000000", "--wav", "tone.wav",
                              "--screenshot", "shot.pcx", "cart.bin"},
                             dir.path(), display);
             ASSERT_TRUE(log_has("Audio stream created and started.\n"));
         }},
    };
    const std::vector<uint8_t> old_wav = {'o', 'l', 'd', 'w'}, old_pcx = {'o', 'l', 'd', 'p'};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.place);
        std::filesystem::remove(dir / "5200.log");
        write_file(dir / "tone.wav", old_wav);
        write_file(dir / "shot.pcx", old_pcx);
        std::ofstream(dir / "joy.ini") << "[joystick]\njoytype = 0\n";
        c.reach();
        if (HasFatalFailure()) return;
        const bool calibrating = !std::filesystem::exists(dir / "joy.ini");
        ASSERT_EQ(kill(program, c.signal), 0);
        EXPECT_EQ(exit_status(1s), 128 + c.signal) << "within a second";
        if (program) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
            program = 0;
        }
        const std::string log = read_text(dir / "5200.log");
        const std::string name = std::string("SIG") + sigabbrev_np(c.signal);
        const std::string line =
            "Ended by " + name + ": exit status " + std::to_string(128 + c.signal) + ".\n";
        EXPECT_TRUE(log.ends_with(line)) << log;
        EXPECT_EQ(read_file(dir / "tone.wav"), old_wav);
        EXPECT_EQ(read_file(dir / "shot.pcx"), old_pcx);
        EXPECT_EQ(std::filesystem::exists(dir / "joy.ini"), !calibrating) << "no calibration is written";
        std::set<std::string> expected = {"5200.bin",   "cart.bin",          "5200.log",   "stdout.txt",
                                          "stderr.txt", "tone.wav",          "shot.pcx",   "root.ppm",
                                          "joy.ini",    "5200dump-0001.png", "wex5200.cfg"};
        for (auto &entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_TRUE(expected.count(entry.path().filename().string())) << "left behind: " << entry.path();
    }
    EXPECT_GT(read_file(dir / "5200dump-0001.png").size(), 128u)
        << "the dump before the signal was written whole";
}

// A signal ignored at the start, as nohup and a script's background jobs have them, stays ignored.
TEST_F(Window, AnIgnoredSighupStaysIgnoredAnIgnoredSigintEndsTheProgram) {
    signalled = true;
    // nohup starts a program with SIGHUP ignored, so that it outlives its terminal.
    ignored_signal = SIGHUP;
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    ASSERT_EQ(kill(program, SIGHUP), 0);
    EXPECT_EQ(exit_status(700ms), -1) << "still running";
    ASSERT_EQ(kill(program, SIGTERM), 0);
    EXPECT_EQ(exit_status(1s), 128 + SIGTERM);
    // A script's background job starts with SIGINT ignored; a SIGINT sent to it still ends it.
    ignored_signal = SIGINT;
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    ASSERT_EQ(kill(program, SIGINT), 0);
    EXPECT_EQ(exit_status(1s), 128 + SIGINT);
}
