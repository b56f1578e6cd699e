// The headless runner as a homebrew developer's test tool, on our two homebrew programs
// (roms/homebrew: count.s assembled with ca65, count.c compiled with cc65) with the label files, map
// files and debug info the build made for them.
#include "support/programs.h"
#include "support/support.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace wex_test;

namespace {

class DevTools : public front_test::HeadlessProgram {
  protected:
    void SetUp() override {
        HeadlessProgram::SetUp();
        for (const char *name : {"count-asm.a52", "count-asm.lbl", "count-asm.map", "count-asm.dbg",
                                 "count-c.a52", "count-c.lbl", "count-c.map", "count-c.dbg"})
            std::filesystem::copy_file(std::filesystem::path(WEX_BINARY_DIR) / "roms" / name, dir / name);
    }

    std::vector<std::string> lines(const std::string &text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::vector<std::string> file_lines(const std::string &name) { return lines(read_text(dir / name)); }
    // The whole command's status and its standard output and error as lines.
    int lines_of(const std::string &args, std::vector<std::string> &out) {
        std::string text;
        const int status = run("--headless " + args, &text);
        out = lines(text);
        return status;
    }
};

// The program leaves counter 5, the table 1-5 and result 42, as its listing says.
TEST_F(DevTools, ExpectPassesAndFailsWithItsStatusAndMessages) {
    std::vector<std::string> out;
    EXPECT_EQ(lines_of("--frames 30 --symbols count-asm.lbl --expect result=42 --expect counter=5 "
                       "--expect 'table+3=3' --expect 'table+5 = $05 && ptr+1=3' count-asm.a52",
                       out),
              0)
        << errors;
    EXPECT_EQ(errors, "");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("frames=30 ", 0), 0u) << "the summary line, alone";

    // Without names: addresses decimal, or hexadecimal with $ or 0x.
    EXPECT_EQ(
        run("--headless --frames 30 --expect 777=42 --expect '$0309=$2A' --expect '0x300=5' count-asm.a52"),
        0)
        << errors;
    // cc65's names, from each of its three files.
    for (const char *symbols : {"count-c.lbl", "count-c.dbg"})
        EXPECT_EQ(run(std::string("--headless --frames 200 --symbols ") + symbols +
                      " --expect _result=42 --expect _counter=5 --expect '_table+5=5' count-c.a52"),
                  0)
            << symbols << ": " << errors;
    EXPECT_EQ(run("--headless --frames 200 --symbols count-c.map --expect '_main!=0' count-c.a52"), 0)
        << errors;

    // Each one that does not hold is listed with what its places hold; the status is 1.
    EXPECT_EQ(lines_of("--frames 30 --symbols count-asm.lbl --expect counter=4 --expect result=42 "
                       "--expect 'x=1 || table+7>0' count-asm.a52",
                       out),
              1);
    EXPECT_EQ(errors,
              "wex5200: --expect 'counter=4' failed: counter ($0300) is 5 ($05)\n"
              "wex5200: --expect 'x=1 || table+7>0' failed: x is 0 ($00), table+7 ($0308) is 0 ($00)\n");
    ASSERT_EQ(out.size(), 1u) << "the summary line still ends the run";
    EXPECT_EQ(out[0].rfind("frames=30 ", 0), 0u);
}

TEST_F(DevTools, UntilStopsTheRunWhereItHolds) {
    std::vector<std::string> out;
    // A byte equal to a value: before the instruction after the store.
    ASSERT_EQ(lines_of("--symbols count-asm.lbl --until result=42 count-asm.a52", out), 0) << errors;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].rfind("until 'result=42' held in frame ", 0), 0u) << out[0];
    EXPECT_TRUE(out[0].ends_with(", pc 4043 idle")) << out[0];
    EXPECT_NE(out[1].find(" pc=4043 a=2A "), std::string::npos) << out[1];
    // An address reached, by its name or its number.
    for (const char *until : {"bump", "'pc=$404C'", "16460"}) {
        ASSERT_EQ(lines_of(std::string("--symbols count-asm.lbl --until ") + until + " count-asm.a52", out),
                  0);
        EXPECT_NE(out.back().find(" pc=404C "), std::string::npos) << until << ": " << out.back();
    }
    // A frame: the run ends as the frame does.
    ASSERT_EQ(lines_of("--until frame=12 count-asm.a52", out), 0) << errors;
    EXPECT_EQ(out[0].rfind("until 'frame=12' held in frame 12 at line 248, ", 0), 0u) << out[0];
    EXPECT_EQ(out[1].rfind("frames=12 ", 0), 0u);
    // One that never holds ends the run after its frames, with status 1.
    ASSERT_EQ(lines_of("--frames 20 --symbols count-asm.lbl --until counter=9 count-asm.a52", out), 1);
    EXPECT_EQ(errors, "wex5200: --until 'counter=9' did not hold in 20 frames\n");
    EXPECT_EQ(out.back().rfind("frames=20 ", 0), 0u);
}

TEST_F(DevTools, DumpWritesTheBytesAsTheyStandAtTheEnd) {
    ASSERT_EQ(run("--headless --frames 30 --symbols count-asm.dbg --dump table.bin@table:8 '--dump' "
                  "'ptr.bin@ptr:$2' "
                  "--dump wrap.bin@0xFFFF:2 count-asm.a52"),
              0)
        << errors;
    EXPECT_EQ(read_file(dir / "table.bin"), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 0, 0}));
    EXPECT_EQ(read_file(dir / "ptr.bin"), (std::vector<uint8_t>{0x01, 0x03})) << "the pointer to table";
    const std::vector<uint8_t> wrapped = read_file(dir / "wrap.bin");
    ASSERT_EQ(wrapped.size(), 2u) << "past $FFFF it wraps to $0000";
    EXPECT_EQ(wrapped[0], front_test::test_bios().back());
}

// The loop at delay, from the program's listing: LDX #4, then DEX and BNE four times. The cycles
// are the model's counts: the data sheet's in the console model, this machine's own in the standard
// one (LDX and LDA immediate take 3). Registers are shown as they stand before each instruction.
TEST_F(DevTools, TraceOfAKnownLoopIsItsListingLineByLine) {
    struct Step {
        uint16_t pc;
        const char *label, *instruction;
        uint8_t a, x, p;
        int console, standard; // cycles
    };
    const Step loop[] = {
        {0x4034, "delay", "LDX #$4", 0x00, 0xFF, 0x27, 2, 3},
        {0x4036, "@loop", "DEX", 0x00, 0x04, 0x25, 2, 2},
        {0x4037, "delay+3", "BNE @loop", 0x00, 0x03, 0x25, 3, 3},
        {0x4036, "@loop", "DEX", 0x00, 0x03, 0x25, 2, 2},
        {0x4037, "delay+3", "BNE @loop", 0x00, 0x02, 0x25, 3, 3},
        {0x4036, "@loop", "DEX", 0x00, 0x02, 0x25, 2, 2},
        {0x4037, "delay+3", "BNE @loop", 0x00, 0x01, 0x25, 3, 3},
        {0x4036, "@loop", "DEX", 0x00, 0x01, 0x25, 2, 2},
        {0x4037, "delay+3", "BNE @loop", 0x00, 0x00, 0x27, 2, 2},
        {0x4039, "delay+5", "LDA #$40", 0x00, 0x00, 0x27, 2, 3},
        {0x403B, "delay+7", "STA NMIEN", 0x40, 0x00, 0x25, 4, 4},
        {0x403E, "delay+10", "LDA #$2a", 0x40, 0x00, 0x25, 2, 3},
        {0x4040, "delay+12", "STA result", 0x2A, 0x00, 0x25, 4, 4},
    };
    for (const char *model : {"console", "standard"}) {
        SCOPED_TRACE(model);
        const bool console = std::string(model) == "console";
        ASSERT_EQ(run(std::string("--headless --model ") + model +
                      " --symbols count-asm.lbl --until result=42 --trace trace.txt count-asm.a52"),
                  0)
            << errors;
        const std::vector<std::string> trace = file_lines("trace.txt");
        const auto first = std::find_if(trace.begin(), trace.end(), [](const std::string &l) {
            return l.find(" 4034 delay ") != std::string::npos;
        });
        ASSERT_NE(first, trace.end());
        ASSERT_GE(trace.end() - first, static_cast<long>(std::size(loop)));
        long long cycle = 0;
        int line = 0;
        ASSERT_EQ(std::sscanf(first->c_str(), "%lld %d", &cycle, &line), 2);
        for (size_t i = 0; i < std::size(loop); ++i) {
            const Step &s = loop[i];
            // The console's line is its 114 cycles from reset on line -2; the standard model moves on
            // to the next line after the instruction that passes the line's end.
            const int shown_line = console ? static_cast<int>(cycle / 114) - 2 : line;
            char expected[160];
            std::snprintf(expected, sizeof expected,
                          "%10lld %3d %04X %-16s %-16s A=%02X X=%02X Y=05 S=FF P=%02X", cycle, shown_line,
                          s.pc, s.label, s.instruction, s.a, s.x, s.p);
            EXPECT_EQ(first[static_cast<long>(i)], expected);
            if (!console) {
                cycle += s.standard;
                continue;
            }
            // These lines come before the display list's: ANTIC takes only refresh, cycles 25, 29 ...
            // 57 of each, and the processor's cycles fall around them.
            for (int k = 0; k < s.console; ++k, ++cycle)
                while (cycle % 114 >= 25 && cycle % 114 <= 57 && (cycle % 114 - 25) % 4 == 0) ++cycle;
        }
        // The run stopped before the instruction at idle, which the trace does not show.
        EXPECT_NE(trace.back().find(" 4040 delay+12 "), std::string::npos) << trace.back();
    }
    // Only the frames asked for; without symbols there is no label column.
    ASSERT_EQ(run("--headless --frames 3 --trace trace.txt@2-3 count-asm.a52"), 0) << errors;
    const std::vector<std::string> trace = file_lines("trace.txt");
    ASSERT_FALSE(trace.empty());
    std::vector<std::string> whole;
    ASSERT_EQ(run("--headless --frames 3 --trace whole.txt count-asm.a52"), 0) << errors;
    whole = file_lines("whole.txt");
    ASSERT_GT(whole.size(), trace.size());
    EXPECT_EQ(std::vector<std::string>(whole.end() - static_cast<long>(trace.size()), whole.end()), trace);
    EXPECT_EQ(trace[0].substr(0, 30), whole[whole.size() - trace.size()].substr(0, 30));
    EXPECT_EQ(whole[0], "         0 260 F800 JMP (CARTSTARTVec) A=00 X=00 Y=00 S=FF P=20")
        << "the test BIOS's first instruction, at the reset vector";
}

// The totals of a profile: its rows and its bands add up to the cycles of the frames it covers, as
// the summary line counts them.
TEST_F(DevTools, ProfileCyclesAddUpToTheFramesCycles) {
    auto cycles_after = [this](const std::string &model, int frames) {
        return std::stoll(
            summary("--model " + model + " --frames " + std::to_string(frames) + " count-c.a52")["cycles"]);
    };
    for (const std::string model : {"console", "standard"}) {
        SCOPED_TRACE(model);
        ASSERT_EQ(run("--headless --model " + model +
                      " --frames 150 --symbols count-c.lbl --profile profile.txt@140-142 count-c.a52"),
                  0)
            << errors;
        const long long frames = cycles_after(model, 142) - cycles_after(model, 139);
        EXPECT_NEAR(frames, 3 * 262 * 114, 20) << "three frames of 262 lines of 114 cycles";
        const std::vector<std::string> profile = file_lines("profile.txt");
        ASSERT_GT(profile.size(), 4u);
        EXPECT_EQ(profile[0].substr(0, profile[0].find(':')),
                  "Profile of frames 140-142 in the " + model + " model");
        long long total_rows = 0, total = -1, band_cycles = 0, band_outside = 0, instructions = 0;
        bool bands = false, outside_row = false;
        for (const std::string &l : profile) {
            std::istringstream words(l);
            std::string where;
            words >> where;
            if (where == "scan") {
                bands = true;
                continue;
            }
            if (where.empty() || where == "where" || where == "Profile") continue;
            if (bands) {
                long long n, c, o;
                ASSERT_TRUE(words >> n >> c >> o) << l;
                band_cycles += c;
                band_outside += o;
            } else if (where == "total") {
                ASSERT_TRUE(words >> instructions >> total) << l;
            } else if (where == "outside") {
                std::string instructions_word;
                long long c;
                ASSERT_TRUE(words >> instructions_word >> c) << l;
                total_rows += c;
                outside_row = true;
            } else {
                long long n, c;
                ASSERT_TRUE(words >> n >> c) << l;
                total_rows += c;
            }
        }
        EXPECT_EQ(total, frames);
        EXPECT_EQ(total_rows, frames);
        EXPECT_EQ(band_cycles + band_outside, frames);
        EXPECT_GT(instructions, 0);
        // ANTIC's DMA takes the console's cycles from the processor; the standard machine has none.
        EXPECT_EQ(outside_row, model == "console");
        EXPECT_EQ(band_outside > 0, model == "console");
        // cc65's runtime spins in main's endless loop, by the label file's names.
        EXPECT_NE(read_text(dir / "profile.txt").find("\n_main "), std::string::npos);
    }
}

TEST_F(DevTools, ArgumentsAndSymbolFilesRefused) {
    std::ofstream(dir / "notes.txt") << "hello\n";
    const struct {
        const char *args;
        int status;
        const char *error;
    } cases[] = {
        {"--dump t.bin@0:0 cart.bin", 64,
         "wex5200: --dump takes FILE@START:LENGTH with a length of 1 to 65536 bytes, not 't.bin@0:0'\n"},
        {"--dump t.bin@0:65537 cart.bin", 64,
         "wex5200: --dump takes FILE@START:LENGTH with a length of 1 to 65536 bytes, not 't.bin@0:65537'\n"},
        {"--dump t.bin cart.bin", 64,
         "wex5200: --dump takes FILE@START:LENGTH with a length of 1 to 65536 bytes, not 't.bin'\n"},
        {"--trace t.txt@0 cart.bin", 64,
         "wex5200: --trace takes FILE, FILE@F or FILE@F1-F2 with frames from 1, not 't.txt@0'\n"},
        {"--profile p.txt@5-3 cart.bin", 64,
         "wex5200: --profile takes FILE, FILE@F or FILE@F1-F2 with frames from 1, not 'p.txt@5-3'\n"},
        {"--frames 10 --trace t.txt@11-12 cart.bin", 64,
         "wex5200: --trace t.txt covers frames from 11, after the run's 10\n"},
        {"--dump cart.bin@0:1 cart.bin", 64, "wex5200: --dump cart.bin would write over cart.bin\n"},
        {"--trace out.txt --profile ./out.txt cart.bin", 64,
         "wex5200: --profile ./out.txt would write over out.txt\n"},
        {"--symbols count-asm.lbl --trace count-asm.lbl cart.bin", 64,
         "wex5200: --trace count-asm.lbl would write over count-asm.lbl\n"},
        {"cart.bin --until", 64, "wex5200: --until needs a value\n"},
        {"--until foo=1 cart.bin", 64,
         "wex5200: --until 'foo=1': 'foo' is no number, and no symbols are loaded\n"},
        {"--symbols count-asm.lbl --expect nothing=1 cart.bin", 64,
         "wex5200: --expect 'nothing=1': no label is named 'nothing'\n"},
        {"--expect a=300 cart.bin", 64, "wex5200: --expect 'a=300': 300 is out of range: at most 255\n"},
        {"--symbols count-asm.lbl --dump t.bin@nothing:1 cart.bin", 64,
         "wex5200: --dump 't.bin@nothing:1': no label is named 'nothing'\n"},
        {"--symbols missing.lbl cart.bin", 3,
         "wex5200: missing.lbl cannot be read as symbols: it cannot be opened\n"},
        {"--symbols . cart.bin", 3, "wex5200: . cannot be read as symbols: it cannot be opened\n"},
        {"--symbols notes.txt cart.bin", 3,
         "wex5200: notes.txt cannot be read as symbols: line 1: not a label line (al ADDRESS .NAME), nor a "
         "map "
         "file or debug info\n"},
        {"--symbols count-asm.map cart.bin", 3,
         "wex5200: count-asm.map cannot be read as symbols: it holds no label (ca65 and cl65 keep them with "
         "-g)\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(std::string("--headless ") + c.args), c.status) << c.args;
        EXPECT_EQ(errors.substr(0, errors.find('\n') + 1), c.error) << c.args;
        EXPECT_FALSE(std::filesystem::exists(dir / "t.bin")) << c.args;
        EXPECT_FALSE(std::filesystem::exists(dir / "t.txt")) << c.args;
    }
}

// A run ended by a signal leaves no trace, not even a temporary file of it.
TEST_F(DevTools, SignalLeavesNoTrace) {
    // Interrupted once the trace is being written.
    const std::string command = "cd '" + dir.path().string() +
                                "' && { timeout 60 '" WEX_PROGRAM
                                "' --headless --frames 100000 --trace trace.txt count-asm.a52 2>stderr.txt & "
                                "pid=$!; until ls trace.txt.* >/dev/null 2>&1; do sleep 0.01; done; "
                                "kill -INT $pid; wait $pid; }";
    EXPECT_EQ(run_command(command), 130) << read_text(dir / "stderr.txt");
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("trace"), std::string::npos) << entry.path();
}

} // namespace
