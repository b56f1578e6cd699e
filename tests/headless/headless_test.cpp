/*
 * Runs the emulator program headless through command lines and checks what comes out: exit status,
 * summary line, standard error text, 5200.log and the files it was told to write. The tests built
 * on Headless work in a directory that holds 5200.bin and cart.bin; there run gives the exit
 * status and leaves the error text in errors, while summary gives the summary line's fields by
 * name. Both errors and the log are read straight after the run they belong to, before another run
 * follows. Pictures, sound and states are judged by reading the files back, often against a second
 * run that must end in the same place. WavFile alone is also driven directly, since its size limit
 * is far beyond what a test run could reach.
 */
#include "headless/wav.h"
#include "support/programs.h"
#include "support/support.h"

#include <allegro.h>
#include <cmath>
#include <csetjmp>
#include <functional>
#include <gtest/gtest.h>
#include <png.h>
#include <set>
#include <sstream>

using namespace wex_test;

namespace {
using Headless = front_test::HeadlessProgram;
} // namespace

// Takes the summary line apart word by word against a table of names and forms, so a field that is
// missing, renamed, moved or badly formed fails under its own name.
TEST_F(Headless, SummaryLine) {
    std::string out;
    ASSERT_EQ(run("--headless --frames 30 cart.bin", &out), 0) << errors;
    // One line of fields in this order, each of its form: digits, a decimal, hexadecimal of a width.
    auto only = [](const std::string &v, const char *chars) {
        // The empty value is refused first: find_first_not_of finds nothing in an empty string
        // either, so "pc=" with no digits would otherwise pass.
        return !v.empty() && v.find_first_not_of(chars) == std::string::npos;
    };
    auto digits = [only](const std::string &v) { return only(v, "0123456789"); };
    // A leading point is refused: ".5" fails, while "0.5" and a plain "30" pass.
    auto decimal = [only](const std::string &v) { return only(v, "0123456789.") && v.find('.') != 0; };
    // The inner function outlives this call, so it holds copies of only and width; references to
    // them would dangle by the time the table uses it. Lower-case digits fail as well as a wrong
    // width: hex(2) takes "0A" but neither "0a" nor "A".
    auto hex = [only](size_t width) {
        return
            [only, width](const std::string &v) { return v.size() == width && only(v, "0123456789ABCDEF"); };
    };
    const std::vector<std::pair<std::string, std::function<bool(const std::string &)>>> forms = {
        {"frames", [](const std::string &v) { return v == "30"; }},
        {"cycles", digits},
        {"seconds", decimal},
        {"fps", decimal},
        {"pc", hex(4)},
        {"a", hex(2)},
        {"x", hex(2)},
        {"y", hex(2)},
        {"s", hex(2)},
        {"p", hex(2)}};
    // Ending in a newline and holding just one newline together mean a single whole line, with
    // nothing printed before or after it.
    ASSERT_TRUE(out.ends_with("\n") && std::count(out.begin(), out.end(), '\n') == 1) << out;
    std::istringstream words(out);
    std::string cycles_text;
    for (const auto &[name, form] : forms) {
        std::string word;
        words >> word;
        // The equals sign is part of the comparison, so the short names cannot match longer ones:
        // for "s" the word must begin "s=", which "seconds=" does not. It has to be an ASSERT, as
        // the substr below throws on a word shorter than the name and its sign.
        ASSERT_EQ(word.substr(0, name.size() + 1), name + "=") << out;
        const std::string value = word.substr(name.size() + 1);
        EXPECT_TRUE(form(value)) << name << " " << value;
        if (name == "cycles") cycles_text = value;
    }
    std::string more;
    EXPECT_FALSE(words >> more) << "nothing more: " << out;
    const double cycles = std::stod(cycles_text);
    // 30 * 262 * 114 is 896,040 cycles, and the margin is one frame, 29,868. That leaves room for
    // a first frame that is not a full one.
    EXPECT_NEAR(cycles, 30 * 262 * 114, 262 * 114) << "about 30 frames of processor time";
    std::string log = read_text(dir / "5200.log");
    // rfind with position 0 can match only at the start, so this is a test for a prefix: the log
    // opens with the version line and nothing comes before it.
    EXPECT_EQ(log.rfind("Wex's 5200 Emulator V0.51PIa\n\nInitialising ", 0), 0u) << log;
    for (const char *line : {"Bitmaps created OK.\n", "5200 palette set.\n", "5200 ROM loaded.\n",
                             "Loading cartridge cart.bin ...\n", "32k cart.\n", "Resetting 6502...\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// The registers in the summary are how the cartridge reports its input: by the values expected
// here, A holds the last key's code, X the number of keys that arrived and Y the fire button, 0
// while pressed.
TEST_F(Headless, ScriptedKeysReachKbcodeAndTheKeyboardInterrupt) {
    auto none = summary("--frames 20 cart.bin");
    EXPECT_EQ(none["a"], "00");
    EXPECT_EQ(none["x"], "00");
    EXPECT_EQ(none["y"], "01") << "fire not pressed";

    auto one = summary("--frames 20 --press 5:1 cart.bin");
    EXPECT_EQ(one["a"], "1F") << "keypad 1";
    EXPECT_EQ(one["x"], "01");

    // Keys 1 and F1 are both asked for in frame 5 and must not merge into one: with the 0 of frame
    // 9, X counts three.
    auto two = summary("--frames 20 --press 5:1 --press 5:F1 --press 9:0 cart.bin");
    EXPECT_EQ(two["a"], "05") << "keypad 0 came last";
    EXPECT_EQ(two["x"], "03") << "two keys in one frame come in two frames";

    // A hold includes its last frame. With 1-20 in a run of 20 frames fire is still down when the
    // registers are read; with 2-10 it has been up for ten frames.
    EXPECT_EQ(summary("--frames 20 --hold 1-20:SPACE cart.bin")["y"], "00") << "fire held to the end";
    EXPECT_EQ(summary("--frames 20 --hold 2-10:SPACE cart.bin")["y"], "01") << "fire released after frame 10";
}

TEST_F(Headless, HaltKeyEndsTheRunBeforeItsFrameIsShown) {
    for (const char *halt : {"ESC", "F4"}) {
        SCOPED_TRACE(halt);
        // The halt key comes in frame 10 and the count is 9: the frame that sees the key is not
        // counted as run.
        EXPECT_EQ(summary(std::string("--frames 100 --press 10:") + halt + " cart.bin")["frames"], "9");
        EXPECT_NE(read_text(dir / "5200.log").find("Halt pressed!\n"), std::string::npos);
    }
}

TEST_F(Headless, ScreenshotShowsTheLastFrameWithTheConsolePalette) {
    summary("--frames 10 --screenshot shot.pcx cart.bin");
    PALETTE pal;
    BITMAP *shot = load_pcx((dir / "shot.pcx").c_str(), pal);
    // An ASSERT, because the picture is used through the pointer from here on and load_pcx gives
    // null when it cannot read the file.
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 320);
    EXPECT_EQ(shot->h, 240);
    int band = 0, background = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            int c = getpixel(shot, x, y);
            // The comparison adds 1 or 0, so the two sums count pixels by palette index wherever
            // they lie.
            band += c == 0x1A;
            background += c == 0x46;
        }
    destroy_bitmap(shot);
    // The full band would be 78 * 320 = 24,960 pixels; more than 60 * 320 = 19,200 is asked for,
    // so up to 5,759 pixels of it may be covered by something else.
    EXPECT_GT(band, 320 * 60) << "the band of 78 lines";
    EXPECT_GT(background, 320 * 60);
    // 0x46 is CD3ECF and 0x1A FFD84C in the console's colours, in 6 bits.
    EXPECT_EQ(pal[0x46].r, 0xCD / 4);
    // Allegro's palette runs from 0 to 63 a component, so the low two bits of each 8-bit value are
    // lost: 0x3E is 62 and becomes 15.
    EXPECT_EQ(pal[0x46].g, 0x3E / 4);
    EXPECT_EQ(pal[0x46].b, 0xCF / 4);
    EXPECT_EQ(pal[0x1A].g, 0xD8 / 4);
    EXPECT_FALSE(std::filesystem::exists(dir / "5200dump.pcx"));
}

namespace {
// An indexed PNG's pixels and palette, read with libpng; empty when it is not one.
struct IndexedPng {
    // The sizes stay 0 when the file cannot be opened or is not an 8-bit palette picture, so the
    // caller's check of width and height also catches those cases.
    int w = 0, h = 0;
    // One palette index a byte, row after row from the top without padding: pixel (x, y) is at y *
    // w + x.
    std::vector<uint8_t> pixels;
    std::vector<png_color> palette;
};
IndexedPng read_png(const std::filesystem::path &path) {
    IndexedPng image;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 the first time through. A libpng error jumps back to it with another value,
    // which skips the reading but still reaches the clean-up below.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        // A depth of 8 is needed as well as the palette: only then is a pixel a whole byte and a
        // row exactly w bytes, as the buffer below is laid out.
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8) {
            image.w = static_cast<int>(png_get_image_width(png, info));
            image.h = static_cast<int>(png_get_image_height(png, info));
            png_colorp colours;
            int count;
            png_get_PLTE(png, info, &colours, &count);
            image.palette.assign(colours, colours + count);
            // The rows are written straight into this buffer, so it must have its full size before
            // the loop.
            image.pixels.resize(static_cast<size_t>(image.w) * image.h);
            for (int y = 0; y < image.h; ++y)
                png_read_row(png, &image.pixels[static_cast<size_t>(y) * image.w], nullptr);
        }
    }
    // Both paths come through here, the picture read and the jump after an error, so libpng's
    // structures and the file are released either way.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return image;
}
} // namespace

// A name ending in .png, in either case, gives a PNG of the same frame, with the console's colours
// exactly; any other name a PCX.
TEST_F(Headless, PngScreenshotsHoldTheFrameInTheConsolesColours) {
    // Each picture comes from a run of its own. Comparing them relies on the emulation being
    // repeatable: the same ten frames of the same cartridge must draw the same last frame.
    summary("--frames 10 --screenshot shot.pcx cart.bin");
    summary("--frames 10 --screenshot shot.png cart.bin");
    summary("--frames 10 --screenshot SHOT.PNG cart.bin");
    summary("--frames 10 --screenshot shot.bmp cart.bin");
    PALETTE pal;
    BITMAP *pcx = load_pcx((dir / "shot.pcx").c_str(), pal);
    ASSERT_NE(pcx, nullptr);
    for (const char *name : {"shot.png", "SHOT.PNG"}) {
        SCOPED_TRACE(name);
        const IndexedPng png = read_png(dir / name);
        // The sizes are checked with ASSERT before any pixel or colour is indexed, as a failed
        // read leaves both vectors empty.
        ASSERT_EQ(png.w, 320);
        ASSERT_EQ(png.h, 240);
        ASSERT_EQ(png.palette.size(), 256u);
        // Differing pixels are summed into one number, so a wrong picture gives one failure rather
        // than up to 76,800.
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                wrong += png.pixels[static_cast<size_t>(y) * 320 + x] != getpixel(pcx, x, y);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(png.palette[0x46].red, 0xCD);
        EXPECT_EQ(png.palette[0x46].green, 0x3E);
        EXPECT_EQ(png.palette[0x46].blue, 0xCF);
        EXPECT_EQ(png.palette[0x1B].blue, 0x51);
    }
    destroy_bitmap(pcx);
    EXPECT_EQ(read_file(dir / "shot.bmp"), read_file(dir / "shot.pcx")) << "other names are PCX";
    // Read by another program, the PCX holds the PNG's colours, 8 bits a component.
    std::string out;
    // The conversion writes raw RGB with no header, three bytes a pixel, so the two files can be
    // compared byte for byte. Its error text is sent to the standard output to appear in the
    // failure message.
    for (const char *name : {"shot.pcx", "shot.png"})
        ASSERT_EQ(run_command("/usr/bin/convert '" + (dir / name).string() +
                                  "' -depth 8 'rgb:" + (dir / name).string() + ".rgb' 2>&1",
                              &out),
                  0)
            << out;
    const std::vector<uint8_t> from_pcx = read_file(dir / "shot.pcx.rgb"),
                               from_png = read_file(dir / "shot.png.rgb");
    // The length is checked first, since two conversions that both came out empty would also be
    // equal: a whole picture is 230,400 bytes.
    ASSERT_EQ(from_pcx.size(), 320u * 240u * 3u);
    EXPECT_TRUE(from_pcx == from_png);
    const uint8_t documented[3] = {0xCD, 0x3E, 0xCF}; // colour 0x46, drawn by the cartridge
    EXPECT_NE(std::search(from_pcx.begin(), from_pcx.end(), documented, documented + 3), from_pcx.end());
}

// R held takes a frame back for each frame it is held: 200 frames, then 100 of them taken back, end
// where 100 frames do, in the picture and in the whole machine's state.
TEST_F(Headless, RewindTakesBackAFrameForEachFrameHeld) {
    // Frames 201 to 300 are 100 held frames, so the run stands at 200 - 100 = 100 at its end. The
    // key in frame 50 lies before that point and is given to both runs, so their histories up to
    // frame 100 are the same.
    const auto rewound = summary(
        "--frames 300 --hold 201-300:R --screenshot back.pcx --save-state back.state --press 50:1 cart.bin");
    const auto straight =
        summary("--frames 100 --screenshot straight.pcx --save-state straight.state --press 50:1 cart.bin");
    // at throws when a field is missing; a lookup that made empty entries would let two missing
    // counts compare as equal.
    EXPECT_EQ(rewound.at("cycles"), straight.at("cycles"));
    EXPECT_EQ(read_file(dir / "back.pcx"), read_file(dir / "straight.pcx"));
    // The state is the stricter check, as a difference that has not reached the screen yet would
    // leave the pictures alike.
    EXPECT_EQ(read_file(dir / "back.state"), read_file(dir / "straight.state"));
}

// F12 numbers its PNG screenshots from the first number no file has: an earlier one is never
// written over.
TEST_F(Headless, F12WritesNumberedScreenshots) {
    // The first number is taken beforehand, so the two presses below must give 0002 and 0003 and
    // leave this file's text as it is.
    write_file(dir / "5200dump-0001.png", {'o', 'l', 'd'});
    summary("--frames 10 --press 5:F12 --press 7:F12 cart.bin");
    EXPECT_EQ(read_text(dir / "5200dump-0001.png"), "old");
    for (const char *name : {"5200dump-0002.png", "5200dump-0003.png"}) {
        const std::vector<uint8_t> png = read_file(dir / name);
        ASSERT_GT(png.size(), 8u) << name;
        // A PNG's first byte is not a letter, and the three after it spell its name. The ASSERT on
        // the size keeps these iterators inside the data.
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "5200dump-0004.png"));
}

TEST_F(Headless, WavHoldsEverySampleOfEmulatedTime) {
    summary("--frames 600 --wav tone.wav cart.bin");
    std::vector<uint8_t> wav = read_file(dir / "tone.wav");
    // 600 frames of 262 lines of 114 cycles, a sample every 84 cycles.
    const size_t data = 600 * 262 * 114 / 84;
    // The count is 17,920,800 / 84 = 213,342, with the fraction of a sample dropped. It is even,
    // so no pad byte follows and the file is the 44-byte header and the samples alone.
    ASSERT_EQ(wav.size(), 44 + data);
    auto le32 = [&](size_t at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24; };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF length counts what follows its own field: the whole file less the first 8 bytes, so
    // 36 of the header and the samples.
    EXPECT_EQ(le32(4), 36 + data);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(wav[20] | wav[21] << 8, 1) << "PCM";
    EXPECT_EQ(wav[22] | wav[23] << 8, 1) << "mono";
    EXPECT_EQ(le32(24), 21280u);
    EXPECT_EQ(wav[34], 8) << "bits per sample";
    EXPECT_EQ(le32(40), data);
    // A square wave of 63,920 / (2 * 65) = about 492 Hz: count its rising edges.
    int rising = 0;
    // The samples start at byte 44, and each is compared with the one before it, so the loop
    // starts at 45. The middle of unsigned 8-bit sound is 128; a step from there or below to above
    // it is one rising edge, one for each period of the wave.
    for (size_t i = 45; i < wav.size(); i++) rising += wav[i - 1] <= 128 && wav[i] > 128;
    double seconds = data / 21280.0;
    // The file lasts about 10.03 seconds, so some 4,930 edges are expected, and the margin is
    // about a tenth of the pitch.
    EXPECT_NEAR(rising / seconds, 492, 50);
}

// A chunk of odd length gets a pad byte, which the RIFF length counts.
TEST_F(Headless, WavOfAnOddNumberOfSamplesIsPadded) {
    // Whether a given run has an odd count depends on the cycles it took, so several short runs
    // are tried: at 29,868 cycles a frame, one frame makes about 355 samples and three about
    // 1,066.
    bool odd_seen = false;
    for (int frames = 1; frames <= 4; frames++) {
        SCOPED_TRACE(frames);
        summary("--frames " + std::to_string(frames) + " --wav tone.wav cart.bin");
        std::vector<uint8_t> wav = read_file(dir / "tone.wav");
        ASSERT_GE(wav.size(), 44u);
        auto le32 = [&](size_t at) {
            // The top byte is made unsigned before the shift, as 0x80 or more moved up by 24 bits
            // does not fit a signed int.
            return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | static_cast<uint32_t>(wav[at + 3]) << 24;
        };
        const uint32_t data = le32(40);
        odd_seen = odd_seen || data % 2;
        // With 355 samples the file would be 44 + 355 + 1 = 400 bytes and its RIFF length 392,
        // while the data length itself stays 355 without the pad.
        EXPECT_EQ(wav.size(), 44 + data + data % 2);
        EXPECT_EQ(le32(4), wav.size() - 8);
    }
    // Without this the loop could pass on even counts alone and never check the padding.
    EXPECT_TRUE(odd_seen) << "one of the runs has an odd number of samples";
}

TEST(WavFileTest, StopsTakingSamplesAtItsLimit) {
    TempDir dir;
    const std::string path = (dir / "limit.wav").string();
    {
        // A limit of 1001 is odd and not a multiple of the block, so one small file shows both a
        // block cut short and the pad byte. The scope ends the writer before the file is read
        // back.
        WavFile wav(path.c_str(), 21280, 1001);
        ASSERT_TRUE(wav.created());
        const std::vector<uint8_t> block(600, 0x80);
        EXPECT_TRUE(wav.add(block.data(), block.size()));
        // A block that fits only in part is taken up to the limit, 600 + 401 = 1001, and still
        // answers false. After that even a single sample is refused.
        EXPECT_FALSE(wav.add(block.data(), block.size())) << "401 of them fit";
        EXPECT_FALSE(wav.add(block.data(), 1));
        // Reaching the limit is not an error of writing: the shortened file is finished and then
        // placed as usual.
        EXPECT_EQ(wav.finish(), WriteResult::written);
        EXPECT_EQ(wav.place(), WriteResult::written);
    }
    const std::vector<uint8_t> file = read_file(path);
    ASSERT_EQ(file.size(), 44u + 1001 + 1);
    EXPECT_EQ(file[40] | file[41] << 8, 1001);
    EXPECT_EQ(file[4] | file[5] << 8, 36 + 1001 + 1);
    // The format's own limit is the most that keeps the RIFF length within 32 bits.
    auto riff = [](uint64_t data) { return 36 + data + data % 2; };
    // The sum is done in 64 bits so that it cannot wrap. The limit comes to 4,294,967,258, with a
    // RIFF length of 4,294,967,294; one sample more is odd, needs a pad and makes 4,294,967,296,
    // just past 32 bits.
    EXPECT_LE(riff(wav_data_limit), 0xFFFFFFFFu);
    EXPECT_GT(riff(wav_data_limit + 1), 0xFFFFFFFFu);
}

TEST_F(Headless, NamesInMessagesAreEscaped) {
    // The shell's printf turns these escapes into a real newline and a real escape character. The
    // newline is in the middle because command substitution strips those at the end, and the
    // double quotes around each use keep the name one argument.
    const std::string odd = "$(printf 'odd\\n\\033[2Jname')";
    const struct {
        const char *what;
        std::string args, message, log_line;
    } cases[] = {
        {"BIOS", "--bios \"" + odd + "\" cart.bin",
         "wex5200: odd\\n\\x1B[2Jname cannot be opened (see 5200.log)\n",
         "ERROR: Could not open odd\\n\\x1B[2Jname - check if it's there!\n"},
        {"cartridge", "\"" + odd + "\"", "wex5200: odd\\n\\x1B[2Jname cannot be opened (see 5200.log)\n",
         "ERROR: Could not open cartridge - check if it's there!\n"},
        {"state", "--load-state \"" + odd + "\" cart.bin",
         "wex5200: odd\\n\\x1B[2Jname was not loaded: it cannot be opened\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(run("--headless --frames 1 " + c.args), 0);
        // The whole text is compared, so a raw control character, which could break the line or
        // steer a terminal, would fail here.
        EXPECT_EQ(errors, c.message);
        EXPECT_NE(read_text(dir / "5200.log").find(c.log_line), std::string::npos)
            << read_text(dir / "5200.log");
    }
}

// Onto a full disk every output fails with its reason and status 1, leaving the file that was there
// and no temporary file; the log that cannot be written is said once.
TEST_F(Headless, OutputsOntoAFullDiskLeaveTheOldFiles) {
    TinyDisk disk(512 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    // The program's inputs and the old outputs must be in place before the disk is filled, as
    // nothing could be written to it afterwards.
    std::filesystem::copy_file(dir / "5200.bin", disk / "5200.bin");
    std::filesystem::copy_file(dir / "cart.bin", disk / "cart.bin");
    const struct {
        const char *option, *file;
    } cases[] = {{"--wav", "tone.wav"}, {"--screenshot", "shot.pcx"}, {"--save-state", "saved.state"}};
    for (const auto &c : cases) write_file(disk / c.file, {'o', 'l', 'd'});
    disk.fill();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        std::string out;
        // The standard error stream goes elsewhere: the full disk would take none of it.
        const std::string cmd = "cd '" + disk.path().string() +
                                "' && timeout 60 '" WEX_PROGRAM "' --headless --frames 30 " + c.option + " " +
                                c.file + " cart.bin 2>'" + (dir / "stderr.txt").string() + "'";
        EXPECT_EQ(run_command(cmd, &out), 1);
        EXPECT_EQ(out, "") << "no summary";
        const std::string errors = read_text(dir / "stderr.txt");
        EXPECT_NE(
            errors.find("wex5200: cannot write " + std::string(c.file) + " (No space left on device)\n"),
            std::string::npos)
            << errors;
        // Position 0 means the log's message comes first, before the one about the output.
        EXPECT_EQ(
            errors.find(
                "wex5200: cannot write 5200.log (No space left on device); its later lines are lost.\n"),
            0u)
            << errors;
        // Two lines in all, one for the log and one for the output: further log lines that are
        // lost add no messages.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
        // All three old files are looked at after each run, so one option's failure cannot harm
        // another's file unseen.
        for (const auto &k : cases) EXPECT_EQ(read_text(disk / k.file), "old") << k.file;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 7)
            << "the BIOS, the cartridge, the three old files, the filler and the log alone";
    }
}

TEST_F(Headless, ALinkWhereAnOutputGoesIsReplacedNotWrittenThrough) {
    for (const std::string name : {"shot.pcx", "tone.wav", "saved.state"}) {
        write_file(dir / ("precious-" + name), {'k', 'e', 'e', 'p'});
        // The link's target is relative, so it resolves beside the link, in the test's own
        // directory.
        std::filesystem::create_symlink("precious-" + name, dir / name);
    }
    summary("--frames 5 --screenshot shot.pcx --wav tone.wav --save-state saved.state cart.bin");
    for (const std::string name : {"shot.pcx", "tone.wav", "saved.state"}) {
        EXPECT_EQ(read_text(dir / ("precious-" + name)), "keep") << name;
        EXPECT_FALSE(std::filesystem::is_symlink(dir / name)) << name;
        // More than 44 bytes is more than a bare WAV header and far more than the 4 bytes of
        // "keep", so real output now stands where the link was.
        EXPECT_GT(std::filesystem::file_size(dir / name), 44u) << name;
    }
}

TEST_F(Headless, WithoutWavNoSoundFileIsWritten) {
    summary("--frames 30 cart.bin");
    for (auto &entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".wav") << entry.path();
}

TEST_F(Headless, FileErrorsGiveTheirExitStatus) {
    write_file(dir / "short.bin", std::vector<uint8_t>(1000, 0));
    // 12,288 bytes is a whole number of kilobytes but lies between the accepted 8k and 16k, so
    // only the check of the exact sizes can refuse it.
    write_file(dir / "12k.bin", std::vector<uint8_t>(12288, 0));
    struct Case {
        const char *name, *args;
        int status;
        const char *log_line;
    };
    const Case cases[] = {
        {"missing BIOS", "--bios none.bin cart.bin", 1,
         "ERROR: Could not open none.bin - check if it's there!\n"},
        {"BIOS of the wrong size", "--bios short.bin cart.bin", 1, "1000 bytes"},
        {"missing cartridge", "none.bin", 2, "ERROR: Could not open cartridge - check if it's there!\n"},
        {"cartridge of the wrong size", "12k.bin", 4, "Cartridge size not 4k, 8k, 16k or 32k !!!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(std::string("--headless ") + c.args), c.status);
        EXPECT_NE(read_text(dir / "5200.log").find(c.log_line), std::string::npos);
        // One line alone: an error in a file is not a mistake in the command line, so no usage
        // follows it.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

// Each malformed command line names the argument at fault, then prints the usage, and runs nothing.
TEST_F(Headless, MalformedCommandLinesNameTheArgumentAndPrintTheUsage) {
    // Each second text is a piece looked for anywhere in the message. The cases of writing over a
    // file show that names are compared by the place they lead to: sub/../out.x and ./out.x clash
    // although their spelling differs. The log counts as a file in use even though no option names
    // it.
    const std::pair<const char *, const char *> cases[] = {
        {"--headless", "no cartridge given"},
        {"--headless --frames 0 cart.bin", "--frames takes a whole number of frames from 1, not '0'"},
        {"--headless --frames ten cart.bin", "not 'ten'"},
        {"--headless --frames", "--frames needs a value"},
        {"--headless --press 0:A cart.bin",
         "--press takes F:KEY with frames from 1 and a key name, not '0:A'"},
        {"--headless --press 3:NOKEY cart.bin", "not '3:NOKEY'"},
        {"--headless --press 3 cart.bin", "--press takes F:KEY"},
        {"--headless --hold 5-3:A cart.bin",
         "--hold takes F1-F2:KEY with frames from 1 and a key name, not '5-3:A'"},
        {"--headless --hold 5:A cart.bin", "not '5:A'"},
        {"--headless --bogus cart.bin", "unknown option --bogus"},
        {"--headless cart.bin other.bin", "one cartridge at a time: cart.bin, then other.bin"},
        {"--headless --bios '' cart.bin", "--bios needs a value"},
        {"cart.bin other.bin", "one cartridge at a time: cart.bin, then other.bin"},
        {"--windowed", "unknown option --windowed"},
        {"--bios", "--bios needs a value"},
        {"--headless --wav cart.bin cart.bin", "--wav cart.bin would write over cart.bin"},
        {"--headless --screenshot ./5200.bin cart.bin", "--screenshot ./5200.bin would write over 5200.bin"},
        {"--headless --save-state cart.bin cart.bin", "--save-state cart.bin would write over cart.bin"},
        {"--headless --frames cart.bin", "--frames takes a whole number of frames from 1, not 'cart.bin'"},
        {"--headless --layout diagonal cart.bin", "--layout takes linear or halves, not 'diagonal'"},
        {"--headless cart.bin --layout", "--layout needs a value"},
        {"--layout diagonal cart.bin", "--layout takes linear or halves, not 'diagonal'"},
        {"--layout cart.bin", "--layout takes linear or halves, not 'cart.bin'"},
        {"--layout halves cart.bin other.bin", "one cartridge at a time: cart.bin, then other.bin"},
        {"--headless --wav out.x --screenshot out.x cart.bin", "--wav out.x would write over out.x"},
        {"--headless --wav sub/../out.x --save-state ./out.x cart.bin",
         "--save-state ./out.x would write over sub/../out.x"},
        {"--headless --screenshot 5200.log cart.bin", "--screenshot 5200.log would write over 5200.log"},
        {"--headless --wav ./5200.log cart.bin", "--wav ./5200.log would write over 5200.log"},
        {"--headless --wav - --save-state - cart.bin", "--save-state - would write over -"},
        {"--headless --save-state 5200.log cart.bin", "--save-state 5200.log would write over 5200.log"},
        {"--headless --screenshot kept.state --load-state kept.state cart.bin",
         "--screenshot kept.state would write over kept.state"},
        {"--headless --model nmos cart.bin", "--model takes standard or console, not 'nmos'"},
        {"--headless --model cart.bin", "--model takes standard or console, not 'cart.bin'"},
        {"--model 6502 cart.bin", "--model takes standard or console, not '6502'"},
        {"--model", "--model needs a value"},
        {"--model console cart.bin other.bin", "one cartridge at a time: cart.bin, then other.bin"},
    };
    // Several cases name the BIOS or the cartridge as an output, so their bytes are kept to show
    // at the end that no refused command line touched them.
    std::vector<uint8_t> bios = read_file(dir / "5200.bin"), cart = read_file(dir / "cart.bin");
    for (auto [args, why] : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(run(args), 64);
        EXPECT_EQ(errors.rfind(std::string("wex5200: "), 0), 0u) << errors;
        EXPECT_NE(errors.find(why), std::string::npos) << errors;
        EXPECT_NE(errors.find("usage: wex5200"), std::string::npos) << errors;
        EXPECT_FALSE(std::filesystem::exists(dir / "5200.log")) << "nothing runs";
    }
    EXPECT_EQ(read_file(dir / "5200.bin"), bios);
    EXPECT_EQ(read_file(dir / "cart.bin"), cart);
}

TEST_F(Headless, HelpAndVersionGoToTheStandardOutput) {
    for (const char *args : {"--help", "-h", "--headless --help", "cart.bin -h"}) {
        SCOPED_TRACE(args);
        std::string out;
        EXPECT_EQ(run(args, &out), 0);
        EXPECT_TRUE(out.starts_with(
            "usage: wex5200 [--bios FILE] [--model standard|console] [--layout linear|halves]\n"
            "               [--symbols FILE] [CART]\n"))
            << out;
        for (const char *keys :
             {"Keys in the window", "F9, F10", "Tab held", "R held", "Esc or F4", "Ctrl+Q"})
            EXPECT_NE(out.find(keys), std::string::npos) << keys;
        EXPECT_EQ(errors, "");
    }
    std::string out;
    EXPECT_EQ(run("--version", &out), 0);
    EXPECT_EQ(out, "Wex's 5200 Emulator V0.51PIa\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "5200.log")) << "nothing runs";
}

// The README's own homebrew line: a cartridge and no BIOS file runs on the BIOS built into the
// program, the same as ours given with --bios.
TEST_F(Headless, WithoutA5200BinTheBuiltInBiosRunsTheCartridge) {
    // With the file gone from the directory, the program has no BIOS to find unless --bios names
    // one.
    std::filesystem::remove(dir / "5200.bin");
    std::filesystem::copy_file(WEX_BINARY_DIR "/roms/demo.a52", dir / "demo.a52");
    // The run with --bios comes first, so that the log read below is that of the run which had to
    // fall back on the built-in BIOS.
    summary("--frames 200 --screenshot ours.pcx --bios " WEX_BINARY_DIR "/roms/5200.bin demo.a52");
    summary("--frames 200 --screenshot builtin.pcx demo.a52");
    EXPECT_NE(
        read_text(dir / "5200.log").find("No 5200.bin here: using the built-in BIOS.\n5200 ROM loaded.\n"),
        std::string::npos);
    EXPECT_EQ(read_file(dir / "builtin.pcx"), read_file(dir / "ours.pcx"));
    PALETTE pal;
    BITMAP *shot = load_pcx((dir / "builtin.pcx").c_str(), pal);
    ASSERT_NE(shot, nullptr);
    // Two blank pictures would be equal as well, so the number of different colours shows that the
    // demo really drew something.
    std::set<int> colours;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) colours.insert(getpixel(shot, x, y));
    destroy_bitmap(shot);
    EXPECT_GT(colours.size(), 8u) << "the demo's picture, not a blank screen";
}

// Without a display the window says why and points to the headless runner.
TEST_F(Headless, WithoutADisplayTheWindowSaysWhyAndPointsToHeadless) {
    const std::pair<const char *, const char *> cases[] = {
        {"env -u DISPLAY", "wex5200: no display: DISPLAY is not set"},
        {"env DISPLAY=:4711", "wex5200: no display: the X display :4711 cannot be opened"}};
    for (auto [environment, why] : cases) {
        SCOPED_TRACE(environment);
        // This command is built by hand because the variable must be set for the program itself
        // and --headless left out. The timeout ends a window that opens after all, and its status
        // would then not be 1.
        EXPECT_EQ(run_command("cd '" + dir.path().string() + "' && " + environment +
                              " timeout 20 '" WEX_PROGRAM "' cart.bin 2>stderr.txt"),
                  1);
        const std::string errors = read_text(dir / "stderr.txt");
        EXPECT_EQ(errors.rfind(why, 0), 0u) << errors;
        EXPECT_NE(errors.find("use --headless"), std::string::npos) << errors;
    }
}

TEST_F(Headless, ALogThatCannotBeCreatedGoesToTheStandardErrorStream) {
    // A directory under the log's name cannot be opened for writing even by root, whom file
    // permissions would not stop.
    std::filesystem::create_directory(dir / "5200.log");
    EXPECT_EQ(summary("--frames 5 cart.bin")["frames"], "5");
    EXPECT_NE(errors.find("Wex's 5200 Emulator V0.51PIa\n\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("32k cart.\n"), std::string::npos) << errors;
}

TEST_F(Headless, AStateSavedAtTheEndStartsARunWhereItLeftOff) { expect_resumed_as_straight(""); }

// The console's cycles are its time, ANTIC's included: 29,868 a frame, the first frame from reset at
// line -2 being 12 lines short.
TEST_F(Headless, TheModelIsChosenOnTheCommandLineAndLogged) {
    auto console = summary("--model console --frames 30 cart.bin");
    // 896,040 less 1,368 is 894,672 cycles. The margin of 20 is below a line's 114, so a count
    // that is off by one line fails.
    EXPECT_NEAR(std::stod(console["cycles"]), 30 * 29868 - 12 * 114, 20);
    std::string log = read_text(dir / "5200.log");
    EXPECT_NE(log.find("Machine model: console\n"), std::string::npos) << log;
    // No model is given here, and the log must name standard: this is the check of the default.
    summary("--frames 30 cart.bin");
    log = read_text(dir / "5200.log");
    EXPECT_NE(log.find("Machine model: standard\n"), std::string::npos) << log;
    summary("--model standard --frames 30 cart.bin");
    EXPECT_NE(read_text(dir / "5200.log").find("Machine model: standard\n"), std::string::npos);
}

TEST_F(Headless, AStateKeepsItsModel) { expect_resumed_as_straight("--model console "); }

TEST_F(Headless, AStateThatCannotBeLoadedEndsTheRunWithItsReason) {
    // 100 equal bytes make a file that opens but has no state's beginning, so it is refused for
    // its content and not for being absent.
    write_file(dir / "junk.state", std::vector<uint8_t>(100, 7));
    summary("--frames 20 --save-state good.state cart.bin");
    std::vector<std::pair<std::string, std::string>> cases = {{"junk.state", "not a wex5200 save state"},
                                                              {"none.state", "it cannot be opened"}};
    int n = 0;
    // The impossible states are made from a good one, and each brings the reason it must be
    // refused with; the counter gives every one a file of its own.
    for (const ImpossibleState &s : impossible_states(read_file(dir / "good.state"))) {
        const std::string name = "impossible" + std::to_string(n++) + ".state";
        write_file(dir / name, s.bytes);
        cases.emplace_back(name, s.why);
    }
    for (const auto &[file, reason] : cases) {
        SCOPED_TRACE(file);
        std::string out;
        EXPECT_EQ(run("--headless --frames 5 --load-state " + file + " cart.bin", &out), 1);
        EXPECT_EQ(errors, "wex5200: " + file + " was not loaded: " + reason + "\n");
        // The refusal ends the program before it runs a frame: with no summary line there is no
        // sign of a run from reset in place of the state asked for.
        EXPECT_EQ(out, "") << "no run";
    }
}
