// The monitor as a user meets it: the real program in a window under Xvfb, driven by X key and mouse
// events, watched through screenshots.
#include "support/screen_text.h"
#include "support/support.h"
#include "support/xdisplay.h"

#include <allegro.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

using wex_test::text_at;
using namespace std::chrono_literals;

namespace {

// The first of the tools a window test needs that is not installed, or empty.
std::string missing_tool() {
    for (const char *tool : {"Xvfb", "xdotool", "xdpyinfo", "import"})
        if (wex_test::run_command(std::string("command -v ") + tool + " >/dev/null") != 0) return tool;
    return "";
}

// Polls `ready` until it holds or `limit` has passed.
template <typename Ready> bool wait_for(Ready ready, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

using Xvfb = wex_test::XDisplay;

// The program's window, looked up afresh: the graphics mode changes under it.
std::string program_window(const Xvfb &x) {
    std::string id;
    x.x("timeout 5 xdotool search --class Allegro 2>/dev/null | tail -1", &id);
    id.erase(id.find_last_not_of("\n") + 1);
    return id;
}

// A screenshot of the program's window as a true-colour bitmap: text is any colour on black. A window
// `factor` times the monitor's 640 x 480 is taken back to that size, a pixel of each square.
BITMAP *screenshot(const Xvfb &x, const std::filesystem::path &png, int factor = 1) {
    const std::string window = program_window(x);
    if (window.empty() || x.x("timeout 10 import -window " + window + " '" + png.string() + "'") != 0)
        return nullptr;
    const std::filesystem::path bmp = png.string() + ".bmp";
    const std::string sample = factor > 1 ? " -sample " + std::to_string(100 / factor) + "%" : "";
    if (wex_test::run_command("/usr/bin/convert '" + png.string() + "'" + sample +
                              " -type TrueColor -compress none BMP3:'" + bmp.string() + "'") != 0)
        return nullptr;
    set_color_conversion(COLORCONV_NONE);
    BITMAP *b = load_bmp(bmp.string().c_str(), nullptr);
    set_color_conversion(COLORCONV_TOTAL);
    return b;
}

// Pixels of a screenshot within a rectangle in the yellow of the dialogs' focus frame, which a dialog
// draws as it starts to read the keys.
int focus_pixels(BITMAP *b, int x0, int y0, int x1, int y1) {
    const int depth = bitmap_color_depth(b);
    int n = 0;
    for (int y = y0; y < std::min(y1, b->h); ++y)
        for (int x = x0; x < std::min(x1, b->w); ++x) {
            const int c = getpixel(b, x, y);
            n += getr_depth(depth, c) == 0xFF && getg_depth(depth, c) == 0xF4 && getb_depth(depth, c) == 0x56;
        }
    return n;
}

// Whether a screenshot shows more than `least` pixels of the focus frame within the rectangle within
// 10 seconds: a dialog that has started to read the keys. By default, any dialog at any scale; keys
// sent before it, while the view changed, may be lost.
bool focus_shown(const Xvfb &x, const std::filesystem::path &png, int x0 = 0, int y0 = 0, int x1 = 1 << 16,
                 int y1 = 1 << 16, int least = 150) {
    return wait_for(
        [&] {
            BITMAP *b = screenshot(x, png);
            const bool shown = b && focus_pixels(b, x0, y0, x1, y1) > least;
            if (b) destroy_bitmap(b);
            return shown;
        },
        10s);
}

const char bios_source[] = R"(
.org $F800
reset:  jmp ($BFFE)
nmi:    rti
.res $FFFA - *, $FF
.word nmi, reset, nmi
)";

// Sets the character base to its own characters at 0x5000 and counts in X.
const char cart_source[] = R"(
.org $4000
start:  lda #$50
        sta $D409
        lda #$11
        ldx #$22
loop:   inx
        jmp loop
.res $5000 - *, 0
        .res 8, 0       ; character 0: blank
        .res 8, $FF     ; character 1: solid
        .byte $F0       ; character 2: the top row's left half
.res $7FFE - *, 0
.word start
)";

// A display and a working directory holding the test BIOS, for one run of the program in a window.
struct WindowRun {
    explicit WindowRun(const std::string &screen = "800x600x24") : x(screen) {
        wex_test::write_file(dir / "5200.bin", wex_test::assemble(bios_source, 0xF800, 0x800));
    }
    // Starts the program with `args` in the background, its output in out.txt and its exit status in
    // the file `status`, and waits for its window. On a heavily loaded machine the library now and
    // then fails to reach a server that is up (the program then says so and exits), so a start is
    // tried up to three times.
    bool start(const std::string &args) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::filesystem::remove(status);
            x.x("sh -c 'cd \"" + dir.path().string() + "\" && timeout 60 " WEX_PROGRAM " " + args +
                " >out.txt 2>&1; echo $? >\"" + status.string() + "\"' >/dev/null 2>&1 &");
            if (wait_for([&] { return !program_window(x).empty() || std::filesystem::exists(status); },
                         10s) &&
                !program_window(x).empty())
                return true;
            wait_for([&] { return std::filesystem::exists(status); }, 10s);
        }
        return false;
    }
    Xvfb x;
    wex_test::TempDir dir;
    const std::filesystem::path status = dir / "status";
};

TEST(MonitorWindow, DebugModeFromTheMenuStepsListsAndViews) {
    if (const std::string tool = missing_tool(); !tool.empty())
        GTEST_SKIP() << tool << " is not installed: no window to test in";
    WindowRun run;
    Xvfb &x = run.x;
    const wex_test::TempDir &dir = run.dir;
    const std::filesystem::path &status = run.status;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    wex_test::write_file(dir / "c.bin", wex_test::assemble(cart_source, 0x4000, 0x4000));
    ASSERT_TRUE(run.start("")) << "no window appeared; the program said:\n"
                               << wex_test::read_text(dir / "out.txt");

    // The monitor reads a key once its prompt is on the screen, and drops those typed before.
    auto key = [&](const std::string &keys) { x.x("timeout 5 xdotool key " + keys); };
    // A screenshot once the panels have been redrawn: `ready` holds for it.
    auto shot_when = [&](const char *name, auto ready) {
        BITMAP *b = nullptr;
        wait_for(
            [&] {
                if (b) destroy_bitmap(b);
                b = screenshot(x, dir / name);
                return b && ready(b);
            },
            5s);
        return b;
    };
    // ... once the row at (320, y) reads `text`.
    auto shot_showing = [&](const char *name, int y, const std::string &text) {
        return shot_when(name, [&](BITMAP *b) { return text_at(b, 320, y, 40) == text; });
    };

    // Without "joy.ini" and without a joystick the menu comes at once, the focus on Keyboard. Choose
    // Debug mode (at 2x; the dialog polls the button, so the click has to last), which takes the
    // focus, then Load ROM and the cartridge in the file selector once its name field has the focus.
    ASSERT_TRUE(focus_shown(x, dir / "menu.png", 232, 108, 408, 140, 600)) << "the menu";
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
        x.x("timeout 5 xdotool mousemove --window " + program_window(x) +
            " 56 216 mousedown 1 sleep 0.2 mouseup 1");
        chosen = focus_shown(x, dir / "debug.png", 40, 200, 232, 236, 600);
    }
    ASSERT_TRUE(chosen) << "Debug mode chosen";
    key("ctrl+l");
    ASSERT_TRUE(focus_shown(x, dir / "selector.png", 40, 96, 600, 124, 1000)) << "the file selector";
    x.x("timeout 5 xdotool type --delay 80 c.bin");
    key("Return");

    // The monitor's first pass, at the reset vector's target.
    BITMAP *first = shot_showing("first.png", 220, "F800>");
    ASSERT_NE(first, nullptr) << "the program said:\n"
                              << wex_test::read_text(dir / "out.txt") << "\nand logged:\n"
                              << wex_test::read_text(dir / "5200.log");
    EXPECT_EQ(first->w, 640);
    EXPECT_EQ(first->h, 480);
    EXPECT_EQ(text_at(first, 320, 220, 40), "F800>");
    EXPECT_EQ(text_at(first, 320, 0, 40), "A  0  X  0  Y  0  S FF  PC F800 NVGBDIZC");
    EXPECT_EQ(text_at(first, 320, 240, 40), "f800: JMP    (CARTSTARTVec)");
    EXPECT_EQ(text_at(first, 320, 248, 40), "f803: RTI");
    destroy_bitmap(first);

    // Five steps: through the BIOS into the cartridge, which sets CHBASE; each once the prompt is up.
    for (const char *pc : {"4000>", "4002>", "4005>", "4007>"}) {
        key("s");
        BITMAP *step = shot_showing("step.png", 220, pc);
        ASSERT_NE(step, nullptr) << pc;
        destroy_bitmap(step);
    }
    key("s");
    BITMAP *status_panel = shot_showing("status.png", 220, "4009>");
    ASSERT_NE(status_panel, nullptr);
    EXPECT_EQ(text_at(status_panel, 320, 220, 40), "4009>");
    EXPECT_EQ(text_at(status_panel, 320, 0, 40), "A 11  X 22  Y  0  S FF  PC 4009 NVGBDIZC");
    EXPECT_EQ(text_at(status_panel, 320, 8, 40), "                                00100000");
    EXPECT_EQ(text_at(status_panel, 320, 48, 40), "DLIST 0   CHBASE 5000   PMBASE 0");
    EXPECT_EQ(text_at(status_panel, 320, 240, 40), "4009: INX");
    EXPECT_EQ(text_at(status_panel, 320, 248, 40), "400a: JMP    $4009");
    destroy_bitmap(status_panel);

    // The memory view at the program counter waits for a key.
    key("v");
    BITMAP *memory = shot_showing("memory.png", 240 + 230, "PRESS ANY KEY TO CONTINUE...");
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(text_at(memory, 320, 240 + 230, 40), "PRESS ANY KEY TO CONTINUE...");
    EXPECT_EQ(text_at(memory, 320, 240, 40), "4009: E8  4C  09  40  00  00  00  00");
    EXPECT_EQ(text_at(memory, 320, 240 + 8, 40), "4011: 00  00  00  00  00  00  00  00");
    destroy_bitmap(memory);
    // The listing back at the prompt.
    auto prompt_again = [&] {
        BITMAP *b = shot_showing("prompt.png", 240, "4009: INX");
        if (b) destroy_bitmap(b);
        return b != nullptr;
    };
    key("space");
    ASSERT_TRUE(prompt_again());

    // The character view, and its file: dark characters on white.
    key("c");
    BITMAP *chars = shot_when("chars.png", [](BITMAP *b) { return getpixel(b, 320 + 8, 240) != 0; });
    ASSERT_NE(chars, nullptr);
    EXPECT_NE(getpixel(chars, 320 + 8, 240), 0) << "character 1 is solid";
    EXPECT_NE(getpixel(chars, 320 + 15, 247), 0);
    EXPECT_NE(getpixel(chars, 320 + 16 + 3, 240), 0) << "character 2's top row is lit on its left only";
    EXPECT_EQ(getpixel(chars, 320 + 16 + 4, 240), 0);
    EXPECT_EQ(getpixel(chars, 320 + 16, 241), 0);
    destroy_bitmap(chars);
    key("space");
    ASSERT_TRUE(prompt_again());
    PALETTE pal;
    BITMAP *saved = load_pcx((dir / "5200chrs.pcx").string().c_str(), pal);
    ASSERT_NE(saved, nullptr) << "5200chrs.pcx was not written";
    EXPECT_EQ(saved->w, 320);
    EXPECT_EQ(saved->h, 240);
    EXPECT_EQ(getpixel(saved, 8, 0), 15);
    EXPECT_EQ(getpixel(saved, 0, 0), 0);
    EXPECT_EQ(pal[0].r, 63) << "white paper";
    EXPECT_EQ(pal[15].r, 0) << "black ink";
    destroy_bitmap(saved);

    // A free run until the halt key, which brings the monitor back, still inside the loop. While it
    // runs the frames it shows leave the status panel whole, its prompt row too, the registers as
    // they go.
    key("r");
    auto whole = [](BITMAP *b) {
        const std::string top = text_at(b, 320, 0, 40), prompt = text_at(b, 320, 220, 40);
        return top.starts_with("A 11  X ") && top.ends_with("NVGBDIZC") && prompt.size() == 5 &&
               prompt.back() == '>';
    };
    BITMAP *running = shot_when("running.png", whole);
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(whole(running)) << "the panel while the frames run: " << text_at(running, 320, 0, 40) << " / "
                                << text_at(running, 320, 220, 40);
    destroy_bitmap(running);
    key("F4");
    BITMAP *halted = shot_when("halted.png", [](BITMAP *b) {
        const std::string prompt = text_at(b, 320, 220, 40);
        return prompt == "4009>" || prompt == "400A>";
    });
    ASSERT_NE(halted, nullptr);
    EXPECT_NE(text_at(halted, 320, 0, 40).substr(0, 10), "A 11  X 22") << "X counts while it runs";
    destroy_bitmap(halted);

    // Esc and F4 at the prompt leave the monitor for the menu, as q does; OK comes back to it.
    auto stops = [&] {
        const std::string log = wex_test::read_text(dir / "5200.log");
        int n = 0;
        for (size_t at = log.find("Audio stream stopped"); at != std::string::npos;
             at = log.find("Audio stream stopped", at + 1))
            ++n;
        return n;
    };
    for (const char *leave : {"Escape", "F4"}) {
        SCOPED_TRACE(leave);
        const int before = stops();
        key(leave);
        EXPECT_TRUE(wait_for([&] { return stops() == before + 1; }, 5s)) << "back in the menu";
        ASSERT_TRUE(focus_shown(x, dir / "menu.png")) << "the menu";
        key("ctrl+o");
        // The prompt lies under the menu's box, the registers' row beside it.
        BITMAP *again = shot_when("again.png", [](BITMAP *b) {
            const std::string prompt = text_at(b, 320, 220, 40);
            return text_at(b, 320, 0, 1) == "A" && (prompt == "4009>" || prompt == "400A>");
        });
        ASSERT_NE(again, nullptr) << "the monitor again";
        destroy_bitmap(again);
    }
    const int before = stops();
    key("q");
    EXPECT_TRUE(wait_for([&] { return stops() == before + 1; }, 5s)) << "back in the menu";
    ASSERT_TRUE(focus_shown(x, dir / "menu.png")) << "the menu";
    key("ctrl+q");
    EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(status); }, 10s)) << "the program did not quit";
    EXPECT_EQ(wex_test::read_text(status), "0\n") << wex_test::read_text(dir / "out.txt");
    EXPECT_NE(wex_test::read_text(dir / "5200.log").find("Halt pressed!"), std::string::npos);
}

// At 4x the monitor is twice its size, every pixel a square of four, and reads the same.
TEST(MonitorWindow, ReadableAtFourTimes) {
    if (const std::string tool = missing_tool(); !tool.empty())
        GTEST_SKIP() << tool << " is not installed: no window to test in";
    WindowRun run("1344x1008x24");
    Xvfb &x = run.x;
    const wex_test::TempDir &dir = run.dir;
    const std::filesystem::path &status = run.status;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    wex_test::write_file(dir / "c.bin", wex_test::assemble(cart_source, 0x4000, 0x4000));
    std::ofstream(dir / "wex5200.cfg") << "[settings]\nscale = 4\nmode = debug\n";
    ASSERT_TRUE(run.start("c.bin")) << "no window appeared; the program said:\n"
                                    << wex_test::read_text(dir / "out.txt");
    BITMAP *b = nullptr;
    wait_for(
        [&] {
            if (b) destroy_bitmap(b);
            b = screenshot(x, dir / "big.png", 2);
            return b && text_at(b, 320, 220, 40) == "F800>";
        },
        10s);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->w, 640) << "a 1280 x 960 window";
    EXPECT_EQ(text_at(b, 320, 220, 40), "F800>");
    EXPECT_EQ(text_at(b, 320, 0, 40), "A  0  X  0  Y  0  S FF  PC F800 NVGBDIZC");
    EXPECT_EQ(text_at(b, 320, 240, 40), "f800: JMP    (CARTSTARTVec)");
    destroy_bitmap(b);
    x.x("timeout 5 xdotool key q");
    EXPECT_TRUE(wait_for(
        [&] {
            return wex_test::read_text(dir / "5200.log").find("Audio stream stopped") != std::string::npos;
        },
        10s))
        << "back in the menu";
    ASSERT_TRUE(focus_shown(x, dir / "menu.png")) << "the menu";
    x.x("timeout 5 xdotool key ctrl+q");
    EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(status); }, 10s)) << "the program did not quit";
    EXPECT_EQ(wex_test::read_text(status), "0\n") << wex_test::read_text(dir / "out.txt");
}

// The window's --symbols: our homebrew program's names in the monitor, typed and shown.
TEST(MonitorWindow, SymbolsFromTheCommandLine) {
    if (const std::string tool = missing_tool(); !tool.empty())
        GTEST_SKIP() << tool << " is not installed: no window to test in";
    WindowRun run;
    Xvfb &x = run.x;
    const wex_test::TempDir &dir = run.dir;
    const std::filesystem::path &status = run.status;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    for (const char *name : {"count-asm.a52", "count-asm.lbl"})
        std::filesystem::copy_file(std::filesystem::path(WEX_BINARY_DIR) / "roms" / name, dir / name);
    std::ofstream(dir / "wex5200.cfg") << "[settings]\nmode = debug\n";
    ASSERT_TRUE(run.start("--symbols count-asm.lbl count-asm.a52"))
        << "no window appeared; the program said:\n"
        << wex_test::read_text(dir / "out.txt");
    BITMAP *b = nullptr;
    auto shot_showing = [&](int y, const std::string &text) {
        wait_for(
            [&] {
                if (b) destroy_bitmap(b);
                b = screenshot(x, dir / "shot.png");
                return b && text_at(b, 320, y, 40) == text;
            },
            10s);
        return b && text_at(b, 320, y, 40) == text;
    };
    ASSERT_TRUE(shot_showing(220, "F800>")) << wex_test::read_text(dir / "out.txt");
    x.x("timeout 5 xdotool type --delay 80 Tmain");
    x.x("timeout 5 xdotool key Return");
    ASSERT_TRUE(shot_showing(220, "401E>"));
    EXPECT_EQ(text_at(b, 320, 168, 40), "AT main");
    EXPECT_EQ(text_at(b, 320, 240, 40), "main:");
    EXPECT_EQ(text_at(b, 320, 248, 40), "401e: JSR    bump");
    x.x("timeout 5 xdotool type --delay 80 bbump+3");
    x.x("timeout 5 xdotool key Return");
    ASSERT_TRUE(shot_showing(176, "SET #1 at bump+3 ($404F)"));
    x.x("timeout 5 xdotool key r");
    ASSERT_TRUE(shot_showing(220, "404F>"));
    EXPECT_EQ(text_at(b, 320, 176, 40), "STOP #1 at bump+3 ($404F)");
    destroy_bitmap(b);
    x.x("timeout 5 xdotool key q");
    EXPECT_TRUE(wait_for(
        [&] {
            return std::filesystem::exists(dir / "5200.log") &&
                   wex_test::read_text(dir / "5200.log").find("Audio stream stopped") != std::string::npos;
        },
        10s))
        << "back in the menu";
    ASSERT_TRUE(focus_shown(x, dir / "menu.png")) << "the menu";
    x.x("timeout 5 xdotool key ctrl+q");
    EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(status); }, 10s)) << "the program did not quit";
    EXPECT_EQ(wex_test::read_text(status), "0\n") << wex_test::read_text(dir / "out.txt");
}

} // namespace
