// The real program in a real window, under a private Xvfb display, driven with xdotool: the fixture
// of the window's tests.
#pragma once
#include "host/host.h"
#include "support/programs.h"
#include "support/support.h"
#include "support/xdisplay.h"

#include <algorithm>
#include <allegro.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace window_test {
using namespace wex_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls `done` until it holds or `limit` has passed.
inline bool eventually(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s) {
    for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(50ms))
        if (done()) return true;
    return done();
}

inline bool have(const char *tool) {
    return run_command(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// Starts `argv` in `dir` with DISPLAY set, its output to files there, and the signal `ignored` (when
// not 0) ignored, as a script's background job or nohup would start it; returns its process id.
inline pid_t spawn(const std::vector<std::string> &argv, const std::filesystem::path &dir,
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
    // Pixels within the rectangle of the colour `hex`, exactly: the window shows the colour table's
    // own 8 bits a component.
    int count(uint32_t hex, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
        int n = 0;
        for (int y = y0; y < (y1 < 0 ? h : y1); y++)
            for (int x = x0; x < (x1 < 0 ? w : x1); x++) {
                Rgb c = at(x, y);
                n += c.r == int(hex >> 16) && c.g == int(hex >> 8 & 0xFF) && c.b == int(hex & 0xFF);
            }
        return n;
    }
};

constexpr uint32_t band_colour = 0xFFD84C, background_colour = 0xCD3ECF, key1_colour = 0xFFFF98;
constexpr uint32_t dialog_colour = 0x393939; // the menu's and the dialogs' dark grey
constexpr uint32_t focus_colour = 0xFFF456;  // the frame around what has the keyboard's focus

// At 2x the file selector reaches further left than the menu does.
inline bool selector_shown(const Picture &p) { return p.count(dialog_colour, 17, 100, 37, 400) > 20 * 280; }

// A dialog draws the frame of its focus as it starts to read the keys: from then on none is lost.
inline bool dialog_running(const Picture &p) { return p.count(focus_colour) > 150; }
// The menu at 2x as it opens, the focus on Keyboard.
inline bool menu_opened(const Picture &p) { return p.count(focus_colour, 232, 108, 408, 140) > 2 * 2 * 150; }
// An alert at 2x, its one button framed; the menu's frame is gone under it.
inline bool alert_running(const Picture &p) {
    return p.count(focus_colour, 240, 240, 400, 300) > 300 && p.count(focus_colour, 232, 108, 408, 140) == 0;
}
// A notice at the top left of the picture at 2x, such as the slot's that [ and ] show for 120 frames.
inline bool notice_shown(const Picture &p) { return p.count(0xFFFFFF, 0, 0, 240, 40) > 50; }
// The file selector at 2x with its name field framed.
inline bool selector_running(const Picture &p) {
    return selector_shown(p) && p.count(focus_colour, 40, 96, 600, 124) > 1000;
}

inline std::string repeat(const std::string &text, size_t n) {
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

    // The program's whole process group: the bounding timeout and the program under it, which would
    // otherwise outlive its display.
    void TearDown() override {
        if (program > 0) {
            kill(-program, SIGKILL);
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
            if (attempt > 0) TearDown();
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
        // A cartridge on the command line runs at once; without one the menu opens.
        const bool cartridge = std::any_of(args.begin() + 1, args.end(), [](const std::string &a) {
            return a.ends_with(".bin") || a.ends_with(".a52");
        });
        if (!cartridge) {
            ASSERT_TRUE(picture_shows(dialog_running)) << "the menu";
        }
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

    // A picture of the running game well after it took every key sent so far: ] is taken after them,
    // its notice shows for 120 frames, and the picture is the first once the notice has gone.
    Picture after_the_keys_sent() {
        keys("bracketright");
        Picture seen;
        EXPECT_TRUE(picture_shows(notice_shown)) << "the notice of ]";
        EXPECT_TRUE(picture_shows([&](const Picture &p) {
            seen = p;
            return !notice_shown(p);
        })) << "the notice of ] gone";
        return seen;
    }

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
        ASSERT_TRUE(picture_shows(selector_running)) << "no file selector";
        if (erase) keys("End " + repeat("BackSpace ", erase));
        type(name);
        keys("Return");
    }

    // Clicks at (x, y), held long enough for the library's mouse polling to see it.
    void press(int at_x, int at_y) {
        x("xdotool mousemove " + std::to_string(at_x) + " " + std::to_string(at_y) +
          " sleep 0.3 mousedown 1 sleep 0.2 mouseup 1 sleep 0.2 mousemove 5 5");
    }
    // A click on a radio button of a dialog, until it shows: the button takes the focus's frame and
    // its mark. A click the dialog did not poll in time is missed, and a second one does no harm.
    void click(int at_x, int at_y) {
        auto around = [&](const Picture &p) {
            std::vector<uint8_t> part;
            for (int y = std::max(0, at_y - 16); y < std::min(p.h, at_y + 16); ++y)
                for (int x = std::max(0, at_x - 48); x < std::min(p.w, at_x + 48); ++x) {
                    const Rgb c = p.at(x, y);
                    part.insert(part.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
                }
            return part;
        };
        const std::vector<uint8_t> before = around(screenshot());
        for (int attempt = 0; attempt < 3; ++attempt) {
            press(at_x, at_y);
            if (picture_shows([&](const Picture &p) { return around(p) != before; }, 3s)) return;
        }
        ADD_FAILURE() << "the click at " << at_x << ", " << at_y << " changed nothing";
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

inline bool running_picture(const Picture &p) {
    return p.count(band_colour, 0, 0, 320, 240) > 320 * 40 &&
           p.count(background_colour, 0, 0, 320, 240) > 320 * 40;
}
} // namespace window_test
