#include "headless/wav.h"
#include "support/programs.h"
#include "support/support.h"

#include <allegro.h>
#include <cmath>
#include <gtest/gtest.h>
#include <regex>

using namespace wex_test;

namespace {
using Headless = front_test::HeadlessProgram;
} // namespace

TEST_F(Headless, SummaryLine) {
    std::string out;
    ASSERT_EQ(run("--headless --frames 30 cart.bin", &out), 0) << errors;
    std::regex line(R"(frames=30 cycles=(\d+) seconds=[0-9.]+ fps=[0-9.]+ pc=[0-9A-F]{4} a=[0-9A-F]{2} )"
                    R"(x=[0-9A-F]{2} y=[0-9A-F]{2} s=[0-9A-F]{2} p=[0-9A-F]{2}\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, line)) << out;
    double cycles = std::stod(m[1]);
    EXPECT_NEAR(cycles, 30 * 262 * 114, 262 * 114) << "about 30 frames of processor time";
    std::string log = read_text(dir / "5200.log");
    EXPECT_EQ(log.rfind("Wex's 5200 Emulator V0.51PIa\n\nInitialising ", 0), 0u) << log;
    for (const char *line : {"Bitmaps created OK.\n", "5200 palette set.\n", "5200 ROM loaded.\n",
                             "Loading cartridge cart.bin ...\n", "32k cart.\n", "Resetting 6502...\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(Headless, ScriptedKeysReachKbcodeAndTheKeyboardInterrupt) {
    auto none = summary("--frames 20 cart.bin");
    EXPECT_EQ(none["a"], "00");
    EXPECT_EQ(none["x"], "00");
    EXPECT_EQ(none["y"], "01") << "fire not pressed";

    auto one = summary("--frames 20 --press 5:1 cart.bin");
    EXPECT_EQ(one["a"], "1F") << "keypad 1";
    EXPECT_EQ(one["x"], "01");

    auto two = summary("--frames 20 --press 5:1 --press 5:F1 --press 9:0 cart.bin");
    EXPECT_EQ(two["a"], "05") << "keypad 0 came last";
    EXPECT_EQ(two["x"], "03") << "two keys in one frame come in two frames";

    EXPECT_EQ(summary("--frames 20 --hold 1-20:SPACE cart.bin")["y"], "00") << "fire held to the end";
    EXPECT_EQ(summary("--frames 20 --hold 2-10:SPACE cart.bin")["y"], "01") << "fire released after frame 10";
}

TEST_F(Headless, HaltKeyEndsTheRunBeforeItsFrameIsShown) {
    for (const char *halt : {"ESC", "F4"}) {
        SCOPED_TRACE(halt);
        EXPECT_EQ(summary(std::string("--frames 100 --press 10:") + halt + " cart.bin")["frames"], "9");
        EXPECT_NE(read_text(dir / "5200.log").find("Halt pressed!\n"), std::string::npos);
    }
}

TEST_F(Headless, ScreenshotShowsTheLastFrameWithTheConsolePalette) {
    summary("--frames 10 --screenshot shot.pcx cart.bin");
    PALETTE pal;
    BITMAP *shot = load_pcx((dir / "shot.pcx").c_str(), pal);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 320);
    EXPECT_EQ(shot->h, 240);
    int band = 0, background = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            int c = getpixel(shot, x, y);
            band += c == 0x1A;
            background += c == 0x46;
        }
    destroy_bitmap(shot);
    EXPECT_GT(band, 320 * 60) << "the band of 78 lines";
    EXPECT_GT(background, 320 * 60);
    // 0x46 is CD3ECF and 0x1A FFD84C in the console's colours, in 6 bits.
    EXPECT_EQ(pal[0x46].r, 0xCD / 4);
    EXPECT_EQ(pal[0x46].g, 0x3E / 4);
    EXPECT_EQ(pal[0x46].b, 0xCF / 4);
    EXPECT_EQ(pal[0x1A].g, 0xD8 / 4);
    EXPECT_FALSE(std::filesystem::exists(dir / "5200dump.pcx"));
}

TEST_F(Headless, F12WritesTheScreenDump) {
    summary("--frames 10 --press 5:F12 cart.bin");
    EXPECT_EQ(read_file(dir / "5200dump.pcx").size() > 128, true);
}

TEST_F(Headless, WavHoldsEverySampleOfEmulatedTime) {
    summary("--frames 600 --wav tone.wav cart.bin");
    std::vector<uint8_t> wav = read_file(dir / "tone.wav");
    // 600 frames of 262 lines of 114 cycles, a sample every 84 cycles.
    const size_t data = 600 * 262 * 114 / 84;
    ASSERT_EQ(wav.size(), 44 + data);
    auto le32 = [&](size_t at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24; };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(le32(4), 36 + data);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(wav[20] | wav[21] << 8, 1) << "PCM";
    EXPECT_EQ(wav[22] | wav[23] << 8, 1) << "mono";
    EXPECT_EQ(le32(24), 21280u);
    EXPECT_EQ(wav[34], 8) << "bits per sample";
    EXPECT_EQ(le32(40), data);
    // A square wave of 63,920 / (2 * 65) = about 492 Hz: count its rising edges.
    int rising = 0;
    for (size_t i = 45; i < wav.size(); i++) rising += wav[i - 1] <= 128 && wav[i] > 128;
    double seconds = data / 21280.0;
    EXPECT_NEAR(rising / seconds, 492, 50);
}

// A chunk of odd length gets a pad byte, which the RIFF length counts.
TEST_F(Headless, WavOfAnOddNumberOfSamplesIsPadded) {
    bool odd_seen = false;
    for (int frames = 1; frames <= 4; frames++) {
        SCOPED_TRACE(frames);
        summary("--frames " + std::to_string(frames) + " --wav tone.wav cart.bin");
        std::vector<uint8_t> wav = read_file(dir / "tone.wav");
        ASSERT_GE(wav.size(), 44u);
        auto le32 = [&](size_t at) {
            return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | static_cast<uint32_t>(wav[at + 3]) << 24;
        };
        const uint32_t data = le32(40);
        odd_seen = odd_seen || data % 2;
        EXPECT_EQ(wav.size(), 44 + data + data % 2);
        EXPECT_EQ(le32(4), wav.size() - 8);
    }
    EXPECT_TRUE(odd_seen) << "one of the runs has an odd number of samples";
}

TEST(WavFileTest, StopsTakingSamplesAtItsLimit) {
    TempDir dir;
    const std::string path = (dir / "limit.wav").string();
    {
        WavFile wav(path.c_str(), 21280, 1001);
        ASSERT_TRUE(wav.created());
        const std::vector<uint8_t> block(600, 0x80);
        EXPECT_TRUE(wav.add(block.data(), block.size()));
        EXPECT_FALSE(wav.add(block.data(), block.size())) << "401 of them fit";
        EXPECT_FALSE(wav.add(block.data(), 1));
        EXPECT_EQ(wav.finish(), WriteResult::written);
    }
    const std::vector<uint8_t> file = read_file(path);
    ASSERT_EQ(file.size(), 44u + 1001 + 1);
    EXPECT_EQ(file[40] | file[41] << 8, 1001);
    EXPECT_EQ(file[4] | file[5] << 8, 36 + 1001 + 1);
    // The format's own limit is the most that keeps the RIFF length within 32 bits.
    auto riff = [](uint64_t data) { return 36 + data + data % 2; };
    EXPECT_LE(riff(wav_data_limit), 0xFFFFFFFFu);
    EXPECT_GT(riff(wav_data_limit + 1), 0xFFFFFFFFu);
}

TEST_F(Headless, NamesInMessagesAreEscaped) {
    const std::string odd = "$(printf 'odd\\n\\033[2Jname')";
    const struct {
        const char *what;
        std::string args, message, log_line;
    } cases[] = {
        {"BIOS", "--bios \"" + odd + "\" cart.bin",
         "wex5200: odd\\n\\x1B[2Jname cannot be opened or is not a 2048-byte BIOS image (see 5200.log)\n",
         "ERROR: Could not open odd\\n\\x1B[2Jname - check if it's there!\n"},
        {"cartridge", "\"" + odd + "\"", "wex5200: odd\\n\\x1B[2Jname cannot be opened (see 5200.log)\n",
         "ERROR: Could not open cartridge - check if it's there!\n"},
        {"state", "--load-state \"" + odd + "\" cart.bin",
         "wex5200: odd\\n\\x1B[2Jname was not loaded: it cannot be opened\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(run("--headless --frames 1 " + c.args), 0);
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
        EXPECT_EQ(
            errors.find(
                "wex5200: cannot write 5200.log (No space left on device); its later lines are lost.\n"),
            0u)
            << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
        for (const auto &k : cases) EXPECT_EQ(read_text(disk / k.file), "old") << k.file;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 7)
            << "the BIOS, the cartridge, the three old files, the filler and the log alone";
    }
}

TEST_F(Headless, ALinkWhereAnOutputGoesIsReplacedNotWrittenThrough) {
    for (const std::string name : {"shot.pcx", "tone.wav", "saved.state"}) {
        write_file(dir / ("precious-" + name), {'k', 'e', 'e', 'p'});
        std::filesystem::create_symlink("precious-" + name, dir / name);
    }
    summary("--frames 5 --screenshot shot.pcx --wav tone.wav --save-state saved.state cart.bin");
    for (const std::string name : {"shot.pcx", "tone.wav", "saved.state"}) {
        EXPECT_EQ(read_text(dir / ("precious-" + name)), "keep") << name;
        EXPECT_FALSE(std::filesystem::is_symlink(dir / name)) << name;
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
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

TEST_F(Headless, MalformedCommandLinesPrintTheUsage) {
    const char *cases[] = {
        "--headless",
        "--headless --frames 0 cart.bin",
        "--headless --frames ten cart.bin",
        "--headless --frames cart.bin",
        "--headless --press 0:A cart.bin",
        "--headless --press 3:NOKEY cart.bin",
        "--headless --press 3 cart.bin",
        "--headless --hold 5-3:A cart.bin",
        "--headless --hold 5:A cart.bin",
        "--headless --bogus cart.bin",
        "--headless cart.bin other.bin",
        "cart.bin other.bin",
        "--windowed",
        "--headless --wav cart.bin cart.bin",
        "--headless --screenshot ./5200.bin cart.bin",
        "--headless --save-state cart.bin cart.bin",
        "--headless --layout diagonal cart.bin",
        "--headless cart.bin --layout",
        "--layout diagonal cart.bin",
        "--layout cart.bin",
        "--layout halves cart.bin other.bin",
        "--headless --wav out.x --screenshot out.x cart.bin",
        "--headless --wav sub/../out.x --save-state ./out.x cart.bin",
        "--headless --screenshot 5200.log cart.bin",
        "--headless --wav ./5200.log cart.bin",
        "--headless --save-state 5200.log cart.bin",
        "--headless --screenshot kept.state --load-state kept.state cart.bin",
        "--headless --model nmos cart.bin",
        "--headless --model cart.bin",
        "--model 6502 cart.bin",
        "--model",
        "--model console cart.bin other.bin",
    };
    std::vector<uint8_t> bios = read_file(dir / "5200.bin"), cart = read_file(dir / "cart.bin");
    for (const char *args : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(run(args), 64);
        EXPECT_NE(errors.find("usage: wex5200"), std::string::npos) << errors;
        EXPECT_FALSE(std::filesystem::exists(dir / "5200.log")) << "nothing runs";
    }
    EXPECT_EQ(read_file(dir / "5200.bin"), bios);
    EXPECT_EQ(read_file(dir / "cart.bin"), cart);
}

TEST_F(Headless, WithoutADisplayTheWindowPointsToHeadless) {
    EXPECT_EQ(run_command("cd '" + dir.path().string() +
                          "' && env -u DISPLAY timeout 20 '" WEX_PROGRAM "' cart.bin 2>stderr.txt"),
              1);
    EXPECT_NE(read_text(dir / "stderr.txt").find("--headless"), std::string::npos)
        << read_text(dir / "stderr.txt");
}

TEST_F(Headless, ALogThatCannotBeCreatedGoesToTheStandardErrorStream) {
    std::filesystem::create_directory(dir / "5200.log");
    EXPECT_EQ(summary("--frames 5 cart.bin")["frames"], "5");
    EXPECT_NE(errors.find("Wex's 5200 Emulator V0.51PIa\n\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("32k cart.\n"), std::string::npos) << errors;
}

TEST_F(Headless, AStateSavedAtTheEndStartsARunWhereItLeftOff) {
    summary("--frames 200 --save-state at200.state --press 5:1 cart.bin");
    auto resumed = summary("--frames 100 --load-state at200.state --screenshot resumed.pcx cart.bin");
    auto straight = summary("--frames 300 --press 5:1 --screenshot straight.pcx cart.bin");
    EXPECT_EQ(read_file(dir / "resumed.pcx"), read_file(dir / "straight.pcx"));
    EXPECT_EQ(resumed["cycles"], straight["cycles"]);
    EXPECT_EQ(resumed["a"], "1F") << "the key taken before the save";
}

// The console's cycles are its time, ANTIC's included: 29,868 a frame, the first frame from reset at
// line -2 being 12 lines short.
TEST_F(Headless, TheModelIsChosenOnTheCommandLineAndLogged) {
    auto console = summary("--model console --frames 30 cart.bin");
    EXPECT_NEAR(std::stod(console["cycles"]), 30 * 29868 - 12 * 114, 20);
    std::string log = read_text(dir / "5200.log");
    EXPECT_NE(log.find("Machine model: console\n"), std::string::npos) << log;
    summary("--frames 30 cart.bin");
    log = read_text(dir / "5200.log");
    EXPECT_NE(log.find("Machine model: standard\n"), std::string::npos) << log;
    summary("--model standard --frames 30 cart.bin");
    EXPECT_NE(read_text(dir / "5200.log").find("Machine model: standard\n"), std::string::npos);
}

TEST_F(Headless, AStateKeepsItsModel) {
    summary("--model console --frames 200 --save-state at200.state --press 5:1 cart.bin");
    auto resumed = summary("--frames 100 --load-state at200.state --screenshot resumed.pcx cart.bin");
    auto straight = summary("--model console --frames 300 --press 5:1 --screenshot straight.pcx cart.bin");
    EXPECT_EQ(read_file(dir / "resumed.pcx"), read_file(dir / "straight.pcx"));
    EXPECT_EQ(resumed["cycles"], straight["cycles"]);
    EXPECT_EQ(resumed["a"], "1F") << "the key taken before the save";
}

TEST_F(Headless, AStateThatCannotBeLoadedEndsTheRunWithItsReason) {
    write_file(dir / "junk.state", std::vector<uint8_t>(100, 7));
    const struct {
        const char *file, *reason;
    } cases[] = {{"junk.state", "not a wex5200 save state"}, {"none.state", "it cannot be opened"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(run(std::string("--headless --frames 5 --load-state ") + c.file + " cart.bin"), 1);
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    }
}
