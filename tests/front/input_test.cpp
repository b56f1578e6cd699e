/*
 * Drives the keyboard and mouse handling one frame at a time: a test sets the emulated registers,
 * queues scancodes with host_push_key, calls do_keys and then looks at memory, the interrupt state
 * and the screen. Much of this is global state, so the fixture resets it before a test runs.
 * Interrupts are recognised by their traces: the program counter at the vector's target and the
 * stack pointer moved down. Messages are gone again when do_keys returns, so a hook called during
 * its waits copies the screen.
 */
#include "front/front.h"

#include "cpu/cpu.h"
#include "memory/memory.h"
#include "pokey/pokey.h"
#include "support/support.h"
#include "video/video.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace wex_test;

namespace {
// Addresses in gameImage: do_keys leaves the key code at KBCODE, and the value at CONSOL decides
// which controller's keys count.
constexpr uint16_t KBCODE = 0xE809, CONSOL = 0xC01F;

// The machine just after a frame with nothing pressed, with an IRQ vector to recognise its entry.
class Keys : public ::testing::Test {
  protected:
    void SetUp() override {
        initmapper();
        initimage();
        host_drop_scripted_keys();
        for (int k = 0; k < KEY_MAX; k++) key[k] = 0;
        // The IRQ vector, low byte first, points to 0x2000, away from the 0x1234 put in pc_reg, so
        // reaching 0x2000 proves that an interrupt was entered.
        gameImage[0xFFFE] = 0x00;
        gameImage[0xFFFF] = 0x20;
        pc_reg = 0x1234;
        s_reg = 0xFF;
        nmi_busy = irq_busy = irq_pending = 0;
        // A pending interrupt is a cleared bit here, so 0xFF means that none is pending.
        irqst = 0xFF;
        irqen = 0;
        if (!buffer) buffer = create_bitmap_ex(8, 320, 240);
        screen_bitmap = create_bitmap_ex(8, 320, 240);
        clear_to_color(screen_bitmap, 0);
        host_screen = screen_bitmap;
        previous_dir = std::filesystem::current_path();
        // The state file and the screen dump have fixed names relative to the current directory,
        // so the test moves to a temporary one.
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override {
        std::filesystem::current_path(previous_dir);
        host_rest_hook = nullptr;
        // Cleared before the bitmap is destroyed, so that host_screen is not left pointing at
        // freed memory.
        host_screen = nullptr;
        destroy_bitmap(screen_bitmap);
    }
    void frame_with(int scancode) {
        host_push_key(scancode, 0);
        do_keys();
    }
    // Entering an IRQ pushes three bytes, the program counter and the status. From 0xFF, one entry
    // leaves 0xFC and gives 3 / 3 = 1; two leave 0xF9 and give 2. The count holds only if s_reg
    // started at 0xFF.
    int interrupts_entered() const { return (0xFF - s_reg) / 3; }

    TempDir dir;
    LogCapture log;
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
        gameImage[CONSOL] = c.consol;
        // 0xAA marks an untouched byte and differs from the 0x01 stored when the scanned
        // controller has no key pressed.
        gameImage[KBCODE] = 0xAA;
        irqst = 0xFF;
        irqen = 0x40;
        s_reg = 0xFF;
        pc_reg = 0x1234;
        frame_with(c.scancode);
        EXPECT_EQ(gameImage[KBCODE], c.kbcode);
        // The keyboard interrupt is bit 6: 0xFF without 0x40 is 0xBF.
        EXPECT_EQ(irqst, c.interrupt ? 0xBF : 0xFF);
        EXPECT_EQ(interrupts_entered(), c.interrupt ? 1 : 0);
        if (c.interrupt) {
            EXPECT_EQ(pc_reg, 0x2000);
        }
        EXPECT_FALSE(host_keypressed());
    }
}

TEST_F(Keys, KeyboardInterruptNeedsItsEnableBit) {
    // Only bit 7 is enabled, the one Break uses, so the key sets its own status bit but does not
    // interrupt.
    irqen = 0x80;
    frame_with(KEY_5);
    EXPECT_EQ(gameImage[KBCODE], 0x15);
    EXPECT_EQ(irqst, 0xBF) << "the status bit is set pending all the same";
    EXPECT_EQ(interrupts_entered(), 0);
}

TEST_F(Keys, ACodeLastsOneFrameAndKeysQueueOnePerFrame) {
    irqen = 0x40;
    // Both keys are queued before the first frame. do_keys takes one per call; the third call
    // finds none and puts 0x01 back without an interrupt, hence two entries.
    host_push_key(KEY_1, '1');
    host_push_key(KEY_2, '2');
    do_keys();
    EXPECT_EQ(gameImage[KBCODE], 0x1F);
    do_keys();
    EXPECT_EQ(gameImage[KBCODE], 0x1D);
    do_keys();
    EXPECT_EQ(gameImage[KBCODE], 0x01);
    EXPECT_EQ(kbcode, 0);
    EXPECT_EQ(interrupts_entered(), 2);
}

TEST_F(Keys, BreakIgnoresTheConsolSelection) {
    for (uint8_t consol : {0, 1, 2, 3}) {
        SCOPED_TRACE(int(consol));
        gameImage[CONSOL] = consol;
        irqst = 0xFF;
        s_reg = 0xFF;
        irqen = 0x80;
        frame_with(KEY_M);
        EXPECT_EQ(irqst, 0x7F);
        EXPECT_EQ(interrupts_entered(), 1);
        irqst = 0xFF;
        // With the enable bit off the status bit still falls, but the count stays at the 1 from
        // the press before, because s_reg is not reset in between.
        irqen = 0x00;
        frame_with(KEY_M);
        EXPECT_EQ(irqst, 0x7F);
        EXPECT_EQ(interrupts_entered(), 1);
    }
}

TEST_F(Keys, HaltKeysStopTheRun) {
    for (int scancode : {KEY_F4, KEY_ESC}) {
        SCOPED_TRACE(scancode);
        log.clear();
        running = 1;
        timerTicks = 5000;
        frame_with(scancode);
        EXPECT_EQ(running, 0);
        EXPECT_EQ(timerTicks, 20);
        EXPECT_EQ(log.text(), "Halt pressed!\n");
    }
}

TEST_F(Keys, TogglesAndTheClockKey) {
    visualise_sound = 0;
    fps_on = 0;
    frame_with(KEY_F7);
    frame_with(KEY_F11);
    EXPECT_EQ(visualise_sound, 1);
    EXPECT_EQ(fps_on, 1);
    frame_with(KEY_F7);
    frame_with(KEY_F11);
    EXPECT_EQ(visualise_sound, 0);
    EXPECT_EQ(fps_on, 0);
    frame_with(KEY_TILDE);
    EXPECT_EQ(gameImage[0x0002], 0xFD);
}

namespace {
// What the screen showed during each wait of a hot key, with its length.
std::vector<std::pair<unsigned, std::vector<uint8_t>>> waits;

// Called with the length of a wait while the message is still on the screen. It is a plain
// function without access to the fixture, so it keeps its copies in the file-level waits, which
// tests clear before use. Pixels are stored row by row: (x, y) is at y * 320 + x.
void record_wait(unsigned ms) {
    std::vector<uint8_t> pixels(320 * 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) pixels[y * 320 + x] = static_cast<uint8_t>(getpixel(host_screen, x, y));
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
    host_rest_hook = record_wait;
    struct Case {
        int scancode;
        const char *text;
        int x, y;
    };
    const Case cases[] = {
        {KEY_F8, "Controller is now Joystick.", 4, 4}, {KEY_F8, "Controller is now Mouse.", 4, 4},
        {KEY_F8, "Controller is now Keyboard.", 4, 4}, {KEY_F9, "Saved State", 128, 100},
        {KEY_F10, "Loaded State", 128, 100},           {KEY_F12, "Screen dump saved as 5200dump.pcx", 4, 4},
    };
    // The rows depend on their order: F8 steps from controller to controller starting at 0, and
    // F10 loads the state that F9 has just saved.
    whichcon = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        clear_to_color(host_screen, 0);
        waits.clear();
        frame_with(c.scancode);
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_EQ(waits[0].first, 1000u);
        EXPECT_TRUE(waits[0].second == screen_with(c.text, c.x, c.y));
        EXPECT_EQ(getpixel(host_screen, c.x, c.y + 3), 0) << "the message is cleared after the wait";
    }
    EXPECT_EQ(whichcon, 0) << "three presses of F8 come back to the first controller";
}

TEST_F(Keys, FailedSnapshotsAreNotReportedAsDone) {
    waits.clear();
    host_rest_hook = record_wait;
    std::filesystem::create_directories("state/inside"); // neither saved over nor loaded
    testing::internal::CaptureStderr();
    frame_with(KEY_F9);
    frame_with(KEY_F10);
    std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_TRUE(waits[0].second == screen_with("Save failed", 128, 100));
    EXPECT_TRUE(waits[1].second == screen_with("Load failed", 128, 100));
    EXPECT_EQ(waits[1].first, 1000u);
    EXPECT_NE(errors.find("Unable to find state file to load."), std::string::npos) << errors;
}

TEST_F(Keys, ScreenDumpSavesTheTopLeftOfTheScreenWithTheConsolePalette) {
    BITMAP *big = create_bitmap_ex(8, 640, 480);
    // The pattern grows by 1 to the right and by 3 downwards, so swapped axes, scaling or a
    // shifted origin would not match.
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) putpixel(big, x, y, (x + 3 * y) & 0xFF);
    host_screen = big;
    // i / 4 keeps the red values within the 0 to 63 of an Allegro palette; entry 200 gives the 50
    // checked below.
    for (int i = 0; i < 256; i++) pal5200[i] = {static_cast<unsigned char>(i / 4), 1, 2, 0};
    frame_with(KEY_F12);
    PALETTE saved;
    BITMAP *dump = load_pcx("5200dump.pcx", saved);
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->w, 320);
    EXPECT_EQ(dump->h, 240);
    int wrong = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) wrong += getpixel(dump, x, y) != ((x + 3 * y) & 0xFF);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(saved[200].r, 50);
    destroy_bitmap(dump);
    host_screen = screen_bitmap;
    destroy_bitmap(big);
}

TEST_F(Keys, PauseShowsItsTextAndLeavesKeysInTheBuffer) {
    waits.clear();
    host_rest_hook = record_wait;
    // key holds which keys are down, apart from the queue that host_push_key fills. Without this
    // line nothing in the test would end the pause.
    key[KEY_SPACE] = 1; // the key that ends the pause is already down
    host_push_key(KEY_P, 'p');
    host_push_key(KEY_1, '1');
    do_keys();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0].first, 500u);
    EXPECT_TRUE(waits[0].second == screen_with("*PAUSED*", 128, 100));
    EXPECT_EQ(waits[1].first, 200u);
    EXPECT_EQ(getpixel(host_screen, 130, 102), 0);
    EXPECT_EQ(gameImage[KBCODE], 0x01);
    do_keys();
    EXPECT_EQ(gameImage[KBCODE], 0x1F) << "the key typed during the pause comes at the next frame";
}

TEST_F(Keys, MousePollTakesTheMovement) {
    // The start values are not zero, so the zeros below can come only from do_mouse.
    mdx = mdy = 99;
    do_mouse();
    EXPECT_EQ(mdx, 0);
    EXPECT_EQ(mdy, 0);
}
