#include "host/host.h"
#include "support/host_support.h"
#include "support/screen_text.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using wex_test::text_at;

namespace {

// A machine's frame, the host's copy of it and a screen to present it on.
class PaletteTest : public wex_test::MachineTest {
  protected:
    void SetUp() override {
        saved_frame_bitmap = host.frame_bitmap;
        host.frame_bitmap = create_bitmap_ex(8, frame_width, frame_height);
        clear_to_color(host.frame_bitmap, 0xEE);
        settings.throttle = 0;
        host.fps_on = 0;
        settings.scanlines = false;
    }
    void TearDown() override {
        if (host.screen) destroy_bitmap(host.screen);
        host.screen = nullptr;
        host.rest_hook = nullptr;
        destroy_bitmap(host.frame_bitmap);
        host.frame_bitmap = saved_frame_bitmap;
        settings.throttle = 0;
        host.fps_on = 0;
        settings.scanlines = false;
    }
    // Every pixel distinct enough to tell rows and columns apart.
    static uint8_t pattern(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13); }
    void fill_frame() {
        for (int y = 0; y < frame_height; ++y)
            for (int x = 0; x < frame_width; ++x) m.video.gfxdest[y][x] = pattern(x, y);
    }
    static void fill_bitmap(BITMAP *b) {
        for (int y = 0; y < b->h; ++y)
            for (int x = 0; x < b->w; ++x) b->line[y][x] = pattern(x, y);
    }
    BITMAP *saved_frame_bitmap = nullptr;
};

TEST_F(PaletteTest, HostPaletteAndStrip) {
    host.screen = create_bitmap_ex(8, 640, 480);
    clear_to_color(host.screen, 0xEE);
    set5200palette();
    PALETTE now;
    get_palette(now);
    for (int n = 0; n < 256; ++n) {
        SCOPED_TRACE("colour " + std::to_string(n));
        EXPECT_EQ(host.palette[n].r, colourtable[n][2] >> 2);
        EXPECT_EQ(host.palette[n].g, colourtable[n][1] >> 2);
        EXPECT_EQ(host.palette[n].b, colourtable[n][0] >> 2);
        EXPECT_EQ(now[n].r, host.palette[n].r);
        EXPECT_EQ(now[n].g, host.palette[n].g);
        EXPECT_EQ(now[n].b, host.palette[n].b);
        // The display has the colour table's own 8 bits a component.
        EXPECT_EQ(getr32(host.display_pixels[n]), colourtable[n][2]);
        EXPECT_EQ(getg32(host.display_pixels[n]), colourtable[n][1]);
        EXPECT_EQ(getb32(host.display_pixels[n]), colourtable[n][0]);
        for (int y : {256, 260, 264}) EXPECT_EQ(getpixel(host.screen, n, y), n) << "strip row " << y;
        EXPECT_EQ(getpixel(host.screen, n, 255), 0xEE);
        EXPECT_EQ(getpixel(host.screen, n, 265), 0xEE);
    }
    EXPECT_EQ(getpixel(host.screen, 256, 260), 0xEE);
    EXPECT_EQ(host.palette[0x0F].r, 63) << "white";
    EXPECT_EQ(host.palette[0x00].r, 0) << "black";
}

TEST_F(PaletteTest, PaletteWithoutAScreen) {
    set5200palette();
    EXPECT_EQ(host.palette[0x1B].b, 0x51 >> 2);
}

TEST_F(PaletteTest, NormalOutputCopiesTheTopLeft384By240) {
    fill_bitmap(host.frame_bitmap);
    for (auto [w, h] : {std::pair{320, 240}, std::pair{640, 480}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        BITMAP *target = create_bitmap_ex(8, w, h);
        clear_to_color(target, 0);
        blit_frame(host.frame_bitmap, target);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int expected = x < 384 && y < 240 ? host.frame_bitmap->line[y][x] : 0;
                if (target->line[y][x] != expected) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    y = h;
                    break;
                }
            }
        destroy_bitmap(target);
    }
}

// Each case scales a 320 x 240 screen whose pixels tell rows and columns apart onto a larger one at
// an offset, and every pixel of the target is checked.
TEST_F(PaletteTest, ScaledCopiesKeepTheShapeAndDarkenTheScanLines) {
    set5200palette();
    BITMAP *from = create_bitmap_ex(8, 320, 240);
    fill_bitmap(from);
    struct Case {
        Placement p;
        bool scanlines;
    };
    const Case cases[] = {{{1, 0, 0}, false}, {{1, 0, 0}, true},  {{2, 0, 0}, false},
                          {{2, 0, 0}, true},  {{3, 7, 5}, false}, {{3, 7, 5}, true},
                          {{4, 0, 0}, false}, {{4, 0, 0}, true},  {{2, 80, 60}, true}};
    for (const Case &c : cases) {
        const int f = c.p.factor;
        SCOPED_TRACE(std::to_string(f) + "x at " + std::to_string(c.p.x) + "," + std::to_string(c.p.y) +
                     (c.scanlines ? " with scan lines" : ""));
        BITMAP *to = create_bitmap_ex(32, 320 * f + 2 * c.p.x, 240 * f + 2 * c.p.y);
        constexpr uint32_t outside = 0x123456;
        clear_to_color(to, outside);
        for (int r = 0; r < 240; ++r) scale_row(from, r, to, c.p, c.scanlines, 320);
        int wrong = 0;
        for (int y = 0; y < to->h; ++y)
            for (int x = 0; x < to->w; ++x) {
                const int sx = x - c.p.x, sy = y - c.p.y;
                uint32_t expected = outside;
                if (sx >= 0 && sy >= 0 && sx < 320 * f && sy < 240 * f) {
                    const int source = pattern(sx / f, sy / f), copy = sy % f;
                    expected = host.display_pixels[source];
                    if (c.scanlines && f > 1 && copy >= f - f / 2) expected = makecol32(0, 0, 0);
                    if (c.scanlines && f == 1 && sy % 2)
                        expected = host.display_pixels[(source & 0xF0) | (source & 0x0F) / 2];
                }
                const uint32_t seen = reinterpret_cast<uint32_t *>(to->line[y])[x];
                if (seen != expected && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
        destroy_bitmap(to);
    }
    destroy_bitmap(from);
}

TEST(Placement, TheLargestWholeMultipleThatFitsCentred) {
    struct Case {
        int display_w, display_h, w, h;
        Placement expected;
    };
    const Case cases[] = {
        {320, 240, 320, 240, {1, 0, 0}},      {640, 480, 320, 240, {2, 0, 0}},
        {1280, 960, 320, 240, {4, 0, 0}},     {1280, 800, 320, 240, {3, 160, 40}},
        {800, 600, 320, 240, {2, 80, 60}},    {640, 480, 640, 480, {1, 0, 0}},
        {960, 720, 640, 480, {1, 160, 120}},  {1280, 960, 640, 480, {2, 0, 0}},
        {1920, 1080, 320, 240, {4, 320, 60}}, {300, 200, 320, 240, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " on " +
                     std::to_string(c.display_w) + " x " + std::to_string(c.display_h));
        const Placement p = place(c.display_w, c.display_h, c.w, c.h);
        EXPECT_EQ(p.factor, c.expected.factor);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

TEST_F(PaletteTest, CopyFrameTakesTheShownRows) {
    fill_frame();
    copy_frame(m);
    int wrong = 0;
    for (int y = 0; y < frame_height; ++y)
        for (int x = 0; x < frame_width; ++x)
            wrong += host.frame_bitmap->line[y][x] != (y < 240 ? pattern(x, y) : 0xEE);
    EXPECT_EQ(wrong, 0);
}

TEST_F(PaletteTest, PresentingAFrame) {
    host.screen = create_bitmap_ex(8, 320, 240);
    std::memset(m.video.gfxdest, 3, sizeof m.video.gfxdest);
    host.fps_on = 1;
    host.fps = 60;
    m.mem[0xE809] = 0x1A;
    host.framesdrawn = 41;
    host.fps_since = std::chrono::steady_clock::now() - std::chrono::milliseconds(1025);
    present_frame(m);
    EXPECT_EQ(host.fps, 40) << "41 frames over 1.025 s";
    EXPECT_EQ(host.framesdrawn, 1);
    // The overlay went onto the host's copy, and with it onto the screen.
    EXPECT_EQ(text_at(host.frame_bitmap, 320 - 8 * 14, 24, 14), "60 fps  key 1A");
    EXPECT_EQ(getpixel(host.screen, 300, 24), getpixel(host.frame_bitmap, 300, 24));
    EXPECT_EQ(getpixel(host.screen, 10, 10), 3);
    const long threes =
        std::count(&m.video.gfxdest[0][0], &m.video.gfxdest[0][0] + sizeof m.video.gfxdest, 3);
    EXPECT_EQ(threes, long(sizeof m.video.gfxdest)) << "the machine's own frame has no overlay";
    present_frame(m);
    EXPECT_EQ(host.fps, 40) << "no new measurement before a second";
    EXPECT_EQ(host.framesdrawn, 2);
}

// F11's figures are named and end at the picture's right edge, however many digits the rate has;
// the frame's columns past the picture keep the frame.
TEST_F(PaletteTest, TheFrameRateAndKeyAreNamedWithinThePicture) {
    std::memset(m.video.gfxdest, 3, sizeof m.video.gfxdest);
    host.fps_on = 1;
    struct Case {
        int fps;
        uint8_t key;
        const char *shown;
    };
    const Case cases[] = {
        {60, 0x01, "60 fps  key 01"}, {1234, 0x1F, "1234 fps  key 1F"}, {99999, 0xFF, "99999 fps  key FF"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        host.fps = c.fps;
        host.fps_since = std::chrono::steady_clock::now();
        m.mem[0xE809] = c.key;
        present_frame(m);
        const int cells = static_cast<int>(std::strlen(c.shown));
        EXPECT_EQ(text_at(host.frame_bitmap, 320 - 8 * cells, 24, cells), c.shown);
        EXPECT_EQ(getpixel(host.frame_bitmap, 320 - 8 * cells - 1, 27), 3) << "nothing more to its left";
        for (int y = 24; y < 32; ++y)
            for (int x = 320; x < 384; ++x) ASSERT_EQ(getpixel(host.frame_bitmap, x, y), 3) << x << "," << y;
    }
}

// The host's screen takes the frame as it is, scan lines or not; the visualiser, when it is on, lies
// over its bottom left corner on either screen size.
TEST_F(PaletteTest, PresentationPutsTheFrameOnTheHostScreenWithTheVisualiser) {
    fill_frame();
    BITMAP *saved_sndgfx = host.sndgfx;
    host.sndgfx = create_bitmap_ex(8, 256, 64);
    clear_to_color(host.sndgfx, 0x55);
    for (auto [w, h] : {std::pair{320, 240}, std::pair{640, 480}})
        for (bool on : {false, true}) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) +
                         (on ? ", visualiser and scan lines" : ""));
            host.screen = create_bitmap_ex(8, w, h);
            clear_to_color(host.screen, 0);
            settings.scanlines = on;
            host.visualise_sound = on;
            present_frame(m);
            EXPECT_EQ(getpixel(host.screen, 100, 1), m.video.gfxdest[1][100]);
            EXPECT_EQ(getpixel(host.screen, 300, h - 65), h == 240 ? m.video.gfxdest[h - 65][300] : 0);
            EXPECT_EQ(getpixel(host.screen, 10, h - 1), on ? 0x55 : h == 240 ? m.video.gfxdest[239][10] : 0);
            EXPECT_EQ(getpixel(host.screen, 255, h - 64), on         ? 0x55
                                                          : h == 240 ? m.video.gfxdest[176][255]
                                                                     : 0);
            EXPECT_NE(getpixel(host.screen, 256, h - 64), 0x55);
            destroy_bitmap(host.screen);
        }
    host.screen = nullptr;
    host.visualise_sound = 0;
    destroy_bitmap(host.sndgfx);
    host.sndgfx = saved_sndgfx;
}

// The scripted host's sleep, for real.
void sleep_for_real(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Frames keep the machine's time, 262 lines of 114 cycles at 1,787,520 Hz, the throttle's number of
// them a frame, by deadlines on the clock: a sleep that overshoots is made up by the next one.
TEST_F(PaletteTest, TheThrottleKeepsTheConsolesFrameRate) {
    host.rest_hook = sleep_for_real;
    const double console_frame = 262 * 114 / 1787520.0;
    for (auto [throttle, frames] : {std::pair{1, 60}, std::pair{2, 30}}) {
        SCOPED_TRACE("throttle " + std::to_string(throttle));
        settings.throttle = throttle;
        present_frame(m); // the first frame after the menu starts the count
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) present_frame(m);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double expected = frames * throttle * console_frame;
        EXPECT_GE(seconds, expected - 0.002);
        EXPECT_LT(seconds, expected + 0.040) << "a busy machine may wake the last sleep late";
    }
}

// A frame late by more than the throttle's period starts the count again: the frames after it come
// at the usual pace, two periods for the late one and the two after it, not at once to make up the
// time. (A busy machine can only make them take longer.)
TEST_F(PaletteTest, LateFramesAreNotMadeUp) {
    host.rest_hook = sleep_for_real;
    settings.throttle = 1;
    present_frame(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) present_frame(m);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 2 * 262 * 114 / 1787520.0 - 0.001);
}

} // namespace
