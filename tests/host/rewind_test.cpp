// The rewind history: frames taken back are the states the machine had, bit for bit, and the history
// keeps within its budget by forgetting the oldest.
#include "host/host.h"
#include "support/support.h"

#include <deque>
#include <gtest/gtest.h>
#include <random>

using namespace wex_test;

namespace {
std::vector<uint8_t> state_of(const Machine &m) {
    std::vector<uint8_t> bytes(state_size());
    save_state(m, bytes.data(), bytes.size());
    return bytes;
}

// The demo with its stick and fire moving, so that the picture and the sound change.
class Rewind : public MachineTest {
  protected:
    void SetUp() override {
        start_machine(m, built_rom("demo.a52"));
        rewind_start(true);
    }
    void TearDown() override {
        host.rewinding = false;
        rewind_start(false);
    }
    void play(int frame) {
        m.input = {};
        if (frame == 130) m.input.controller[0].keypad = 1u << key_start;
        if (frame % 50 < 25) m.input.controller[0].pot_x = 220;
        m.input.controller[0].trigger = frame % 30 < 10;
    }
};
} // namespace

TEST_F(Rewind, EachFrameTakenBackIsTheStateThatWasThere) {
    std::vector<std::vector<uint8_t>> seen;
    for (int f = 1; f <= 400; ++f) {
        play(f);
        run_frame(m);
        rewind_record(m);
        seen.push_back(state_of(m));
    }
    EXPECT_EQ(rewind_figures().frames, 399) << "the first frame is the state itself";
    for (int back = 1; back < 400; ++back) {
        ASSERT_TRUE(rewind_step(m));
        ASSERT_EQ(state_of(m), seen[399 - back]) << back << " frames back";
    }
    EXPECT_FALSE(rewind_step(m)) << "nothing before the first frame";
    EXPECT_EQ(state_of(m), seen[0]);
    EXPECT_EQ(rewind_figures().bytes, 0u);
}

// Going back and then on again records the new frames after the old ones.
TEST_F(Rewind, FramesRunAfterARewindAreKeptOnTheOlderOnes) {
    std::vector<std::vector<uint8_t>> seen;
    for (int f = 1; f <= 100; ++f) {
        play(f);
        run_frame(m);
        rewind_record(m);
        seen.push_back(state_of(m));
    }
    for (int back = 0; back < 40; ++back) ASSERT_TRUE(rewind_step(m));
    seen.resize(60);
    for (int f = 61; f <= 90; ++f) {
        play(f + 1000); // other input: another future
        run_frame(m);
        rewind_record(m);
        seen.push_back(state_of(m));
    }
    for (size_t i = seen.size() - 1; i-- > 0;) {
        ASSERT_TRUE(rewind_step(m));
        ASSERT_EQ(state_of(m), seen[i]) << "frame " << i + 1;
    }
    EXPECT_FALSE(rewind_step(m));
}

// The demo's frames take a few kilobytes each: half a minute at 60 frames a second is far within the
// budget.
TEST_F(Rewind, HalfAMinuteOfTheDemoFitsWithRoomToSpare) {
    for (int f = 1; f <= 1801; ++f) {
        play(f);
        run_frame(m);
        rewind_record(m);
    }
    const RewindFigures kept = rewind_figures();
    EXPECT_EQ(kept.frames, 1800);
    EXPECT_LT(kept.bytes, kept.capacity / 2);
    EXPECT_LE(kept.capacity + 2 * state_size(), rewind_budget);
}

// Frames that change everything fill the budget quickly: the oldest go, and what is kept still
// takes back exactly.
TEST_F(Rewind, AFullHistoryForgetsTheOldestFrames) {
    std::mt19937 random(5200);
    std::deque<std::vector<uint8_t>> recent;
    for (int f = 1; f <= 1200; ++f) {
        run_frame(m);
        for (int a = 0; a < 0x4000; ++a) m.mem[static_cast<uint16_t>(a)] = static_cast<uint8_t>(random());
        for (auto &row : m.video.gfxdest)
            for (uint8_t &pixel : row) pixel = static_cast<uint8_t>(random());
        rewind_record(m);
        recent.push_back(state_of(m));
        if (recent.size() > 50) recent.pop_front();
        const RewindFigures kept = rewind_figures();
        ASSERT_LE(kept.bytes, kept.capacity);
    }
    const RewindFigures kept = rewind_figures();
    EXPECT_LT(kept.frames, 1199) << "the oldest were forgotten";
    EXPECT_GT(kept.frames, 100) << "about the budget over a frame's record";
    for (size_t i = recent.size() - 1; i-- > 0;) {
        ASSERT_TRUE(rewind_step(m));
        ASSERT_EQ(state_of(m), recent[i]);
    }
}

// Off, nothing is kept; the machine stands still on a rewinding frame rather than running on.
TEST_F(Rewind, NextFrameRunsRecordsOrTakesBack) {
    rewind_start(false);
    run_frame(m);
    rewind_record(m);
    EXPECT_FALSE(rewind_step(m));
    rewind_start(true);
    next_frame(m);
    const std::vector<uint8_t> first = state_of(m);
    next_frame(m);
    next_frame(m);
    host.rewinding = true;
    next_frame(m);
    next_frame(m);
    EXPECT_EQ(state_of(m), first);
    next_frame(m);
    EXPECT_EQ(state_of(m), first) << "the oldest frame stays";
    host.rewinding = false;
    next_frame(m);
    EXPECT_NE(state_of(m), first);
}
