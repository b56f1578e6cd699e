// The real program in a real window, under a private Xvfb display, driven with xdotool.
#include "front/window_fixture.h"
#include "support/screen_text.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>

using namespace window_test;
using wex_test::text_at;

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
    keys("Tab Tab"); // the focus off Keyboard, where a menu that opens puts it
    ASSERT_TRUE(picture_shows([](const Picture &p) { return dialog_running(p) && !menu_opened(p); }));
    keys("Escape");
    ASSERT_TRUE(picture_shows(menu_opened)) << "the menu again";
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
    ASSERT_TRUE(picture_shows(menu_opened));

    keys("ctrl+l");
    ASSERT_TRUE(picture_shows(selector_shown));
    keys("Escape");
    ASSERT_TRUE(picture_shows([](const Picture &p) { return !selector_shown(p) && menu_opened(p); }))
        << "cancelled";

    const std::pair<std::string, const char *> refused[] = {
        {"short.bin", "Cartridge size not 4k, 8k, 16k or 32k !!!\n"},
        {"none.bin", "ERROR: Could not open cartridge - check if it's there!\n"}};
    std::string last = "cart.bin";
    for (auto [name, line] : refused) {
        SCOPED_TRACE(name);
        load_cartridge(name, last.size());
        last = name;
        ASSERT_TRUE(log_has(line));
        ASSERT_TRUE(picture_shows(alert_running));
        EXPECT_EQ(exit_status(0ms), -1) << "still running";
        keys("Return"); // the alert's button
        ASSERT_TRUE(picture_shows(menu_opened));
    }
    keys("ctrl+o");
    ASSERT_TRUE(picture_shows([](const Picture &p) {
        return p.count(key1_colour, 0, 0, 320, 240) > 320 * 40;
    })) << "the same game, where it was";
    EXPECT_EQ(log_count("Resetting 6502..."), 1);
    keys("Escape");
    ASSERT_TRUE(eventually([&] { return log_count("Halt pressed!\n") == 2; }));
    ASSERT_TRUE(picture_shows(menu_opened));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Window, OkBeforeAnyCartridgeAsksForLoadRom) {
    start();
    keys("ctrl+o");
    ASSERT_TRUE(picture_shows(alert_running));
    EXPECT_EQ(exit_status(0ms), -1) << "still running";
    keys("ctrl+o"); // the alert's shortcut
    ASSERT_TRUE(picture_shows(menu_opened));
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
    keys("Escape"); // taken once the message's second on the screen is over
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    EXPECT_EQ(log_count("Resetting 6502..."), 1);

    keys("ctrl+o");
    ASSERT_TRUE(picture_shows(running_picture));
    keys("F4");
    ASSERT_TRUE(eventually([&] { return log_count("Halt pressed!\n") == 2; }));
    EXPECT_EQ(log_count("Resetting 6502..."), 1) << "OK resumes the game without a reset";
    EXPECT_EQ(log_count("Initialising POKEY emulation...\n"), 2);
    ASSERT_TRUE(picture_shows(menu_opened));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Window, TheModelComesFromTheCommandLineAndAnotherFromTheMenuRestartsTheCartridge) {
    start({"--model", "console", "cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture)) << "the test cartridge's picture";
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    EXPECT_TRUE(log_has("Machine model: console\n"));
    ASSERT_TRUE(picture_shows(menu_opened));
    click(248, 344); // the Standard radio button at 2x
    keys("ctrl+o");
    ASSERT_TRUE(picture_shows(running_picture));
    keys("Escape");
    ASSERT_TRUE(eventually([&] { return log_count("Halt pressed!\n") == 2; }));
    EXPECT_TRUE(log_has("Machine model: standard\n"));
    EXPECT_EQ(log_count("Resetting 6502..."), 2) << "the cartridge starts again on the other model";
    ASSERT_TRUE(picture_shows(menu_opened));
    EXPECT_EQ(quit(), 0);
    EXPECT_TRUE(has_setting(read_text(dir / "wex5200.cfg"), "model = standard"))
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
bool paused(const Picture &p) { return p.count(0xFFFFFF, 256, 200, 384, 216) > 100; } // *PAUSED*
// The monitor's registers across the top of its right half.
bool monitor_shown(const Picture &p) { return p.count(0xFFFFFF, 320, 0, 640, 8) > 100; }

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
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    ASSERT_TRUE(picture_shows(menu_opened));
    ASSERT_EQ(quit(), 0);

    std::filesystem::copy_file(dir / "cart.bin", dir / "renamed.a52");
    start({"renamed.a52"});
    ASSERT_TRUE(picture_shows(running_without_key1));
    keys("F10"); // slot 0: nothing there
    EXPECT_TRUE(running_without_key1(after_the_keys_sent()));
    keys("bracketright F10");
    EXPECT_TRUE(picture_shows(shows_key1)) << "the renamed image's slot 2";
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    ASSERT_TRUE(picture_shows(menu_opened));
    ASSERT_EQ(quit(), 0);

    write_file(dir / "other.bin", other_cartridge());
    const std::filesystem::path copied = dir / slot_file(other_cartridge(), 2);
    ASSERT_NE(copied, saved);
    std::filesystem::copy_file(saved, copied);
    start({"other.bin"});
    ASSERT_TRUE(picture_shows(running_without_key1));
    keys("bracketright bracketright F10");
    EXPECT_TRUE(log_has(slot_file(other_cartridge(), 2) + " was not loaded: saved with another cartridge\n"));
    EXPECT_TRUE(running_without_key1(after_the_keys_sent())) << "the game goes on as it was";
    keys("3");
    EXPECT_TRUE(picture_shows([](const Picture &p) {
        return p.count(background_colour, 0, 0, 320, 240) < 320 * 20; // the lines above the interrupt
    })) << "a key still reaches it";
    EXPECT_EQ(exit_status(0ms), -1) << "still running";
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

// Tab held runs the game at least eight times the throttle's rate, the machine's 59.85 frames a second
// (less the first and last frames' share of the count), and says so on the picture and in the log;
// Shift+Tab turns it on and off. A loaded machine may slow one try.
TEST_F(Window, FastForwardRunsAtLeastEightTimesAsFast) {
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    // Frames a second over the log's fast-forward runs from the `from`-th on: the display's
    // autorepeat, a release and a press again, may split a held key's run in two.
    auto rate_since = [&](int from) {
        const std::string log = read_text(dir / "5200.log");
        long all_frames = 0;
        double all_seconds = 0;
        int n = 0;
        for (size_t at = log.find("Fast-forward: "); at != std::string::npos;
             at = log.find("Fast-forward: ", at + 1)) {
            long frames = 0;
            double seconds = 0, rate = 0;
            if (n++ >= from &&
                std::sscanf(log.c_str() + at, "Fast-forward: %ld frames in %lf s, %lf a second", &frames,
                            &seconds, &rate) == 3) {
                all_frames += frames;
                all_seconds += seconds;
            }
        }
        return all_seconds > 0 ? all_frames / all_seconds : 0.0;
    };
    const double eight_times = 8 * 1787520.0 / (262 * 114) * 0.99;
    double rate = 0;
    for (int attempt = 0; attempt < 3 && rate < eight_times; ++attempt) {
        const int before = log_count("Fast-forward: ");
        x("xdotool mousemove 5 5 keydown Tab sleep 3 keyup Tab");
        ASSERT_TRUE(eventually([&] { return log_count("Fast-forward: ") > before; }))
            << read_text(dir / "5200.log");
        rate = rate_since(before);
    }
    EXPECT_GE(rate, eight_times) << read_text(dir / "5200.log");
    keys("shift+Tab");
    EXPECT_TRUE(picture_shows([](const Picture &p) { return p.count(0xFFFFFF, 0, 0, 240, 40) > 100; }))
        << ">> Fast-forward over the picture";
    // Under the line, "Fast-forward on" for its 120 frames: once it has gone, the rate is one of
    // that many frames at least.
    EXPECT_TRUE(picture_shows([](const Picture &p) {
        return p.count(0xFFFFFF, 0, 0, 240, 24) > 100 && p.count(0xFFFFFF, 0, 26, 240, 46) == 0;
    })) << "the notice under the line has gone";
    const int before = log_count("Fast-forward: ");
    keys("shift+Tab");
    EXPECT_TRUE(eventually([&] { return log_count("Fast-forward: ") > before; }));
    EXPECT_GT(rate_since(before), 2 * 60);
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
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    x("xdotool mousemove 700 550");
    EXPECT_TRUE(picture_shows(paused)) << "*PAUSED*";
    x("xdotool mousemove 5 5");
    EXPECT_TRUE(picture_shows([&](const Picture &p) { return running_picture(p) && !paused(p); }));
    EXPECT_TRUE(log_has("The window lost the keyboard.\nThe window has the keyboard again.\n"));
    keys("1");
    EXPECT_TRUE(picture_shows(shows_key1)) << "running";
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    ASSERT_TRUE(picture_shows(menu_opened));
    ASSERT_EQ(quit(), 0);
    EXPECT_TRUE(has_setting(read_text(dir / "wex5200.cfg"), "pause_on_focus_loss = yes"));

    std::ofstream(dir / "wex5200.cfg") << "[settings]\npause_on_focus_loss = no\n";
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    x("xdotool mousemove 700 550");
    ASSERT_TRUE(log_has("The window lost the keyboard.\n"));
    // A key sent to the window without the keyboard: a paused game would take it as the pause's.
    x("xdotool key --window " + window_id + " 1");
    EXPECT_TRUE(picture_shows(shows_key1)) << "still running";
    EXPECT_FALSE(paused(screenshot()));
}

// Esc in the menu goes back to the game, as OK does.
TEST_F(Window, EscInTheMenuResumesTheGame) {
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    ASSERT_TRUE(picture_shows(menu_opened));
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
    keys("F8 Escape"); // Esc is taken after a second of "Controller is now Mouse."
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    EXPECT_TRUE(picture_shows([](const Picture &p) {
        return menu_opened(p) && p.count(0xFFFFFF, 48, 140, 224, 156) > 100;
    })) << "No joystick";
    press(244, 140); // the Joystick radio button at 2x, which cannot be chosen
    EXPECT_EQ(quit(), 0);
    EXPECT_TRUE(has_setting(read_text(dir / "wex5200.cfg"), "controller = mouse"))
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
             keys("F8 1"); // the mouse, kept only when the program ends; 1 once its message is over
             ASSERT_TRUE(picture_shows(shows_key1));
         }},
        {"paused game",
         [&] {
             running();
             keys("p");
             ASSERT_TRUE(picture_shows(paused));
         }},
        {"alert",
         [&] {
             start();
             keys("ctrl+o"); // OK before any cartridge
             ASSERT_TRUE(picture_shows(alert_running));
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
             ASSERT_TRUE(picture_shows(monitor_shown));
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
            EXPECT_TRUE(has_setting(cfg, "controller = mouse")) << cfg;
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "core"));
    }
}

// The menu, an alert and the file selector rest between their polls: the program's own thread takes
// at most 2% of a core while they wait, and the whole program, the library's threads with it, at most
// 5% (the library's own background thread, which wakes every millisecond, took about 3% more).
TEST_F(Window, TheMenuAlertsAndFileSelectorRestWhileTheyWait) {
    start();
    // The program under its timeout; its own first thread is the one that runs the dialogs.
    const std::string children =
        read_text("/proc/" + std::to_string(program) + "/task/" + std::to_string(program) + "/children");
    const pid_t pid = std::atoi(children.c_str());
    ASSERT_GT(pid, 0);
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    // Nanoseconds on a CPU: of the first thread, and of all of them.
    auto cpu_ns = [&](bool all) {
        long long ns = 0;
        for (const auto &task : std::filesystem::directory_iterator(tasks))
            if (all || task.path().filename() == std::to_string(pid))
                ns += std::atoll(read_text(task.path() / "schedstat").c_str());
        return ns;
    };
    auto share = [&](const char *what) {
        const long long main_before = cpu_ns(false), all_before = cpu_ns(true);
        const auto start = Clock::now();
        std::this_thread::sleep_for(3s);
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        EXPECT_LE((cpu_ns(false) - main_before) / ns, 0.02) << what << ", the dialogs' thread";
        EXPECT_LE((cpu_ns(true) - all_before) / ns, 0.05) << what << ", the whole program";
    };
    share("the menu");
    keys("ctrl+o"); // the alert for OK before any cartridge
    ASSERT_TRUE(picture_shows(alert_running));
    share("an alert");
    keys("Return");
    ASSERT_TRUE(picture_shows(menu_opened));
    keys("ctrl+l");
    ASSERT_TRUE(picture_shows(selector_running));
    share("the file selector");
    keys("Escape");
    ASSERT_TRUE(picture_shows(menu_opened));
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
    ASSERT_TRUE(picture_shows(paused)) << "*PAUSED*";
    keys("1");
    keys("p");
    ASSERT_TRUE(picture_shows([](const Picture &p) { return p.count(0xFFFFFF, 256, 200, 384, 216) == 0; }));
    EXPECT_EQ(after_the_keys_sent().count(key1_colour), 0) << "the key typed during the pause is the pause's";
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
    keys("Escape");
    ASSERT_TRUE(picture_shows(menu_opened));
    EXPECT_EQ(quit(), 0);
    EXPECT_TRUE(has_setting(read_text(dir / "wex5200.cfg"), "fullscreen = no"));
}

namespace {
// The contrast of two colours as the Web Content Accessibility Guidelines (2.x) define it.
double contrast(const Rgb &a, const Rgb &b) {
    auto luminance = [](const Rgb &c) {
        auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The two commonest colours within a rectangle: a text and what it lies on.
std::pair<Rgb, Rgb> two_colours(const Picture &p, int x0, int y0, int x1, int y1) {
    std::map<uint32_t, int> seen;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb c = p.at(x, y);
            ++seen[uint32_t(c.r) << 16 | c.g << 8 | c.b];
        }
    std::vector<std::pair<int, uint32_t>> by_count;
    for (auto [colour, n] : seen) by_count.push_back({n, colour});
    std::sort(by_count.rbegin(), by_count.rend());
    auto rgb = [](uint32_t c) { return Rgb{int(c >> 16), int(c >> 8 & 0xFF), int(c & 0xFF)}; };
    if (by_count.size() < 2) return {};
    return {rgb(by_count[0].second), rgb(by_count[1].second)};
}
} // namespace

// The menu at 2x reads well: its texts have a contrast of 4.5:1 at least (the buttons' labels were
// white on light grey, 2.3:1); what has the keyboard's focus has a solid frame around it, which Tab
// moves on; a radio button's label takes a click as its circle does.
TEST_F(Window, TheMenuReadsWellAndShowsItsFocus) {
    start();
    // The focus starts on Keyboard, its circle and label framed; the menu is read once it is drawn.
    Picture menu;
    ASSERT_TRUE(picture_shows([&](const Picture &p) {
        menu = p;
        return p.count(focus_colour, 232, 108, 408, 140) > 2 * 2 * 150;
    })) << "a frame around Keyboard; the focus's colour shows on "
        << menu.count(focus_colour) << " pixels in all";
    struct Text {
        const char *what;
        int x0, y0, x1, y1;
    };
    const Text texts[] = {{"the OK button", 240, 388, 392, 412},
                          {"Controller:", 48, 116, 224, 132},
                          {"the Joystick that cannot be chosen", 272, 136, 400, 152}};
    for (const Text &t : texts) {
        const auto [a, b] = two_colours(menu, t.x0, t.y0, t.x1, t.y1);
        EXPECT_GE(contrast(a, b), 4.5) << t.what;
    }
    // The pointer over the Quit button and then off the menu leaves the focus where it was. A key
    // sent with the pointer at each place is taken after the dialog has seen the pointer there: Down
    // goes from Keyboard past the Joystick that cannot be chosen to Mouse, and Up back.
    auto framed = [](int y0, int y1) {
        return [=](const Picture &p) {
            return p.count(focus_colour, 232, y0, 408, y1) > 2 * 2 * 100 &&
                   p.count(focus_colour) < 2 * 2 * 450;
        };
    };
    x("xdotool mousemove 500 400 key Down");
    EXPECT_TRUE(picture_shows(framed(148, 180))) << "the frame went from Keyboard to Mouse";
    x("xdotool mousemove 5 5 key Up");
    EXPECT_TRUE(picture_shows(framed(108, 140))) << "the frame is back on Keyboard";
    keys("Tab Tab");
    EXPECT_TRUE(picture_shows([](const Picture &p) {
        return p.count(focus_colour, 232, 108, 408, 140) == 0 && p.count(focus_colour) > 2 * 2 * 100;
    })) << "the frame moved on";
    click(400, 216); // the label of Sound Off, right of its circle
    EXPECT_EQ(quit(), 0);
    EXPECT_TRUE(has_setting(read_text(dir / "wex5200.cfg"), "sound = off")) << read_text(dir / "wex5200.cfg");
}

// The file selector's highlight bar covers the row of the name it marks, whole: the library's own
// had a dotted line over the name's top row and the row under it, so that it looked off its row.
TEST_F(Window, TheFileSelectorsBarCoversItsRow) {
    write_file(dir / "b.bin", front_test::test_cartridge());
    start();
    keys("ctrl+l");
    ASSERT_TRUE(picture_shows(selector_running));
    keys("Down Down"); // into the list, then one name down
    std::vector<int> bar;
    ASSERT_TRUE(picture_shows([&](const Picture &p) {
        bar.clear();
        for (int y = 140; y < 356; ++y)
            if (p.count(0xFFFFFF, 280, y, 580, y + 1) > 300 * 9 / 10) bar.push_back(y); // right of the names
        return !bar.empty();
    }));
    ASSERT_EQ(bar.size(), 16u) << "a row of the 2x font";
    EXPECT_EQ(bar.back() - bar.front(), 15) << "one run of rows";
    keys("Escape");
    ASSERT_TRUE(picture_shows(menu_opened));
    EXPECT_EQ(quit(), 0);
}

// F11's figures, the frame rate and the key code the game reads, are named and end within the
// picture, here with the throttle off and the rate in the thousands; F12's dump holds them.
TEST_F(Window, F11sFiguresAreNamedWithinThePicture) {
    std::ofstream(dir / "wex5200.cfg") << "[settings]\nthrottle = none\nscreenshot = pcx\n";
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    keys("F11");
    // The rate reads 0 until it has been measured over 60 ticks; then it has two digits at least,
    // the second from the left in the 14th cell from the picture's right edge.
    ASSERT_TRUE(picture_shows([](const Picture &p) {
        return p.count(0xFFFFFF, 2 * (320 - 8 * 14), 48, 2 * (320 - 8 * 13), 64) > 0;
    })) << "a measured rate";
    keys("F12");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "5200dump-0001.pcx"); }));
    PALETTE pal;
    BITMAP *dump = load_pcx((dir / "5200dump-0001.pcx").c_str(), pal);
    ASSERT_NE(dump, nullptr);
    // The cells to the text's left are the picture's, which read as no character.
    std::string right = text_at(dump, 320 - 8 * 24, 24, 24);
    destroy_bitmap(dump);
    right = right.substr(right.rfind('?') + 1);
    const size_t label = right.find(" fps  key ");
    ASSERT_NE(label, std::string::npos) << right;
    const std::string rate = right.substr(0, label), key = right.substr(label + 10);
    EXPECT_TRUE(!rate.empty() && rate.find_first_not_of("0123456789") == std::string::npos) << right;
    EXPECT_TRUE(key.size() == 2 && key.find_first_not_of("0123456789ABCDEF") == std::string::npos) << right;
}

// The game's picture stays behind the menu when it comes back after the file selector, a new scale
// and fullscreen, at the left of the menu's box.
TEST_F(Window, TheGamesPictureStaysBehindTheMenu) {
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    keys("Escape");
    ASSERT_TRUE(log_has("Halt pressed!\n"));
    // The picture's columns left of the menu's box at the scale: from where the picture starts.
    auto behind = [](int left, int scale) {
        return [=](const Picture &p) { return p.count(band_colour, left, 0, left + 20 * scale, p.h) > 100; };
    };
    EXPECT_TRUE(picture_shows(behind(0, 2))) << "on leaving the game";
    keys("ctrl+l");
    ASSERT_TRUE(picture_shows(selector_running));
    keys("Escape");
    EXPECT_TRUE(picture_shows([&](const Picture &p) { return !selector_shown(p) && behind(0, 2)(p); }))
        << "after the file selector";
    keys("alt+3");
    ASSERT_TRUE(eventually([&] { return window_size() == "960x720"; })) << window_size();
    EXPECT_TRUE(picture_shows(behind(0, 3))) << "at 3x";
    keys("alt+2");
    ASSERT_TRUE(eventually([&] { return window_size() == "640x480"; })) << window_size();
    keys("alt+Return");
    EXPECT_TRUE(picture_shows(behind(80, 2))) << "fullscreen, the picture centred on 800 x 600";
    keys("alt+Return");
    ASSERT_TRUE(eventually([&] { return window_size() == "640x480"; })) << window_size();
    ASSERT_TRUE(picture_shows(menu_opened));
    EXPECT_EQ(quit(), 0);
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
    ASSERT_TRUE(picture_shows(dialog_running)) << "the menu at 3x";
    EXPECT_EQ(quit(), 0);
    const std::string saved = read_text(dir / "wex5200.cfg");
    EXPECT_NE(saved.find("# my own note\n"), std::string::npos) << saved;
    for (const char *line : {"sound = off", "throttle = 30", "scale = 3", "volume = 48"})
        EXPECT_TRUE(has_setting(saved, line)) << line << " in\n" << saved;

    start();
    EXPECT_EQ(window_size(), "960x720");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(read_text(dir / "wex5200.cfg"), saved);
}

// The documentation's example settings file, copied as it is with one value edited, starts the
// program without a word, and its comments stay through the program's rewrite.
TEST_F(Window, TheDocumentedSettingsFileLoadsAsItIs) {
    std::string example = documented_settings();
    const std::string scale = "scale = 2                ; the window, 1-4 times 320 x 240";
    ASSERT_NE(example.find(scale), std::string::npos) << example;
    example[example.find(scale) + 8] = '3';
    std::ofstream(dir / "wex5200.cfg") << example;
    start();
    EXPECT_EQ(window_size(), "960x720");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(read_text(dir / "stderr.txt"), "wex5200: no sound card found: running silent.\n");
    EXPECT_TRUE(keeps_lines(example, read_text(dir / "wex5200.cfg"))) << read_text(dir / "wex5200.cfg");
}

// The keyboard controller's keys are remapped in the settings file.
TEST_F(Window, RemappedKeypadKeysReachTheGame) {
    std::ofstream(dir / "wex5200.cfg") << "[controller1]\n1 = Q\n";
    start({"cart.bin"});
    ASSERT_TRUE(picture_shows(running_picture));
    keys("1");
    EXPECT_EQ(after_the_keys_sent().count(key1_colour), 0) << "1 is no longer the keypad's 1";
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
// pixel under it in the colour table's colour, to the bit, while screen dumps stay the frame itself.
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
                    const uint8_t *c = colourtable[getpixel(dump, x / scale, y / scale)];
                    const Rgb seen = p.at(x, y);
                    wrong += seen.r != c[2] || seen.g != c[1] || seen.b != c[0];
                }
            return wrong == 0;
        })) << wrong
            << " pixels differ from the frame scaled";
        destroy_bitmap(dump);
    }
    keys("Escape");
    ASSERT_TRUE(picture_shows(dialog_running)) << "the menu at 4x";
    EXPECT_EQ(quit(), 0);
    EXPECT_TRUE(has_setting(read_text(dir / "wex5200.cfg"), "scale = 4"));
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
    ASSERT_TRUE(picture_shows(menu_opened));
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
    ASSERT_TRUE(picture_shows(menu_opened));
    EXPECT_EQ(quit(), 0);
}

// The first start writes joy.ini even without a joystick; when it cannot, it says so and the menu
// follows, and so does Calibrate.
TEST_F(Window, AJoyIniThatCannotBeWrittenIsSaidAndTheMenuFollows) {
    std::filesystem::remove(dir / "joy.ini");
    std::filesystem::create_directories(dir / "joy.ini" / "inside"); // read as nothing, replaced by nothing
    start();
    EXPECT_TRUE(log_has("Cannot write joy.ini (Is a directory)\n")) << read_text(dir / "5200.log");
    keys("ctrl+c");
    ASSERT_TRUE(log_has("Joystick error - not installed\n"));
    ASSERT_TRUE(picture_shows(alert_running));
    keys("Return"); // the alert saying no joystick was found
    EXPECT_TRUE(eventually([&] { return log_count("Cannot write joy.ini (Is a directory)\n") == 2; }))
        << read_text(dir / "5200.log");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "joy.ini" / "inside"));
    EXPECT_TRUE(picture_shows(menu_opened)) << "after the message's second on the screen";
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
             ASSERT_TRUE(picture_shows(paused));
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
             ASSERT_TRUE(picture_shows(alert_running));
         }},
        {"file selector", SIGHUP,
         [&] {
             start();
             keys("ctrl+l");
             ASSERT_TRUE(picture_shows(selector_running));
         }},
        {"monitor", SIGTERM,
         [&] {
             start();
             click(56, 216); // Debug mode at 2x, then Load ROM
             load_cartridge();
             ASSERT_TRUE(log_has("Resetting 6502...\n"));
             ASSERT_TRUE(picture_shows(monitor_shown));
         }},
        {"calibration at start-up", SIGINT,
         [&] {
             std::filesystem::remove(dir / "joy.ini");
             start();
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
