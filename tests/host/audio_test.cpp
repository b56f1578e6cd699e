#include "host/host.h"
#include "pokey/generator.h"
#include "support/host_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using namespace pokey_test;

namespace {

// A sound output that records what the host hands it.
struct TestSink {
    bool opens_ok = true;
    int opens = 0, closes = 0, frames = 0;
    int volume = -1;
    std::vector<uint8_t> samples; // every frame's, in order
};
TestSink sink;

const SoundSink test_sink = {
    [](int volume) {
        ++sink.opens;
        sink.volume = volume;
        return sink.opens_ok;
    },
    [](const uint8_t *samples, int count) {
        ++sink.frames;
        sink.samples.insert(sink.samples.end(), samples, samples + count);
    },
    [] { ++sink.closes; },
};

class AudioStream : public wex_test::HostMachineTest {
  protected:
    void SetUp() override {
        sink = TestSink{};
        host.sound_sink = &test_sink;
        settings.sound_on = 1;
        settings.volume = 200;
        host.visualise_sound = 0;
        reset_machine(m);
        log.clear();
    }
    void TearDown() override {
        kill5200sound();
        host.sound_sink = &allegro_sound_sink;
        host.visualise_sound = 0;
    }
    // The machine's vertical blank: the frame's samples are made.
    void vertical_blank() {
        m.antic.vcount = 247;
        updateANTIC(m);
    }
};

const char started[] = "Initialising POKEY emulation...\nInitialising audio stream...\n"
                       "Audio stream created and started.\n";

// Frames run fast or taken back are not heard; going fast, only every eighth frame is shown, and the
// log says how fast it went.
TEST_F(AudioStream, FramesRunFastOrTakenBackAreNotStreamed) {
    settings.throttle = 0;
    start_sound();
    host.framesdrawn = 0;
    key[KEY_TAB] = 1;
    do_keys(m);
    for (int f = 0; f < 16; ++f) between_frames(m);
    EXPECT_EQ(host.framesdrawn, 2);
    key[KEY_TAB] = 0;
    key[KEY_R] = 1;
    do_keys(m);
    between_frames(m);
    EXPECT_EQ(host.framesdrawn, 3);
    EXPECT_EQ(sink.frames, 0);
    key[KEY_R] = 0;
    do_keys(m);
    between_frames(m);
    EXPECT_EQ(sink.frames, 1);
    EXPECT_NE(log.text().find("Fast-forward: 16 frames in "), std::string::npos) << log.text();
    settings.throttle = 1;
}

// The chip's interrupt bytes are the machine's, reset with it; the host's start of a run only opens
// the sound.
TEST_F(AudioStream, InitPokeyWithSoundOnOpensTheStream) {
    m.pokey.irqst = 0x3F;
    m.pokey.irqen = 0xC0;
    start_sound();
    EXPECT_EQ(m.pokey.irqst, 0x3F);
    EXPECT_EQ(m.pokey.irqen, 0xC0);
    initPOKEY(m);
    EXPECT_EQ(m.pokey.irqst, 0xFF);
    EXPECT_EQ(m.pokey.irqen, 0);
    EXPECT_EQ(sink.opens, 1);
    EXPECT_EQ(sink.volume, 200);
    EXPECT_EQ(log_text(), started);
}

TEST_F(AudioStream, InitPokeyWithSoundOffOpensNothing) {
    settings.sound_on = 0;
    start_sound();
    EXPECT_EQ(sink.opens, 0);
    EXPECT_EQ(log_text(), "Sound disabled - POKEY emulation not started.\n");
    vertical_blank();
    stream_pokey(m);
    EXPECT_EQ(sink.frames, 0) << "no stream, nothing to fill";
}

TEST_F(AudioStream, StreamThatCannotOpenEndsTheProcess) {
    sink.opens_ok = false;
    EXPECT_EXIT(start_sound(), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(log_text(), "Initialising POKEY emulation...\nInitialising audio stream...\n"
                          "ERROR: audio stream open failed!\ninitPOKEY() failed. Exiting...\n");
}

TEST_F(AudioStream, StartReportsAFailedOpen) {
    sink.opens_ok = false;
    EXPECT_EXIT(start_sound(), ::testing::ExitedWithCode(1), "");
    kill5200sound();
    EXPECT_EQ(sink.closes, 0) << "a stream that never opened is not closed";
}

// Run with sound on, halt, run with sound off, halt: only the first halt stops a stream.
TEST_F(AudioStream, KillStopsOnlyAnOpenStream) {
    start_sound();
    log.clear();
    kill5200sound();
    EXPECT_EQ(sink.closes, 1);
    EXPECT_EQ(log_text(), "Audio stream stopped and destroyed.\n");

    settings.sound_on = 0;
    start_sound();
    log.clear();
    kill5200sound();
    EXPECT_EQ(sink.closes, 1);
    EXPECT_EQ(log_text(), "");
}

// The sink swapped during a run: the frames and the close still go to the one that was opened.
TEST_F(AudioStream, TheOpenedSinkKeepsTheRun) {
    start_sound();
    host.sound_sink = &allegro_sound_sink;
    vertical_blank();
    stream_pokey(m);
    kill5200sound();
    EXPECT_EQ(sink.frames, 1);
    EXPECT_EQ(sink.closes, 1);
}

TEST_F(AudioStream, EachFrameIsHandedToTheSink) {
    start_sound();
    POKEYwrite(m, 0xE801, 0x18);
    vertical_blank();
    stream_pokey(m);
    EXPECT_EQ(sink.frames, 1);
    EXPECT_EQ(sink.samples, std::vector<uint8_t>(355, 144));
}

// Every frame makes its samples whether or not the output has room, so the stream never stalls the
// generator: the frames joined are what the generator makes in one go.
TEST_F(AudioStream, FramesReachTheSinkWithoutABreak) {
    const std::vector<Write> tone = {{AUDC1, 0xAF}, {AUDF1, 99}, {AUDC2, 0xC8}, {AUDF2, 30}};
    Sound reference;
    start_generator(reference, tone);
    const std::vector<uint8_t> expected = generate(reference, 2489);

    start_sound();
    write_all(m.sound, tone);
    for (int frame = 0; frame < 7; ++frame) {
        vertical_blank();
        stream_pokey(m);
    }
    EXPECT_EQ(sink.frames, 7);
    EXPECT_EQ(sink.samples, expected);
}

// The visualiser's bitmap and the screen it is blitted to.
class Visualiser : public AudioStream {
  protected:
    void SetUp() override {
        AudioStream::SetUp();
        gfx = create_bitmap_ex(8, 256, 64);
        screen_bitmap = create_bitmap_ex(8, 640, 480);
        clear_to_color(gfx, 7);
        clear_to_color(screen_bitmap, 3);
        host.sndgfx = gfx;
        host.screen = screen_bitmap;
    }
    void TearDown() override {
        AudioStream::TearDown();
        host.sndgfx = nullptr;
        host.screen = nullptr;
        destroy_bitmap(gfx);
        destroy_bitmap(screen_bitmap);
    }
    // Each column's lit rows, or the colour found where it is neither 0 nor 15.
    static void expect_one_dot_per_column(BITMAP *b, int x0, int y0, const uint8_t *block) {
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y < 64; ++y)
                ASSERT_EQ(getpixel(b, x0 + x, y0 + y), y == block[8 * x] / 4 ? 15 : 0)
                    << "column " << x << " row " << y;
    }
    BITMAP *gfx = nullptr, *screen_bitmap = nullptr;
};

TEST_F(Visualiser, SilenceIsADottedLineOnRow32) {
    const std::vector<uint8_t> silence(block_samples, 128);
    draw_visualiser(silence.data());
    expect_one_dot_per_column(gfx, 0, 0, silence.data());
    EXPECT_EQ(getpixel(screen_bitmap, 0, 416), 3) << "the frames show it, not the drawing";
}

TEST_F(Visualiser, EveryEighthSampleIsPlotted) {
    // A flip every 308 ticks: the columns alternate between two rows.
    Sound s;
    start_generator(s, {{AUDC1, 0xAF}, {AUDF1, 10}});
    const std::vector<uint8_t> block = generate(s, block_samples);
    draw_visualiser(block.data());
    expect_one_dot_per_column(gfx, 0, 0, block.data());
    EXPECT_NE(std::count(block.begin(), block.end(), 98), 0);
}

TEST_F(Visualiser, NoScreenOrBitmapIsNoCrash) {
    const std::vector<uint8_t> silence(block_samples, 128);
    host.screen = nullptr;
    draw_visualiser(silence.data());
    EXPECT_EQ(getpixel(gfx, 10, 32), 15);
    host.sndgfx = nullptr;
    draw_visualiser(silence.data());
}

// The library's own voice. Without a system driver the library falls back to its silent sound
// driver, which still gives a voice here; where it does not, the checks are skipped.
class AllegroSoundSink : public Visualiser {
  protected:
    void SetUp() override {
        Visualiser::SetUp();
        if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0)
            GTEST_SKIP() << "install_sound failed without a system driver: " << allegro_error;
        installed = true;
        if (!allegro_sound_sink.open(128)) GTEST_SKIP() << "no voice without a sound card";
        opened = true;
    }
    void TearDown() override {
        if (opened) allegro_sound_sink.close();
        if (installed) remove_sound();
        Visualiser::TearDown();
    }
    bool installed = false, opened = false;
};

// The visualiser shows the last 2,048 samples the frames made, silence before the first, at every
// frame while it is on.
TEST_F(AllegroSoundSink, TheVisualiserShowsTheLastSamplesMade) {
    const std::vector<uint8_t> low(355, 0x10), high(355, 0xF0);
    allegro_sound_sink.frame(low.data(), 355);
    EXPECT_EQ(getpixel(gfx, 10, 32), 7) << "off: the bitmap is left alone";
    host.visualise_sound = 1;
    allegro_sound_sink.frame(high.data(), 355);
    std::vector<uint8_t> expected(2048 - 710, 128);
    expected.insert(expected.end(), low.begin(), low.end());
    expected.insert(expected.end(), high.begin(), high.end());
    expect_one_dot_per_column(gfx, 0, 0, expected.data());
}

} // namespace
