/*
 * Checks the way from colour bytes to the host's screen: the colour table, the palette made from
 * it, the two ways of copying a frame to a bitmap, and present_frame, which ties copying, overlay,
 * frame counting and throttling together. The tests draw into ordinary memory bitmaps that stand
 * in as host_screen and read the pixels back. The throttle counts ticks in the shared variable
 * frame, so the timing tests have to advance it themselves, from a thread or from the rest hook,
 * or the wait would not end.
 */
#include "video/internal.h"
#include "video_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace video_test;

namespace {

// Red-green-blue of each colour byte, one hue per string, luminances 0-15 left to right.
const char *const documented_colours[16] = {
    "0000001C1C1C393939595959797979929292ABABABBCBCBC"
    "CDCDCDD9D9D9E6E6E6ECECECF2F2F2F8F8F8FFFFFFFFFFFF",
    "3917015E2304833008A54716C85F24E37820FF911DFFAB1D"
    "FFC51DFFCE34FFD84CFFE651FFF456FFF977FFFF98FFFF98",
    "451904721E119F241EB33A20C85122E36920FF811EFF8C25"
    "FF982CFFAE38FFC545FFC559FFC66DFFD587FFE4A1FFE4A1",
    "4A17047E1A0DB21D17C82119DF251CEC3B38FA5255FC6161"
    "FF706EFF7F7EFF8F8FFF9D9EFFABADFFB9BDFFC7CEFFC7CE",
    "0505683B136D7122728B2A8CA532A6B938BACD3ECFDB47DD"
    "EA51EBF45FF5FE6DFFFE7AFDFF87FBFF95FDFFA4FFFFA4FF",
    "280479400984590F9070249D8839AAA441C3C04ADCD054ED"
    "E05EFFE96DFFF27CFFF88AFFFF98FFFEA1FFFEABFFFEABFF",
    "35088A420AAD500CD06428D07945D08D4BD4A251D9B058EC"
    "BE60FFC56BFFCC77FFD183FFD790FFDB9DFFDFAAFFDFAAFF",
    "051E810626A5082FCA263DD4444CDE4F5AEE5A68FF6575FF"
    "7183FF8091FF90A0FF97A9FF9FB2FFAFBEFFC0CBFFC0CBFF",
    "0C048B2218A0382DB5483EC7584FDA6159EC6B64FF7A74FF"
    "8A84FF918EFF9998FFA5A3FFB1AEFFB8B8FFC0C2FFC0C2FF",
    "1D295A1D38761D48921C5CAC1C71C63286CF489BD94EA8EC"
    "55B6FF70C7FF8CD8FF93DBFF9BDFFFAFE4FFC3E9FFC3E9FF",
    "2F4302395202446103417A123E94214A9F2E57AB3B5CBD55"
    "61D07069E27A72F5847CFA8D87FF979AFFA6ADFFB6ADFFB6",
    "0A41080D540A10680D137D0F16921219A5141CB9171EC919"
    "21D91B47E42D6EF04078F74D83FF5B9AFF7AB2FF9AB2FF9A",
    "04410B05530E066611077714088817099B1A0BAF1D48C41F"
    "86D9228FE92499F927A8FC41B7FF5BC9FF6EDCFF81DCFF81",
    "02350F073F150C4A1C2D5F1E4F742059832464922882A12E"
    "A1B034A9C13AB2D241C4D945D6E149E4F04EF2FF53F2FF53",
    "26300124380323400551541B806931978135AF993AC2A73E"
    "D5B543DBC03DE1CB38E2D836E3E534EFF258FBFF7DFBFF7D",
    "401A02581F057024088D3A13AB511FB56427BF7730D0853A"
    "E19344EDA04EF9AD58FCB75CFFC160FFC671FFCB83FFCB83",
};

// The screen, hook and counters outlast a single test, so what a test installs here must be
// undone. TearDown destroys the screen only if a test made one, and clears the pointer so that the
// next test starts without it.
class PaletteTest : public VideoTest {
  protected:
    void TearDown() override {
        if (host_screen) destroy_bitmap(host_screen);
        host_screen = nullptr;
        host_frame_hook = nullptr;
        VideoTest::TearDown();
    }
    // Every frame pixel distinct enough to tell rows and columns apart.
    static void fill_frame() {
        // Neighbouring columns differ by 7 and neighbouring rows by 13, modulo 256: pixel 1,1 is
        // 20. Since 7 * 256 wraps to 0, column 256 repeats column 0, so a shift of exactly 256
        // columns would not show.
        for (int y = 0; y < gfxdest->h; ++y)
            for (int x = 0; x < gfxdest->w; ++x) gfxdest->line[y][x] = static_cast<uint8_t>(x * 7 + y * 13);
    }
};

TEST_F(PaletteTest, ColourTableIsTheDocumentedTable) {
    for (int n = 0; n < 256; ++n) {
        // The high four bits pick the hue's string and the low four its six-digit group: $1B is
        // string 1, characters 66-71, which read FFE651.
        const std::string hex = std::string(documented_colours[n >> 4]).substr((n & 15) * 6, 6);
        const unsigned rgb = std::stoul(hex, nullptr, 16);
        // The table keeps blue first and red third, the reverse of the digits in the string, with
        // a fourth byte of 0.
        EXPECT_EQ(colourtable[n][0], rgb & 0xFF) << "blue of " << n;
        EXPECT_EQ(colourtable[n][1], (rgb >> 8) & 0xFF) << "green of " << n;
        EXPECT_EQ(colourtable[n][2], rgb >> 16) << "red of " << n;
        EXPECT_EQ(colourtable[n][3], 0) << n;
    }
    const uint8_t yellow[4] = {0x51, 0xE6, 0xFF, 0x00};
    EXPECT_TRUE(std::equal(yellow, yellow + 4, colourtable[0x1B]));
}

TEST_F(PaletteTest, HostPaletteAndStrip) {
    host_screen = create_bitmap_ex(8, 640, 480);
    // $EE marks what the strip must leave alone: row 255 above it, row 265 below it and column 256
    // to its right.
    clear_to_color(host_screen, 0xEE);
    set5200palette();
    PALETTE now;
    get_palette(now);
    for (int n = 0; n < 256; ++n) {
        SCOPED_TRACE("colour " + std::to_string(n));
        // Allegro's palette entries run from 0 to 63, so each eight-bit part loses its low two
        // bits: $FF becomes 63.
        EXPECT_EQ(pal5200[n].r, colourtable[n][2] >> 2);
        EXPECT_EQ(pal5200[n].g, colourtable[n][1] >> 2);
        EXPECT_EQ(pal5200[n].b, colourtable[n][0] >> 2);
        EXPECT_EQ(now[n].r, pal5200[n].r);
        EXPECT_EQ(now[n].g, pal5200[n].g);
        EXPECT_EQ(now[n].b, pal5200[n].b);
        for (int y : {256, 260, 264}) EXPECT_EQ(getpixel(host_screen, n, y), n) << "strip row " << y;
        EXPECT_EQ(getpixel(host_screen, n, 255), 0xEE);
        EXPECT_EQ(getpixel(host_screen, n, 265), 0xEE);
    }
    EXPECT_EQ(getpixel(host_screen, 256, 260), 0xEE);
    EXPECT_EQ(pal5200[0x0F].r, 63) << "white";
    EXPECT_EQ(pal5200[0x00].r, 0) << "black";
}

// With no screen to draw the strip on, the palette must still be worked out: $51 >> 2 is 20.
TEST_F(PaletteTest, PaletteWithoutAScreen) {
    set5200palette();
    EXPECT_EQ(pal5200[0x1B].b, 0x51 >> 2);
}

TEST_F(PaletteTest, NormalOutputCopiesTheTopLeft384By240) {
    fill_frame();
    // The first target is narrower than the 384 columns copied, so the copy must be clipped; the
    // second is larger both ways, so its remainder must keep the 0 it was cleared to.
    for (auto [w, h] : {std::pair{320, 240}, std::pair{640, 480}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        BITMAP *target = create_bitmap_ex(8, w, h);
        clear_to_color(target, 0);
        blit_frame(gfxdest, target);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int expected = x < 384 && y < 240 ? gfxdest->line[y][x] : 0;
                if (target->line[y][x] != expected) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    // Setting y to h ends the outer loop as well, so a bad copy reports one pixel
                    // per size and not thousands.
                    y = h;
                    break;
                }
            }
        destroy_bitmap(target);
    }
}

TEST_F(PaletteTest, ScanlineOutputDoublesRowsOntoEvenScreenRows) {
    fill_frame();
    BITMAP *target = create_bitmap_ex(8, 640, 480);
    clear_to_color(target, 0);
    blit_frame_scanlines(gfxdest, target);
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Screen row 0 shows frame row 19 and row 420 shows 420 / 2 + 19 = 229. Odd rows and
            // those below 420 stay black, and each frame column fills two screen columns, so
            // columns 0-319 are seen.
            const bool drawn = y % 2 == 0 && y <= 420;
            const int expected = drawn ? gfxdest->line[y / 2 + 19][x / 2] : 0;
            // The count goes up on each mismatch, but only the first five are reported.
            if (target->line[y][x] != expected && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
    destroy_bitmap(target);
}

TEST_F(PaletteTest, PresentingAFrame) {
    host_screen = create_bitmap_ex(8, 320, 240);
    clear_to_color(gfxdest, 3);
    // A static can be counted by a lambda that captures nothing; it keeps its value between runs
    // of the test, hence the reset below.
    static int hook_calls;
    hook_calls = 0;
    host_frame_hook = [] { ++hook_calls; };
    fps_on = 1;
    fps = 60;
    // This byte supplies the 1A in the overlay text checked below.
    gameImage[0xE809] = 0x1A;
    // 41 frames over 60 ticks is the measurement to expect. The count then restarts at 1, as the
    // frame being presented belongs to the next one.
    framesdrawn = 41;
    fcounter = 60;
    present_frame();
    EXPECT_EQ(fps, 41) << "measured over the last 60 ticks";
    EXPECT_EQ(fcounter, 0);
    EXPECT_EQ(framesdrawn, 1);
    EXPECT_EQ(hook_calls, 1);
    // The overlay went into the frame, in colour 15 on colour 0, and with it onto the screen.
    BITMAP *text = create_bitmap_ex(8, 384, 300);
    // The reference has the frame's background colour 3, so the columns on either side of the text
    // compare equal too. The text says 60 although fps ends as 41: the overlay shows the value
    // from before the new measurement.
    clear_to_color(text, 3);
    textout_ex(text, font, "60 1A", 280, 24, 15, 0);
    for (int y = 24; y < 32; ++y)
        for (int x = 270; x < 330; ++x)
            ASSERT_EQ(getpixel(gfxdest, x, y), getpixel(text, x, y)) << x << "," << y;
    EXPECT_EQ(getpixel(host_screen, 281, 24), getpixel(gfxdest, 281, 24));
    EXPECT_EQ(getpixel(host_screen, 10, 10), 3);
    destroy_bitmap(text);
    fcounter = 59;
    present_frame();
    EXPECT_EQ(fps, 41) << "no new measurement before 60 ticks";
    EXPECT_EQ(framesdrawn, 2);
}

TEST_F(PaletteTest, PresentationFollowsTheScanlinesEntry) {
    fill_frame();
    host_screen = create_bitmap_ex(8, 640, 480);
    const int saved = dlg_main[menu_scanlines].flags;
    for (bool scanlines : {false, true}) {
        SCOPED_TRACE(scanlines ? "scan lines" : "normal");
        dlg_main[menu_scanlines].flags = scanlines ? saved | D_SELECTED : saved & ~D_SELECTED;
        clear_to_color(host_screen, 0);
        present_frame();
        // With scan lines on, screen pixel 100,0 comes from row 0 / 2 + 19 and column 100 / 2;
        // otherwise it comes from the same place in the frame.
        const int source_row = scanlines ? 19 : 0, source_column = scanlines ? 50 : 100;
        EXPECT_EQ(getpixel(host_screen, 100, 0), gfxdest->line[source_row][source_column]);
        EXPECT_EQ(getpixel(host_screen, 100, 1), scanlines ? 0 : gfxdest->line[1][100]);
    }
    // The menu entry is shared with other tests, so its flags go back as they were.
    dlg_main[menu_scanlines].flags = saved;
}

TEST_F(PaletteTest, ThrottleWaitsForTheTicks) {
    framespeed = 2;
    frame = 0;
    std::atomic<bool> ticking{true};
    // Stands in for the host's timer: without something raising frame, a framespeed of 2 would
    // wait for ever.
    std::thread timer([&] {
        while (ticking) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            ++frame;
        }
    });
    const auto start = std::chrono::steady_clock::now();
    present_frame();
    const auto waited = std::chrono::steady_clock::now() - start;
    // The thread uses this function's locals, so it is stopped and joined before they go, and
    // before frame is checked.
    ticking = false;
    timer.join();
    // Two 16 ms ticks are nominally 32 ms; the lower bound leaves room for a first tick that comes
    // early in the wait.
    EXPECT_GE(waited, std::chrono::milliseconds(25)) << "two ticks";
    EXPECT_LT(frame, 2) << "reset after the wait";
    framespeed = 0;
    frame = 5;
    present_frame();
    EXPECT_EQ(frame, 0) << "ticks that piled up are dropped";
}

// A timer whose ticks follow the clock, counted each time the throttle sleeps, so that the count
// does not depend on another thread being scheduled.
std::chrono::steady_clock::time_point timer_start;
int ticks_counted, sleeps;
void sleep_on_the_clock(unsigned ms) {
    ++sleeps;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // Counting from timer_start keeps rounding from adding up: 40 ms after the start makes 2 whole
    // ticks, so with 1 already counted frame rises by 1. A sleep that overruns delivers all its
    // ticks at once.
    const int ticks =
        static_cast<int>((std::chrono::steady_clock::now() - timer_start) / std::chrono::milliseconds(16));
    frame += ticks - ticks_counted;
    ticks_counted = ticks;
}

TEST_F(PaletteTest, ThrottleSleepsUntilTheLastTickIsNearlyDue) {
    host_rest_hook = sleep_on_the_clock;
    framespeed = 2;
    timer_start = std::chrono::steady_clock::now();
    ticks_counted = 0;
    frame = 0;
    present_frame(); // the wait ends on a tick, which the next wait counts from
    // Only ticks and sleeps of the second wait are judged; the first may start anywhere within a
    // tick.
    const int ticks_before = ticks_counted;
    sleeps = 0;
    present_frame();
    host_rest_hook = nullptr;
    framespeed = 0;
    EXPECT_GE(ticks_counted - ticks_before, 2);
    // Two ticks take 32 ms: a long sleep or two and a short one at the end, not one a millisecond.
    EXPECT_LE(sleeps, 6);
}

} // namespace
