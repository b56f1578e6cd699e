/*
 * Checks how the POKEY emulation opens, fills and closes its audio stream, and how the visualiser
 * plots the samples. Most tests replace the sound output with a recording one, call initPOKEY()
 * and then stream_pokey() once per frame, and look at the counters, the sample block, the log or
 * the bitmaps. That state is global, so the fixtures set it up before each test and put the sound
 * output and bitmap pointers back afterwards. The last test drives the Allegro output itself.
 */
#include "front/front.h"
#include "pokey/generator.h"
#include "support/support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using namespace pokey_test;

namespace {

// A sound output that records what the stream asks of it.
struct TestSink {
    bool opens_ok = true;
    bool block_free = true;
    int opens = 0, closes = 0, gets = 0, releases = 0;
    int volume = -1;
    uint8_t block[sound_block_samples];
};
TestSink sink;

// The lambdas capture nothing, so all they record goes into the global sink, which SetUp replaces
// with a fresh one for each test.
const SoundSink test_sink = {
    [](int volume) {
        ++sink.opens;
        sink.volume = volume;
        return sink.opens_ok;
    },
    []() -> uint8_t * {
        ++sink.gets;
        return sink.block_free ? sink.block : nullptr;
    },
    [] { ++sink.releases; },
    [] { ++sink.closes; },
};

class AudioStream : public ::testing::Test {
  protected:
    void SetUp() override {
        sink = TestSink{};
        // 0xEE marks samples nobody has written, so a test can tell an untouched block from a
        // filled one.
        std::fill(std::begin(sink.block), std::end(sink.block), 0xEE);
        sound_sink = &test_sink;
        sound_on = 1;
        sound_vol = 200;
        visualise_sound = 0;
    }
    void TearDown() override {
        // Must come before sound_sink is switched back, so that a stream the test left open is
        // closed through the output that opened it.
        kill5200sound();
        sound_sink = &allegro_sound_sink;
        visualise_sound = 0;
        sndgfx = nullptr;
        host_screen = nullptr;
    }
    wex_test::LogCapture log;
};

const char started[] = "Initialising POKEY emulation...\nInitialising audio stream...\n"
                       "Audio stream created and started.\n";

TEST_F(AudioStream, InitPokeyWithSoundOnOpensTheStream) {
    // Both registers start away from their expected reset values, so the checks below fail if
    // initPOKEY() leaves either alone.
    irqst = 0x3F;
    irqen = 0xC0;
    initPOKEY();
    EXPECT_EQ(irqst, 0xFF);
    EXPECT_EQ(irqen, 0);
    EXPECT_EQ(sink.opens, 1);
    EXPECT_EQ(sink.volume, 200);
    EXPECT_EQ(log.text(), started);
}

TEST_F(AudioStream, InitPokeyWithSoundOffOpensNothing) {
    sound_on = 0;
    irqst = 0x3F;
    initPOKEY();
    EXPECT_EQ(irqst, 0xFF);
    EXPECT_EQ(sink.opens, 0);
    EXPECT_EQ(log.text(), "Sound disabled - POKEY emulation not started.\n");
    stream_pokey();
    EXPECT_EQ(sink.gets, 0) << "no stream, nothing to fill";
}

TEST_F(AudioStream, StreamThatCannotOpenEndsTheProcess) {
    sink.opens_ok = false;
    // EXPECT_EXIT runs the call in a child process, so the child's changes to sink are not seen
    // here; the exit code and the log are what can be checked.
    EXPECT_EXIT(initPOKEY(), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(log.text(), "Initialising POKEY emulation...\nInitialising audio stream...\n"
                          "ERROR: audio stream open failed!\ninitPOKEY() failed. Exiting...\n");
}

TEST_F(AudioStream, StartReportsAFailedOpen) {
    sink.opens_ok = false;
    EXPECT_EQ(start5200sound(), 1);
    kill5200sound();
    EXPECT_EQ(sink.closes, 0) << "a stream that never opened is not closed";
}

// Run with sound on, halt, run with sound off, halt: only the first halt stops a stream.
TEST_F(AudioStream, KillStopsOnlyAnOpenStream) {
    initPOKEY();
    log.clear();
    kill5200sound();
    EXPECT_EQ(sink.closes, 1);
    EXPECT_EQ(log.text(), "Audio stream stopped and destroyed.\n");

    sound_on = 0;
    initPOKEY();
    log.clear();
    kill5200sound();
    EXPECT_EQ(sink.closes, 1);
    EXPECT_EQ(log.text(), "");
}

TEST_F(AudioStream, AFreeBlockIsFilledAndHandedBack) {
    initPOKEY();
    // Bit 4 of AUDC1 holds the output at the volume in the low four bits. Volume 8 gives a
    // constant 128 + 2 * 8 = 144 in each sample.
    POKEYwrite(0xE801, 0x18);
    stream_pokey();
    EXPECT_EQ(sink.releases, 1);
    EXPECT_EQ(std::count(std::begin(sink.block), std::end(sink.block), 144), sound_block_samples);
}

TEST_F(AudioStream, AFrameWithoutAFreeBlockLeavesTheGeneratorAlone) {
    const std::vector<Write> tone = {{AUDC1, 0xAF}, {AUDF1, 99}, {AUDC2, 0xC8}, {AUDF2, 30}};
    start_generator(tone);
    // The first block after the register writes. The stream must later produce exactly this, which
    // it could not if the five frames without a block had advanced the generator.
    const std::vector<uint8_t> reference = generate(sound_block_samples);

    initPOKEY();
    for (const Write &w : tone) Update_pokey_sound(w.reg, w.value, w.chip, w.gain);
    sink.block_free = false;
    for (int frame = 0; frame < 5; ++frame) stream_pokey();
    EXPECT_EQ(sink.releases, 0);
    EXPECT_EQ(std::count(std::begin(sink.block), std::end(sink.block), 0xEE), sound_block_samples);
    sink.block_free = true;
    stream_pokey();
    EXPECT_EQ(std::vector<uint8_t>(std::begin(sink.block), std::end(sink.block)), reference);
}

// The visualiser's bitmap and the screen it is blitted to.
class Visualiser : public AudioStream {
  protected:
    void SetUp() override {
        AudioStream::SetUp();
        gfx = create_bitmap_ex(8, 256, 64);
        screen_bitmap = create_bitmap_ex(8, 640, 480);
        // Colours 7 and 3 differ from the 0 and 15 the visualiser draws with, so untouched pixels
        // can be recognised.
        clear_to_color(gfx, 7);
        clear_to_color(screen_bitmap, 3);
        sndgfx = gfx;
        host_screen = screen_bitmap;
        initPOKEY();
    }
    void TearDown() override {
        // The base class clears sndgfx and host_screen first, so neither global points at a bitmap
        // once it is destroyed.
        AudioStream::TearDown();
        destroy_bitmap(gfx);
        destroy_bitmap(screen_bitmap);
    }
    // Each column's lit rows, or the colour found where it is neither 0 nor 15.
    static void expect_one_dot_per_column(BITMAP *b, int x0, int y0, const uint8_t *block) {
        // Column x shows sample 8 * x, at row sample / 4: 128 lights row 32, 98 lights row 24, and
        // the largest sample, 255, still fits on row 63.
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y < 64; ++y)
                ASSERT_EQ(getpixel(b, x0 + x, y0 + y), y == block[8 * x] / 4 ? 15 : 0)
                    << "column " << x << " row " << y;
    }
    BITMAP *gfx = nullptr, *screen_bitmap = nullptr;
};

TEST_F(Visualiser, SilenceIsADottedLineOnRow32) {
    visualise_sound = 1;
    stream_pokey();
    uint8_t silence[sound_block_samples];
    std::fill(std::begin(silence), std::end(silence), 128);
    expect_one_dot_per_column(gfx, 0, 0, silence);
    // The 64-row bitmap lands at the bottom left of the 480-line screen: 480 - 64 = 416.
    expect_one_dot_per_column(screen_bitmap, 0, 416, silence);
    EXPECT_EQ(getpixel(screen_bitmap, 256, 448), 3) << "nothing right of the visualiser";
    EXPECT_EQ(getpixel(screen_bitmap, 0, 415), 3) << "nothing above it";
}

TEST_F(Visualiser, EveryEighthSampleIsPlotted) {
    visualise_sound = 1;
    POKEYwrite(0xE801, 0xAF);
    POKEYwrite(0xE800, 10); // a flip every 308 ticks: columns alternate between rows
    stream_pokey();
    // The test output hands out its own array, so the samples can still be read after the block is
    // released.
    expect_one_dot_per_column(gfx, 0, 0, sink.block);
    // 98 is 128 - 2 * 15, the low level at volume 15. Finding it shows that the tone really swings
    // and the plot was not checked against a flat line.
    EXPECT_NE(std::count(std::begin(sink.block), std::end(sink.block), 98), 0);
}

TEST_F(Visualiser, OffLeavesTheBitmapAlone) {
    stream_pokey();
    EXPECT_EQ(sink.releases, 1);
    EXPECT_EQ(getpixel(gfx, 10, 32), 7);
    EXPECT_EQ(getpixel(screen_bitmap, 10, 448), 3);
}

TEST_F(Visualiser, NoScreenOrBitmapIsNoCrash) {
    visualise_sound = 1;
    host_screen = nullptr;
    stream_pokey();
    // Without a screen the bitmap is still drawn: silence lights row 32.
    EXPECT_EQ(getpixel(gfx, 10, 32), 15);
    sndgfx = nullptr;
    stream_pokey();
    EXPECT_EQ(sink.releases, 2);
}

// The library's own stream. Without a system driver the library falls back to its silent sound
// driver, which still gives a stream and blocks here; where it does not, the check is skipped.
TEST(AllegroSoundSink, OpensAndGivesABlock) {
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0)
        GTEST_SKIP() << "install_sound failed without a system driver: " << allegro_error;
    if (!allegro_sound_sink.open(128)) {
        remove_sound();
        GTEST_SKIP() << "play_audio_stream gave no stream without a sound card";
    }
    EXPECT_NE(audbuf, nullptr);
    uint8_t *block = nullptr;
    // Up to 100 tries with 10 ms rests, about a second in all, since a block may not be free
    // straight after opening.
    for (int tries = 0; tries < 100 && !block; ++tries) {
        block = allegro_sound_sink.get_block();
        if (!block) rest(10);
    }
    ASSERT_NE(block, nullptr) << "no free block within a second";
    std::fill(block, block + sound_block_samples, 128);
    allegro_sound_sink.release_block();
    allegro_sound_sink.close();
    EXPECT_EQ(audbuf, nullptr);
    remove_sound();
}

} // namespace
