#include "front/front.h"
#include "memory/memory.h"
#include "pokey/generator.h"
#include "support/support.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace pokey_test;

namespace {

// Host input as POKEY reads it, reset before every case.
class PokeyRegisters : public ::testing::Test {
  protected:
    void SetUp() override {
        std::fill(memory5200, memory5200 + 65536, 0);
        gameImage = memory5200;
        for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
        joy[0].stick[0].axis[0].pos = joy[0].stick[0].axis[1].pos = 0;
        whichcon = 0;
        mdx = mdy = 0;
        kbcode = 0;
        irqst = 0xFF;
        irqen = 0;
    }
    wex_test::LogCapture log;
};

struct ReadCase {
    const char *name;
    int whichcon;
    std::vector<int> keys;
    int axis_x, axis_y, mdx, mdy;
    uint16_t address;
    int expected;
};

const ReadCase read_cases[] = {
    {"keyboard, nothing held: POT0", 0, {}, 0, 0, 0, 0, 0xE800, 114},
    {"keyboard, nothing held: POT1", 0, {}, 0, 0, 0, 0, 0xE801, 114},
    {"keyboard left", 0, {KEY_LEFT}, 0, 0, 0, 0, 0xE800, 20},
    {"keyboard right", 0, {KEY_RIGHT}, 0, 0, 0, 0, 0xE800, 220},
    {"keyboard left and right: low wins", 0, {KEY_LEFT, KEY_RIGHT}, 0, 0, 0, 0, 0xE800, 20},
    {"keyboard up", 0, {KEY_UP}, 0, 0, 0, 0, 0xE801, 20},
    {"keyboard down", 0, {KEY_DOWN}, 0, 0, 0, 0, 0xE801, 220},
    {"keyboard up and down: low wins", 0, {KEY_DOWN, KEY_UP}, 0, 0, 0, 0, 0xE801, 20},
    {"keyboard ignores the joystick", 0, {}, 100, 100, 0, 0, 0xE800, 114},
    {"keyboard arrows are not POT1's", 0, {KEY_LEFT}, 0, 0, 0, 0, 0xE801, 114},
    {"joystick centred", 1, {}, 0, 0, 0, 0, 0xE800, 114},
    {"joystick +128 clamps to 227", 1, {}, 128, 0, 0, 0, 0xE800, 227},
    {"joystick -128 clamps to 1", 1, {}, -128, 0, 0, 0, 0xE800, 1},
    {"joystick -114 gives 0, clamped to 1", 1, {}, -114, 0, 0, 0, 0xE800, 1},
    {"joystick -113 is the minimum unclamped", 1, {}, -113, 0, 0, 0, 0xE800, 1},
    {"joystick +114 gives 228, clamped to 227", 1, {}, 114, 0, 0, 0, 0xE800, 227},
    {"joystick +113 is the maximum unclamped", 1, {}, 113, 0, 0, 0, 0xE800, 227},
    {"joystick y", 1, {}, 0, -50, 0, 0, 0xE801, 64},
    {"joystick ignores the arrow keys", 1, {KEY_LEFT, KEY_UP}, 10, 20, 0, 0, 0xE800, 124},
    {"mouse still", 2, {}, 0, 0, 0, 0, 0xE800, 114},
    {"mouse -1 truncates to 0", 2, {}, 0, 0, -1, 0, 0xE800, 114},
    {"mouse -3 truncates to -1", 2, {}, 0, 0, -3, 0, 0xE800, 113},
    {"mouse +3 truncates to 1", 2, {}, 0, 0, 3, 0, 0xE800, 115},
    {"mouse 300 clamps to 227", 2, {}, 0, 0, 300, 0, 0xE800, 227},
    {"mouse -300 clamps to 1", 2, {}, 0, 0, -300, 0, 0xE800, 1},
    {"mouse y", 2, {}, 0, 0, 0, -41, 0xE801, 94},
    {"mouse ignores the joystick", 2, {}, 100, 100, 0, 0, 0xE801, 114},
    {"POT2 S", 1, {KEY_S}, 0, 0, 0, 0, 0xE802, 20},
    {"POT2 D", 2, {KEY_D}, 0, 0, 0, 0, 0xE802, 220},
    {"POT2 S and D: low wins", 0, {KEY_S, KEY_D}, 0, 0, 0, 0, 0xE802, 20},
    {"POT2 nothing held", 1, {}, 90, 90, 0, 0, 0xE802, 114},
    {"POT3 E", 2, {KEY_E}, 0, 0, 0, 0, 0xE803, 20},
    {"POT3 X", 1, {KEY_X}, 0, 0, 0, 0, 0xE803, 220},
    {"POT3 nothing held", 0, {KEY_UP}, 0, 0, 0, 0, 0xE803, 114},
    {"POT4", 0, {}, 0, 0, 0, 0, 0xE804, 128},
    {"POT7", 1, {}, 0, 0, 0, 0, 0xE807, 128},
    {"POT0 repeats at 0xE8F0", 0, {KEY_RIGHT}, 0, 0, 0, 0, 0xE8F0, 220},
    {"POT3 repeats at 0xE813", 0, {KEY_X}, 0, 0, 0, 0, 0xE813, 220},
};

TEST_F(PokeyRegisters, PotsFollowTheController) {
    for (const ReadCase &c : read_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        whichcon = c.whichcon;
        for (int k : c.keys) key[k] = 1;
        joy[0].stick[0].axis[0].pos = c.axis_x;
        joy[0].stick[0].axis[1].pos = c.axis_y;
        mdx = c.mdx;
        mdy = c.mdy;
        EXPECT_EQ(POKEYread(c.address), c.expected);
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(PokeyRegisters, KeyboardCodeAndStatusRepeatEvery16Bytes) {
    gameImage[0xE809] = 0x42;
    irqst = 0x3F;
    for (uint16_t base : {0xE800, 0xE810, 0xE8F0}) {
        SCOPED_TRACE(base);
        kbcode = 0;
        EXPECT_EQ(POKEYread(base + 9), 0x42);
        EXPECT_EQ(POKEYread(base + 14), 0x3F);
        EXPECT_EQ(POKEYread(base + 15), 4) << "SKSTAT with no key delivered";
        kbcode = 0x0C;
        EXPECT_EQ(POKEYread(base + 15), 0) << "SKSTAT after a key";
    }
}

TEST_F(PokeyRegisters, RandomIsANewRandCallEachRead) {
    std::srand(99);
    const int first = std::rand() & 0xFF, second = std::rand() & 0xFF;
    std::srand(99);
    EXPECT_EQ(POKEYread(0xE80A), first);
    EXPECT_EQ(POKEYread(0xE81A), second);
}

struct LoggedReadCase {
    uint16_t address;
    int expected;
    const char *line;
};

const LoggedReadCase logged_reads[] = {
    {0xE808, 255, "POKEY read of ALLPOT\n"}, {0xE80B, 0xFF, "POKEY read of reg B\n"},
    {0xE80C, 0xFF, "POKEY read of reg C\n"}, {0xE80D, 0xFF, "POKEY read of reg D\n"},
    {0xE8FD, 0xFF, "POKEY read of reg D\n"},
};

TEST_F(PokeyRegisters, UnemulatedReadsLog) {
    for (const LoggedReadCase &c : logged_reads) {
        SCOPED_TRACE(c.address);
        log.clear();
        EXPECT_EQ(POKEYread(c.address), c.expected);
        EXPECT_EQ(log.text(), c.line);
    }
}

struct LoggedWriteCase {
    uint16_t address;
    uint8_t value;
    const char *log;
};

const LoggedWriteCase logged_writes[] = {
    {0xE809, 0x12, ""}, // STIMER
    {0xE80A, 0x5A, "POKEY write to reg A with byte 5A\n"},
    {0xE80B, 0x12, ""}, // POTGO
    {0xE80C, 0x07, "POKEY write to reg C with byte 7\n"},
    {0xE80D, 0xFF, "POKEY write to reg D with byte FF\n"},
    {0xE80F, 0x00, "Write to SKCTL: 0\n"},
    {0xE80F, 0x02, "Write to SKCTL: 2\nKey scan enabled.\n"},
    {0xE80F, 0x04, "Write to SKCTL: 4\nFast POT scan enabled!\n"},
    {0xE80F, 0x06, "Write to SKCTL: 6\nKey scan enabled.\nFast POT scan enabled!\n"},
    {0xE80F, 0xF9, "Write to SKCTL: F9\n"},
    {0xE81A, 0x5A, ""},
    {0xE81F, 0x06, ""},
    {0xE8FD, 0x01, ""},
};

TEST_F(PokeyRegisters, WritesLogTheirLines) {
    for (const LoggedWriteCase &c : logged_writes) {
        SCOPED_TRACE(c.address);
        SetUp();
        log.clear();
        POKEYwrite(c.address, c.value);
        EXPECT_EQ(log.text(), c.log);
        // Only SKCTL is kept in the address space.
        for (uint32_t a = 0xE800; a <= 0xE8FF; ++a)
            EXPECT_EQ(memory5200[a], a == 0xE80F && c.address == 0xE80F ? c.value : 0) << std::hex << a;
    }
}

struct IrqenCase {
    uint8_t irqst_before, value, irqst_after;
};

const IrqenCase irqen_cases[] = {
    {0x3F, 0x00, 0xFF}, {0x3F, 0xC0, 0x3F}, {0x3F, 0x80, 0x7F},
    {0x3F, 0x40, 0xBF}, {0x7F, 0x3F, 0xFF}, {0xFF, 0xC0, 0xFF},
};

TEST_F(PokeyRegisters, IrqenWriteAcknowledgesDisabledInterrupts) {
    for (const IrqenCase &c : irqen_cases) {
        SCOPED_TRACE(testing::Message() << "irqst " << int(c.irqst_before) << " IRQEN " << int(c.value));
        irqst = c.irqst_before;
        POKEYwrite(0xE80E, c.value);
        EXPECT_EQ(irqst, c.irqst_after);
        EXPECT_EQ(irqen, c.value);
    }
}

TEST_F(PokeyRegisters, IrqenMirrorWriteIsIgnored) {
    irqst = 0x3F;
    irqen = 0xC0;
    POKEYwrite(0xE81E, 0x00);
    EXPECT_EQ(irqst, 0x3F);
    EXPECT_EQ(irqen, 0xC0);
}

// With sound off the generator is never initialised by initPOKEY, yet the writes must reach it.
TEST_F(PokeyRegisters, SoundWritesReachTheGeneratorWithSoundOff) {
    sound_on = 0;
    initPOKEY();
    Pokey_sound_init(pokey_clock, sound_sample_rate, 1);
    POKEYwrite(0xE801, 0xAF);
    POKEYwrite(0xE800, 0x00);
    EXPECT_EQ(transitions(generate(200)).size(), 0u) << "AUDF1=0 at 64 kHz is parked";
    POKEYwrite(0xE818, 0x01); // a mirror of AUDCTL: ignored
    EXPECT_EQ(transitions(generate(200)).size(), 0u);
    POKEYwrite(0xE808, 0x01); // 15 kHz: 114 ticks between flips
    const std::vector<uint8_t> s = generate(200);
    EXPECT_GT(transitions(s).size(), 100u);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 158) << "volume 15 with gain 64";
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), 98);
}

} // namespace
