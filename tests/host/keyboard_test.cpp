#include "host/host.h"
#include "support/host_support.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace wex_test;

namespace {
constexpr uint16_t KBCODE = 0xE809, CONSOL = 0xC01F;

// The machine just after a frame with nothing pressed, with an IRQ vector to recognise its entry.
class Keys : public HostMachineTest {
  protected:
    void SetUp() override {
        host_drop_scripted_keys();
        release_keypad();
        for (int k = 0; k < KEY_MAX; k++) key[k] = 0;
        joy[0].stick[0].axis[0].pos = joy[0].stick[0].axis[1].pos = 0;
        joy[0].button[0].b = joy[0].button[1].b = 0;
        mouse_b = 0;
        settings.controller = 0;
        host.mdx = host.mdy = 0;
        host.halt_requested = false;
        m.mem[0xFFFE] = 0x00;
        m.mem[0xFFFF] = 0x20;
        m.cpu.pc_reg = 0x1234;
        if (!host.buffer) host.buffer = create_bitmap_ex(8, 320, 240);
        if (!host.frame_bitmap)
            host.frame_bitmap = create_bitmap_ex(8, frame_width, frame_height); // for dumps
        screen_bitmap = create_bitmap_ex(8, 320, 240);
        clear_to_color(screen_bitmap, 0);
        host.screen = screen_bitmap;
        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override {
        settings.keys[0] = default_controller_keys[0];
        settings.keys[1] = default_controller_keys[1];
        key_shifts = 0;
        num_joysticks = 0;
        std::filesystem::current_path(previous_dir);
        host.rest_hook = nullptr;
        host.screen = nullptr;
        destroy_bitmap(screen_bitmap);
        for (int k = 0; k < KEY_MAX; k++) key[k] = 0;
        joy[0].stick[0].axis[0].pos = joy[0].stick[0].axis[1].pos = 0;
        joy[0].button[0].b = joy[0].button[1].b = 0;
        mouse_b = 0;
        settings.controller = 0;
    }
    // The poll between frames, then the next frame's keypad scan and vertical blank, without the
    // processor.
    void frame() {
        do_keys(m);
        for (m.antic.vcount = 245; m.antic.vcount < 248;) updateANTIC(m);
    }
    void frame_with(int scancode) {
        host_push_key(scancode, 0);
        frame();
    }
    int interrupts_entered() const { return (0xFF - m.cpu.s_reg) / 3; }

    uint8_t &irqst = m.pokey.irqst;
    uint8_t &irqen = m.pokey.irqen;
    TempDir dir;
    BITMAP *screen_bitmap = nullptr;
    std::filesystem::path previous_dir;
};

struct KeypadCase {
    int scancode;
    uint8_t consol;
    uint8_t kbcode; // what the game reads at 0xE809; 0xAA when the byte must stay untouched
    bool interrupt;
};

// clang-format off
const KeypadCase keypad_cases[] = {
    // the first controller's keys while the game scans it
    {KEY_0, 0, 0x05, true}, {KEY_1, 0, 0x1F, true}, {KEY_2, 0, 0x1D, true}, {KEY_3, 0, 0x1B, true},
    {KEY_4, 0, 0x17, true}, {KEY_5, 0, 0x15, true}, {KEY_6, 0, 0x13, true}, {KEY_7, 0, 0x0F, true},
    {KEY_8, 0, 0x0D, true}, {KEY_9, 0, 0x0B, true}, {KEY_F1, 0, 0x19, true}, {KEY_F2, 0, 0x11, true},
    {KEY_F3, 0, 0x09, true}, {KEY_F5, 0, 0x07, true}, {KEY_F6, 0, 0x03, true}, {KEY_MINUS, 0, 0x07, true},
    {KEY_EQUALS, 0, 0x03, true}, {KEY_PAUSE, 0, 0x11, true},
    // the second controller's keys while the game scans it
    {KEY_ENTER, 1, 0x03, true}, {KEY_SLASH, 1, 0x19, true}, {KEY_DEL, 1, 0x07, true},
    {KEY_ASTERISK, 1, 0x11, true}, {KEY_MINUS_PAD, 1, 0x09, true},
    // a controller's keys while the game scans the other one
    {KEY_1, 1, 0x01, false}, {KEY_ENTER, 0, 0x01, false}, {KEY_MINUS_PAD, 0, 0x01, false},
    // neither controller scanned: the byte keeps its value; upper CONSOL bits do not matter
    {KEY_1, 2, 0xAA, false}, {KEY_1, 3, 0xAA, false}, {KEY_ENTER, 3, 0xAA, false}, {KEY_1, 0xFC, 0x1F, true},
    // keys outside the table are taken and ignored
    {KEY_A, 0, 0x01, false}, {KEY_SPACE, 0, 0x01, false},
};
// clang-format on
} // namespace

TEST_F(Keys, KeypadCodesReachTheScannedControllerWithOneInterrupt) {
    for (const KeypadCase &c : keypad_cases) {
        SCOPED_TRACE(testing::Message() << "scancode " << c.scancode << " CONSOL " << int(c.consol));
        m.mem[CONSOL] = c.consol;
        m.mem[KBCODE] = 0xAA;
        irqst = 0xFF;
        irqen = 0x40;
        m.cpu.s_reg = 0xFF;
        m.cpu.pc_reg = 0x1234;
        release_keypad();
        m.pokey.scanned = 0;
        frame_with(c.scancode);
        EXPECT_EQ(m.mem[KBCODE], c.kbcode);
        EXPECT_EQ(irqst, c.interrupt ? 0xBF : 0xFF);
        EXPECT_EQ(interrupts_entered(), c.interrupt ? 1 : 0);
        if (c.interrupt) {
            EXPECT_EQ(m.cpu.pc_reg, 0x2000);
        }
        EXPECT_FALSE(host_keypressed());
    }
}

TEST_F(Keys, KeyboardInterruptNeedsItsEnableBit) {
    irqen = 0x80;
    frame_with(KEY_5);
    EXPECT_EQ(m.mem[KBCODE], 0x15);
    EXPECT_EQ(irqst, 0xFF) << "a disabled interrupt leaves no trace";
    EXPECT_EQ(interrupts_entered(), 0);
}

// A key taken from the buffer is down for six frames and interrupts when it comes; the next key
// taken on the same controller lets go of it.
TEST_F(Keys, ATapHoldsItsKeyForSixFramesAndKeysQueueOnePerFrame) {
    irqen = 0x40;
    host_push_key(KEY_1, '1');
    host_push_key(KEY_2, '2');
    const uint8_t expected[] = {0x1F, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x01, 0x01};
    for (size_t f = 0; f < sizeof expected; ++f) {
        frame();
        EXPECT_EQ(m.mem[KBCODE], expected[f]) << "frame " << f + 1;
    }
    EXPECT_EQ(m.pokey.kbcode, 0);
    EXPECT_EQ(interrupts_entered(), 2);
}

// On the host's keyboard a keypad key is down for as long as it is held, and interrupts once.
TEST_F(Keys, AKeyHeldOnTheKeyboardStaysDown) {
    irqen = 0x40;
    key[KEY_5] = 1;
    key[KEY_ENTER] = 1; // the second controller's #
    for (int f = 0; f < 20; ++f) {
        frame();
        ASSERT_EQ(m.mem[KBCODE], 0x15) << "frame " << f + 1;
        EXPECT_EQ(m.input.controller[1].keypad, 1 << key_hash);
    }
    EXPECT_EQ(interrupts_entered(), 1);
    key[KEY_5] = 0;
    frame();
    EXPECT_EQ(m.mem[KBCODE], 0x01) << "let go at once: no tap holds it";
    key[KEY_ENTER] = 0;
    frame();
    EXPECT_EQ(m.input.controller[1].keypad, 0);
}

// A program that scans the two keypads in turn, one a frame, finds a tap on either.
TEST_F(Keys, ATapReachesAProgramThatScansBothKeypadsInTurn) {
    irqen = 0x40;
    for (int scancode : {KEY_7, KEY_SLASH}) {
        SCOPED_TRACE(scancode);
        release_keypad();
        const uint8_t wanted = scancode == KEY_7 ? 0x0F : 0x19;
        const int controller = scancode == KEY_7 ? 0 : 1;
        for (int start_on : {0, 1}) {
            host_push_key(scancode, 0);
            int found = 0;
            for (int f = 0; f < 8; ++f) {
                m.mem[CONSOL] = static_cast<uint8_t>((f + start_on) & 1);
                frame();
                if (m.mem[CONSOL] == controller && m.mem[KBCODE] == wanted) ++found;
            }
            EXPECT_EQ(found, 3) << "each of its three visits while the tap is down";
        }
    }
}

// The key reaches the game at the keypad scan of the frame after the poll, not at the poll.
TEST_F(Keys, TheKeyIsHeldForTheNextFrame) {
    host_push_key(KEY_3, '3');
    do_keys(m);
    EXPECT_EQ(m.input.controller[0].keypad, 1 << 3);
    EXPECT_EQ(m.mem[KBCODE], 0);
    host_push_key(KEY_ENTER, 13);
    do_keys(m);
    EXPECT_EQ(m.input.controller[0].keypad, 1 << 3) << "the tap is still down";
    EXPECT_EQ(m.input.controller[1].keypad, 1 << key_hash);
}

TEST_F(Keys, BreakIgnoresTheConsolSelection) {
    for (uint8_t consol : {0, 1, 2, 3}) {
        SCOPED_TRACE(int(consol));
        m.mem[CONSOL] = consol;
        irqst = 0xFF;
        m.cpu.s_reg = 0xFF;
        irqen = 0x80;
        frame_with(KEY_M);
        EXPECT_EQ(irqst, 0x7F);
        EXPECT_EQ(interrupts_entered(), 1);
        irqst = 0xFF;
        irqen = 0x00;
        frame_with(KEY_M);
        EXPECT_EQ(irqst, 0xFF) << "not enabled";
        EXPECT_EQ(interrupts_entered(), 1);
        irqst = 0xFF;
        irqen = 0x80;
        frame();
        EXPECT_EQ(irqst, 0xFF) << "the key is held for one frame";
    }
}

// The BREAK of the M key comes with the frame's vertical blank, as the upper buttons' does.
TEST_F(Keys, BreakComesAtTheVerticalBlank) {
    irqen = 0x80;
    host_push_key(KEY_M, 'm');
    do_keys(m);
    EXPECT_TRUE(m.input.controller[0].top_button);
    m.antic.vcount = 245;
    updateANTIC(m);
    updateANTIC(m);
    EXPECT_EQ(irqst, 0xFF) << "not at the keypad scan";
    updateANTIC(m);
    EXPECT_EQ(irqst, 0x7F);
    EXPECT_EQ(interrupts_entered(), 1);
}

TEST_F(Keys, HaltKeysStopTheRun) {
    for (int scancode : {KEY_F4, KEY_ESC}) {
        SCOPED_TRACE(scancode);
        log.clear();
        host.halt_requested = false;
        frame_with(scancode);
        EXPECT_TRUE(host.halt_requested);
        EXPECT_EQ(log_text(), "Halt pressed!\n");
    }
}

TEST_F(Keys, TogglesAndTheClockKey) {
    host.visualise_sound = 0;
    host.fps_on = 0;
    frame_with(KEY_F7);
    frame_with(KEY_F11);
    EXPECT_EQ(host.visualise_sound, 1);
    EXPECT_EQ(host.fps_on, 1);
    frame_with(KEY_F7);
    frame_with(KEY_F11);
    EXPECT_EQ(host.visualise_sound, 0);
    EXPECT_EQ(host.fps_on, 0);
    frame_with(KEY_TILDE);
    EXPECT_EQ(m.mem[0x0002], 0xFD);
}

// [ and ] go round the ten slots, saying which one is chosen over the running game; F9 and F10 then
// use it.
TEST_F(Keys, BracketsChooseTheSlotOfF9AndF10) {
    host.slot = 0;
    const std::pair<int, int> steps[] = {{KEY_CLOSEBRACE, 1}, {KEY_CLOSEBRACE, 2}, {KEY_OPENBRACE, 1},
                                         {KEY_OPENBRACE, 0},  {KEY_OPENBRACE, 9},  {KEY_CLOSEBRACE, 0}};
    for (auto [scancode, slot] : steps) {
        frame_with(scancode);
        EXPECT_EQ(host.slot, slot);
        EXPECT_EQ(std::string(host.notice), "Slot " + std::to_string(slot));
        EXPECT_GT(host.notice_frames, 0);
    }
    frame_with(KEY_CLOSEBRACE);
    frame_with(KEY_CLOSEBRACE);
    frame_with(KEY_F9);
    EXPECT_TRUE(std::filesystem::exists(slot_path(m, 2)));
    EXPECT_FALSE(std::filesystem::exists(slot_path(m, 0)));
    host.slot = 0;
}

// Tab goes fast while held and Shift+Tab turns it on and off; R held takes frames back, and goes
// before fast.
TEST_F(Keys, TabAndRHeldChooseHowTheNextFramesRun) {
    struct Case {
        const char *name;
        std::vector<int> held;
        bool fast, rewinding;
    };
    const Case cases[] = {
        {"nothing", {}, false, false},
        {"Tab", {KEY_TAB}, true, false},
        {"R", {KEY_R}, false, true},
        {"both", {KEY_TAB, KEY_R}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int k : c.held) key[k] = 1;
        frame();
        EXPECT_EQ(host.fast_forward, c.fast);
        EXPECT_EQ(host.rewinding, c.rewinding);
        for (int k : c.held) key[k] = 0;
    }
    frame_with(KEY_TAB);
    EXPECT_FALSE(host.fast_forward) << "Tab taken from the buffer alone toggles nothing";
    key_shifts = KB_SHIFT_FLAG;
    frame_with(KEY_TAB);
    key_shifts = 0;
    EXPECT_TRUE(host.fast_forward);
    EXPECT_EQ(std::string(host.notice), "Fast-forward on");
    frame();
    EXPECT_TRUE(host.fast_forward) << "on until Shift+Tab again";
    key_shifts = KB_SHIFT_FLAG;
    frame_with(KEY_TAB);
    key_shifts = 0;
    EXPECT_FALSE(host.fast_forward);
    EXPECT_EQ(m.mem[KBCODE], 0x01) << "none of them reached the game";
}

namespace {
// What the screen showed during each wait of a hot key, with its length.
std::vector<std::pair<unsigned, std::vector<uint8_t>>> waits;

void record_wait(unsigned ms) {
    std::vector<uint8_t> pixels(320 * 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) pixels[y * 320 + x] = static_cast<uint8_t>(getpixel(host.screen, x, y));
    waits.emplace_back(ms, pixels);
}

// The screen as it looks with just `text` drawn on a cleared screen at (x, y).
std::vector<uint8_t> screen_with(const char *text, int x, int y) {
    BITMAP *b = create_bitmap_ex(8, 320, 240);
    clear_to_color(b, 0);
    textout_ex(b, font, text, x, y, 15, 0);
    std::vector<uint8_t> pixels(320 * 240);
    for (int r = 0; r < 240; r++)
        for (int c = 0; c < 320; c++) pixels[r * 320 + c] = static_cast<uint8_t>(getpixel(b, c, r));
    destroy_bitmap(b);
    return pixels;
}
} // namespace

TEST_F(Keys, MessagesAreShownForTheirTimeThenCleared) {
    host.rest_hook = record_wait;
    struct Case {
        int scancode, joysticks;
        const char *text;
        int x, y;
    };
    // F8 goes round the three controllers, and without a joystick round two.
    const Case cases[] = {
        {KEY_F8, 1, "Controller is now Joystick.", 4, 4},
        {KEY_F8, 1, "Controller is now Mouse.", 4, 4},
        {KEY_F8, 1, "Controller is now Keyboard.", 4, 4},
        {KEY_F8, 0, "Controller is now Mouse.", 4, 4},
        {KEY_F8, 0, "Controller is now Keyboard.", 4, 4},
        {KEY_F10, 0, "Slot 0 is empty", 128, 100},
        {KEY_F9, 0, "Saved State in slot 0", 128, 100},
        {KEY_F12, 0, "Screen dump saved as 5200dump-0001.png", 4, 4},
        {KEY_F12, 0, "Screen dump saved as 5200dump-0002.png", 4, 4},
    };
    settings.controller = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        num_joysticks = c.joysticks;
        clear_to_color(host.screen, 0);
        waits.clear();
        frame_with(c.scancode);
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_EQ(waits[0].first, 1000u);
        EXPECT_TRUE(waits[0].second == screen_with(c.text, c.x, c.y));
        EXPECT_EQ(getpixel(host.screen, c.x, c.y + 3), 0) << "the message is cleared after the wait";
    }
    EXPECT_EQ(settings.controller, 0);
}

TEST_F(Keys, FailedSnapshotsAreNotReportedAsDone) {
    waits.clear();
    host.rest_hook = record_wait;
    std::filesystem::create_directories(slot_path(m, 0) + "/inside"); // neither saved over nor loaded
    frame_with(KEY_F9);
    frame_with(KEY_F10);
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_TRUE(waits[0].second == screen_with("Save failed", 128, 100));
    EXPECT_TRUE(waits[1].second == screen_with("Load failed", 128, 100));
    EXPECT_EQ(waits[1].first, 1000u);
    EXPECT_NE(log_text().find(slot_path(m, 0) + " was not loaded: it cannot be opened"), std::string::npos)
        << log_text();
}

// F9 and F12 onto a full disk say they failed and leave the files that were there; with the log on
// that disk too, the reasons reach the error stream.
TEST_F(Keys, SavesOntoAFullDiskFailAndKeepTheOldFiles) {
    TinyDisk disk(128 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ProgramLog on_disk(disk.path());
    std::filesystem::create_directory("states");
    write_file(slot_path(m, 0), {'o', 'l', 'd'});
    disk.fill();
    waits.clear();
    host.rest_hook = record_wait;
    testing::internal::CaptureStderr();
    frame_with(KEY_F9);
    frame_with(KEY_F12);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_TRUE(waits[0].second == screen_with("Save failed", 128, 100));
    EXPECT_TRUE(waits[1].second == screen_with("Screen dump failed", 4, 4));
    for (const std::string &file : {slot_path(m, 0), std::string("5200dump-0001.png")})
        EXPECT_NE(said.find("wex5200: cannot write " + file + " (No space left on device)\n"),
                  std::string::npos)
            << said;
    EXPECT_EQ(read_text(slot_path(m, 0)), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path() / "states"), {}), 1)
        << "no temporary file";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 3)
        << "no screenshot beside the filler and the log";
}

// The dump is the picture as the console made it, the frame's top left 320 x 240, whatever the
// screen shows around it or at what size, in the console's colours at 8 bits whatever the host's
// palette holds.
TEST_F(Keys, ScreenDumpSavesTheTopLeftOfTheFrameWithTheConsolePalette) {
    BITMAP *saved_frame = host.frame_bitmap;
    host.frame_bitmap = create_bitmap_ex(8, 384, 300);
    for (int y = 0; y < 300; y++)
        for (int x = 0; x < 384; x++) putpixel(host.frame_bitmap, x, y, (x + 3 * y) & 0xFF);
    clear_to_color(host.screen, 9);
    for (int i = 0; i < 256; i++) host.palette[i] = {static_cast<unsigned char>(i / 4), 1, 2, 0};
    settings.screenshot = ScreenshotFormat::pcx;
    frame_with(KEY_F12);
    settings.screenshot = ScreenshotFormat::png;
    PALETTE saved;
    BITMAP *dump = load_pcx("5200dump-0001.pcx", saved);
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->w, 320);
    EXPECT_EQ(dump->h, 240);
    int wrong = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) wrong += getpixel(dump, x, y) != ((x + 3 * y) & 0xFF);
    EXPECT_EQ(wrong, 0);
    const std::vector<uint8_t> file = read_file("5200dump-0001.pcx");
    ASSERT_GT(file.size(), 769u);
    const uint8_t *palette = file.data() + file.size() - 768;
    EXPECT_EQ(palette[-1], 12);
    // 0xC8 is 86D922 in the console's colours.
    EXPECT_EQ(palette[3 * 0xC8], 0x86);
    EXPECT_EQ(palette[3 * 0xC8 + 1], 0xD9);
    EXPECT_EQ(palette[3 * 0xC8 + 2], 0x22);
    destroy_bitmap(dump);
    destroy_bitmap(host.frame_bitmap);
    host.frame_bitmap = saved_frame;
}

// A pause takes the keys typed during it: P, Enter or Space end it and are gone, Esc or F4 end the run
// from it, and others are dropped. With no key to come, the scripted host's pause ends at once.
TEST_F(Keys, PauseTakesTheKeysTypedDuringIt) {
    struct Case {
        const char *name;
        std::vector<int> during;
        bool halted;
    };
    const Case cases[] = {
        {"P again", {KEY_P}, false}, {"Enter", {KEY_1, KEY_ENTER}, false}, {"Space", {KEY_SPACE}, false},
        {"Esc", {KEY_ESC}, true},    {"F4", {KEY_2, KEY_F4}, true},        {"nothing to come", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        waits.clear();
        host.rest_hook = record_wait;
        host.halt_requested = false;
        release_keypad(); // the last case's key
        host_push_key(KEY_P, 'p');
        for (int k : c.during) host_push_key(k, 0);
        frame();
        ASSERT_FALSE(waits.empty());
        EXPECT_EQ(waits[0].first, 500u);
        EXPECT_TRUE(waits[0].second == screen_with("*PAUSED*", 128, 100));
        EXPECT_EQ(getpixel(host.screen, 130, 102), 0) << "cleared when it ends";
        EXPECT_EQ(host.halt_requested, c.halted);
        EXPECT_EQ(m.mem[KBCODE], 0x01) << "no key of the pause reached the game";
        if (c.halted) {
            host_drop_scripted_keys();
            continue;
        }
        const size_t waited = waits.size();
        host_push_key(KEY_3, '3');
        frame();
        EXPECT_EQ(waits.size(), waited) << "no second pause";
        EXPECT_EQ(m.mem[KBCODE], 0x1B) << "the key after the pause reaches the game";
    }
}

TEST_F(Keys, MousePollTakesTheMovement) {
    host.mdx = host.mdy = 99;
    do_mouse();
    EXPECT_EQ(host.mdx, 0);
    EXPECT_EQ(host.mdy, 0);
}

namespace {
// The host's input as the pots read it in the next frame.
struct PotCase {
    const char *name;
    int controller;
    std::vector<int> keys;
    int axis_x, axis_y, mdx, mdy;
    uint16_t address;
    int expected;
};

const PotCase pot_cases[] = {
    {"keyboard, nothing held: POT0", 0, {}, 0, 0, 0, 0, 0xE800, 114},
    {"keyboard, nothing held: POT1", 0, {}, 0, 0, 0, 0, 0xE801, 114},
    {"keyboard left", 0, {KEY_LEFT}, 0, 0, 0, 0, 0xE800, 20},
    {"keyboard right", 0, {KEY_RIGHT}, 0, 0, 0, 0, 0xE800, 220},
    {"keyboard left and right: low wins", 0, {KEY_LEFT, KEY_RIGHT}, 0, 0, 0, 0, 0xE800, 20},
    {"keyboard up", 0, {KEY_UP}, 0, 0, 0, 0, 0xE801, 20},
    {"keyboard down", 0, {KEY_DOWN}, 0, 0, 0, 0, 0xE801, 220},
    {"keyboard up and down: low wins", 0, {KEY_DOWN, KEY_UP}, 0, 0, 0, 0, 0xE801, 20},
    {"keyboard ignores the joystick", 0, {}, 100, 100, 0, 0, 0xE800, 114},
    {"keyboard arrows are not POT1's", 0, {KEY_LEFT}, 0, 0, 0, 0, 0xE801, 114},
    {"joystick centred", 1, {}, 0, 0, 0, 0, 0xE800, 114},
    {"joystick +128 clamps to 227", 1, {}, 128, 0, 0, 0, 0xE800, 227},
    {"joystick -128 clamps to 1", 1, {}, -128, 0, 0, 0, 0xE800, 1},
    {"joystick -114 gives 0, clamped to 1", 1, {}, -114, 0, 0, 0, 0xE800, 1},
    {"joystick -113 is the minimum unclamped", 1, {}, -113, 0, 0, 0, 0xE800, 1},
    {"joystick +114 gives 228, clamped to 227", 1, {}, 114, 0, 0, 0, 0xE800, 227},
    {"joystick +113 is the maximum unclamped", 1, {}, 113, 0, 0, 0, 0xE800, 227},
    {"joystick y", 1, {}, 0, -50, 0, 0, 0xE801, 64},
    {"joystick ignores the arrow keys", 1, {KEY_LEFT, KEY_UP}, 10, 20, 0, 0, 0xE800, 124},
    {"mouse still", 2, {}, 0, 0, 0, 0, 0xE800, 114},
    {"mouse ignores the joystick", 2, {}, 100, 100, 0, 0, 0xE801, 114},
    {"POT2 S", 1, {KEY_S}, 0, 0, 0, 0, 0xE802, 20},
    {"POT2 D", 2, {KEY_D}, 0, 0, 0, 0, 0xE802, 220},
    {"POT2 S and D: low wins", 0, {KEY_S, KEY_D}, 0, 0, 0, 0, 0xE802, 20},
    {"POT2 nothing held", 1, {}, 90, 90, 0, 0, 0xE802, 114},
    {"POT3 E", 2, {KEY_E}, 0, 0, 0, 0, 0xE803, 20},
    {"POT3 X", 1, {KEY_X}, 0, 0, 0, 0, 0xE803, 220},
    {"POT3 nothing held", 0, {KEY_UP}, 0, 0, 0, 0, 0xE803, 114},
    {"POT4", 0, {}, 0, 0, 0, 0, 0xE804, 128},
    {"POT7", 1, {}, 0, 0, 0, 0, 0xE807, 128},
    {"POT0 repeats at 0xE8F0", 0, {KEY_RIGHT}, 0, 0, 0, 0, 0xE8F0, 220},
    {"POT3 repeats at 0xE813", 0, {KEY_X}, 0, 0, 0, 0, 0xE813, 220},
};

// The mouse's movement reaches the pots through the poll in do_keys, and the scripted host has no
// way to move the mouse: its host_get_mouse_mickeys always reports none.
const PotCase mouse_cases[] = {
    {"mouse -1 truncates to 0", 2, {}, 0, 0, -1, 0, 0xE800, 114},
    {"mouse -3 truncates to -1", 2, {}, 0, 0, -3, 0, 0xE800, 113},
    {"mouse +3 truncates to 1", 2, {}, 0, 0, 3, 0, 0xE800, 115},
    {"mouse 300 clamps to 227", 2, {}, 0, 0, 300, 0, 0xE800, 227},
    {"mouse -300 clamps to 1", 2, {}, 0, 0, -300, 0, 0xE800, 1},
    {"mouse y", 2, {}, 0, 0, 0, -41, 0xE801, 94},
};

class Pots : public Keys {
  protected:
    void expect_reads(const PotCase &c) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
        for (int k : c.keys) key[k] = 1;
        settings.controller = c.controller;
        joy[0].stick[0].axis[0].pos = c.axis_x;
        joy[0].stick[0].axis[1].pos = c.axis_y;
        host_move_mouse(c.mdx, c.mdy);
        do_keys(m);
        EXPECT_EQ(POKEYread(m, c.address), c.expected);
    }
};
} // namespace

TEST_F(Pots, PotsFollowTheController) {
    for (const PotCase &c : pot_cases) expect_reads(c);
    EXPECT_EQ(log_text(), "");
}

TEST_F(Pots, PotsFollowTheMouseMovement) {
    for (const PotCase &c : mouse_cases) expect_reads(c);
}

TEST_F(Keys, TriggersAndTheUpperButtonFollowTheHost) {
    struct Case {
        const char *name;
        char space, backspace;
        int mouse, joy_lower, joy_upper;
        bool trigger0, trigger1, top_button;
    };
    const Case cases[] = {
        {"nothing held", 0, 0, 0, 0, 0, false, false, false},
        {"space", 1, 0, 0, 0, 0, true, false, false},
        {"left mouse button", 0, 0, 1, 0, 0, true, false, false},
        {"right mouse button alone", 0, 0, 2, 0, 0, false, false, false},
        {"first joystick button", 0, 0, 0, 1, 0, true, false, false},
        {"second joystick button", 0, 0, 0, 0, 1, false, false, true},
        {"backspace", 0, 1, 0, 0, 0, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        key[KEY_SPACE] = c.space;
        key[KEY_BACKSPACE] = c.backspace;
        mouse_b = c.mouse;
        joy[0].button[0].b = c.joy_lower;
        joy[0].button[1].b = c.joy_upper;
        do_keys(m);
        EXPECT_EQ(m.input.controller[0].trigger, c.trigger0);
        EXPECT_EQ(m.input.controller[1].trigger, c.trigger1);
        EXPECT_EQ(m.input.controller[0].top_button, c.top_button);
        EXPECT_FALSE(m.input.controller[1].top_button);
    }
}

// The settings file remaps the keyboard controllers' keys: the sticks, the buttons and the keypads.
TEST_F(Keys, RemappedKeysDriveTheControllers) {
    settings.keys[0].left = KEY_A;
    settings.keys[0].fire = KEY_LCONTROL;
    settings.keys[0].keypad[key_start] = KEY_ENTER;
    settings.keys[0].top = KEY_B;
    settings.keys[1].up = KEY_I;
    settings.keys[1].keypad[5] = KEY_5_PAD;
    key[KEY_A] = 1;
    key[KEY_LCONTROL] = 1;
    key[KEY_I] = 1;
    key[KEY_LEFT] = 1; // no longer a key of the stick
    do_keys(m);
    EXPECT_EQ(m.input.controller[0].pot_x, 20);
    EXPECT_TRUE(m.input.controller[0].trigger);
    EXPECT_EQ(m.input.controller[1].pot_y, 20);
    for (int k : {KEY_A, KEY_LCONTROL, KEY_I, KEY_LEFT}) key[k] = 0;
    struct Case {
        int scancode;
        uint16_t first, second;
        bool top;
    };
    const Case cases[] = {
        {KEY_ENTER, 1u << key_start, 0, false}, // the first controller's now, before the second's #
        {KEY_F1, 0, 0, false},                  // no longer Start
        {KEY_5_PAD, 0, 1u << 5, false},
        {KEY_B, 0, 0, true},
        {KEY_M, 0, 0, false},
        {KEY_MINUS, 1u << key_star, 0, false}, // the fixed second keys stay
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scancode);
        release_keypad();
        host_push_key(c.scancode, 0);
        do_keys(m);
        EXPECT_EQ(m.input.controller[0].keypad, c.first) << "typed";
        EXPECT_EQ(m.input.controller[1].keypad, c.second) << "typed";
        EXPECT_EQ(m.input.controller[0].top_button, c.top);
        // Held on the keyboard, a remapped keypad key stays down as long as it is held.
        release_keypad();
        key[c.scancode] = 1;
        for (int f = 0; f < 8; ++f) {
            do_keys(m);
            EXPECT_EQ(m.input.controller[0].keypad, c.first) << "held, frame " << f + 1;
            EXPECT_EQ(m.input.controller[1].keypad, c.second) << "held, frame " << f + 1;
        }
        key[c.scancode] = 0;
        do_keys(m);
        EXPECT_EQ(m.input.controller[0].keypad | m.input.controller[1].keypad, 0) << "let go";
    }
}

// Alt+1 to Alt+4 and Alt+Enter change the view during a run and reach neither keypad.
TEST_F(Keys, ViewKeysChangeTheViewAndReachNoKeypad) {
    const int saved_scale = settings.scale;
    const bool saved_fullscreen = settings.fullscreen;
    key_shifts = KB_ALT_FLAG;
    host_push_key(KEY_3, '3');
    key[KEY_3] = 1;
    do_keys(m);
    EXPECT_EQ(settings.scale, 3);
    EXPECT_EQ(m.input.controller[0].keypad, 0) << "neither typed nor held";
    key[KEY_3] = 0;
    host_push_key(KEY_ENTER, 13);
    do_keys(m);
    EXPECT_TRUE(settings.fullscreen);
    EXPECT_EQ(m.input.controller[1].keypad, 0);
    key_shifts = 0;
    host_push_key(KEY_3, '3');
    do_keys(m);
    EXPECT_EQ(m.input.controller[0].keypad, 1u << 3) << "without Alt, a keypad key";
    settings.scale = saved_scale;
    settings.fullscreen = saved_fullscreen;
}
