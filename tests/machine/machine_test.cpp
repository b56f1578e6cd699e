// The core driven as every host drives it: images from bytes, a reset, then a frame at a time, with
// no library and no display.
#include "machine/log.h"
#include "support/support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using wex_test::MachineTest;

void start_demo(Machine &m) { wex_test::start_machine(m, wex_test::built_rom("demo.a52")); }

// The input a player gives the demo over its first frames: Start, then the stick, fire and keys.
void script_input(Machine &m, int frame) {
    Input in;
    if (frame == 130) in.controller[0].keypad = 1u << key_start;
    if (frame >= 150 && frame < 200) in.controller[0].pot_x = 220;
    if (frame >= 170 && frame < 190) in.controller[0].trigger = true;
    if (frame == 210) in.controller[0].keypad = 1u << 5;
    if (frame == 230) in.controller[0].top_button = true;
    m.input = in;
}

bool same_frame(const Machine &a, const Machine &b) {
    return std::memcmp(a.video.gfxdest, b.video.gfxdest, sizeof a.video.gfxdest) == 0;
}

bool same_sound(const Machine &a, const Machine &b) {
    return a.frame_sound.count == b.frame_sound.count &&
           std::memcmp(a.frame_sound.samples, b.frame_sound.samples, a.frame_sound.count) == 0;
}

TEST_F(MachineTest, RunFrameEndsJustAfterTheNextVerticalBlank) {
    start_demo(m);
    for (uint64_t n = 1; n <= 3; ++n) {
        run_frame(m);
        EXPECT_EQ(m.antic.frames, n);
        EXPECT_EQ(m.antic.vcount, 248) << "frame " << n;
        EXPECT_EQ(m.antic.antic[1], 0x40) << "NMIST holds the vertical blank";
    }
}

TEST_F(MachineTest, EachFrameSoundsItsShareOfEmulatedTime) {
    start_demo(m);
    long total = 0;
    for (int n = 0; n < 600; ++n) {
        run_frame(m);
        EXPECT_TRUE(m.frame_sound.count == 355 || m.frame_sound.count == 356) << m.frame_sound.count;
        total += m.frame_sound.count;
    }
    EXPECT_EQ(total, 600L * 262 * 114 / 84) << "a sample every 84 cycles of a 262-line frame";
}

TEST(MachineDeterminism, TwoMachinesGivenTheSameInputMakeTheSamePicturesAndSound) {
    auto a = std::make_unique<Machine>(), b = std::make_unique<Machine>();
    start_demo(*a);
    start_demo(*b);
    bool sounded = false;
    for (int frame = 1; frame <= 300; ++frame) {
        script_input(*a, frame);
        script_input(*b, frame);
        run_frame(*a);
        run_frame(*b);
        ASSERT_TRUE(same_frame(*a, *b)) << "frame " << frame;
        ASSERT_TRUE(same_sound(*a, *b)) << "frame " << frame;
        for (int i = 0; i < a->frame_sound.count; ++i) sounded |= a->frame_sound.samples[i] != 128;
    }
    EXPECT_TRUE(sounded) << "the demo's tones were played";
}

TEST(MachineDeterminism, AResetMachineRunsAsAFreshOne) {
    auto used = std::make_unique<Machine>(), fresh = std::make_unique<Machine>();
    start_demo(*used);
    for (int frame = 1; frame <= 250; ++frame) {
        script_input(*used, frame);
        run_frame(*used);
    }
    start_demo(*used);
    start_demo(*fresh);
    for (int frame = 1; frame <= 250; ++frame) {
        script_input(*used, frame);
        script_input(*fresh, frame);
        run_frame(*used);
        run_frame(*fresh);
        ASSERT_TRUE(same_frame(*used, *fresh)) << "frame " << frame;
        ASSERT_TRUE(same_sound(*used, *fresh)) << "frame " << frame;
    }
}

// A loop on an unmapped address logs its line once and then counts it.
TEST_F(MachineTest, ALineThatRepeatsAtOnceIsCountedNotWritten) {
    const std::vector<uint8_t> code = wex_test::assemble("loop: lda $D100\n jmp loop\n", 0x0400, 6);
    std::copy(code.begin(), code.end(), m.mem.memory5200 + 0x400);
    m.cpu.pc_reg = 0x0400;
    exec6502debug(m, 700);
    core_log(m, "done\n");
    EXPECT_EQ(log.text(), "Invalid read, address D100\n(the line above came 99 more times)\ndone\n");
}

TEST(MachineLog, ASinkThatWantsNoMoreLinesGetsNone) {
    auto m = std::make_unique<Machine>();
    static int lines;
    lines = 0;
    m->log.sink = [](void *, const char *) { return ++lines < 3; };
    for (unsigned a = 0; a < 10; ++a) log_event(*m, "Invalid read, address %4X\n", 0xC100 + a);
    core_log(*m, "later\n");
    EXPECT_EQ(lines, 3);
}

// Whatever the host: the lines stop at the limit with one more saying so, the line that does not fit
// is not sent in part, and a machine muted so sends nothing again, repeats and their counts included.
TEST_F(MachineTest, TheLinesStopAtTheLimitWithOneLineSayingSo) {
    const std::string line(99, 'x');
    size_t sent = 0;
    for (; sent + 100 <= log_limit; sent += 100) core_log(m, "%s\n", line.c_str());
    core_log(m, "%s\n", line.substr(0, 59).c_str());
    sent += 60;
    ASSERT_FALSE(m.log.muted);
    for (int n = 0; n < 3; ++n) log_event(m, "Invalid read, address %4X\n", 0xD100);
    core_log(m, "later\n");
    const std::string text = log.text();
    const std::string said = "The machine's log lines have reached 1048576 bytes: later ones are dropped.\n";
    EXPECT_EQ(text.size(), sent + said.size());
    EXPECT_TRUE(text.ends_with(line.substr(0, 59) + "\n" + said)) << text.substr(text.size() - 300);
    EXPECT_TRUE(m.log.muted);
}

// A reset or a new game in the same run goes on with the log as it stands: the last machine's
// repeats written out, the same sink, and the allowance not renewed.
TEST_F(MachineTest, ANewMachineGoesOnWithTheLastOnesLog) {
    for (int n = 0; n < 3; ++n) log_event(m, "Invalid read, address %4X\n", 0xD100);
    auto next = std::make_unique<Machine>();
    next->log = continued_log(m);
    core_log(*next, "next\n");
    EXPECT_EQ(log.text(), "Invalid read, address D100\n(the line above came 2 more times)\nnext\n");
    EXPECT_EQ(next->log.bytes, log.text().size());
    const std::string line(99, 'x');
    while (!next->log.muted) core_log(*next, "%s\n", line.c_str());
    auto third = std::make_unique<Machine>();
    third->log = continued_log(*next);
    const size_t said = log.text().size();
    core_log(*third, "later\n");
    EXPECT_EQ(log.text().size(), said) << "a muted log stays muted";
    EXPECT_LE(said, log_limit + 100);
}

} // namespace
