#include "machine/machine.h"
#include "pokey/generator.h"
#include "support/support.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace pokey_test;

namespace {

// A fresh machine: IRQST 0xFF, IRQEN 0, nothing held on either controller.
class PokeyRegisters : public wex_test::MachineTest {
  protected:
    uint8_t &irqst = m.pokey.irqst;
    uint8_t &irqen = m.pokey.irqen;
};

struct ReadCase {
    const char *name;
    uint8_t pots[2][2]; // x and y of each controller
    uint16_t address;
    int expected;
};

const ReadCase read_cases[] = {
    {"POT0 is the first controller's x", {{20, 220}, {1, 227}}, 0xE800, 20},
    {"POT1 its y", {{20, 220}, {1, 227}}, 0xE801, 220},
    {"POT2 the second controller's x", {{20, 220}, {1, 227}}, 0xE802, 1},
    {"POT3 its y", {{20, 220}, {1, 227}}, 0xE803, 227},
    {"centred", {{114, 114}, {114, 114}}, 0xE800, 114},
    {"POT4", {{20, 220}, {1, 227}}, 0xE804, 128},
    {"POT7", {{20, 220}, {1, 227}}, 0xE807, 128},
    {"POT0 repeats at 0xE8F0", {{220, 20}, {114, 114}}, 0xE8F0, 220},
    {"POT3 repeats at 0xE813", {{114, 114}, {114, 220}}, 0xE813, 220},
};

TEST_F(PokeyRegisters, PotsReadTheFramesInput) {
    EXPECT_EQ(POKEYread(m, 0xE800), 114) << "a fresh machine's sticks are centred";
    for (const ReadCase &c : read_cases) {
        SCOPED_TRACE(c.name);
        for (int n = 0; n < 2; ++n) {
            m.input.controller[n].pot_x = c.pots[n][0];
            m.input.controller[n].pot_y = c.pots[n][1];
        }
        EXPECT_EQ(POKEYread(m, c.address), c.expected);
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(PokeyRegisters, KeyboardCodeAndStatusRepeatEvery16Bytes) {
    m.mem[0xE809] = 0x42;
    irqst = 0x3F;
    for (uint16_t base : {0xE800, 0xE810, 0xE8F0}) {
        SCOPED_TRACE(base);
        m.pokey.kbcode = 0;
        EXPECT_EQ(POKEYread(m, base + 9), 0x42);
        EXPECT_EQ(POKEYread(m, base + 14), 0x3F);
        EXPECT_EQ(POKEYread(m, base + 15), 4) << "SKSTAT with no key delivered";
        m.pokey.kbcode = 0x0C;
        EXPECT_EQ(POKEYread(m, base + 15), 0) << "SKSTAT after a key";
    }
}

// The machine's own generator, so that a run repeats exactly: xorshift32 from the power-on seed.
TEST_F(PokeyRegisters, RandomIsTheMachinesOwnSequence) {
    const int expected[] = {0x00, 0x04, 0x9D, 0x12, 0x8E, 0x2C, 0x25, 0x19, 0x77, 0xAD, 0x9E, 0x59};
    std::srand(99);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(POKEYread(m, i % 2 ? 0xE81A : 0xE80A), expected[i]) << "read " << i;
    Machine other;
    EXPECT_EQ(POKEYread(other, 0xE80A), 0x00) << "every machine starts from the same seed";
    EXPECT_EQ(POKEYread(m, 0xE80A), 0xB4) << "and goes on from where it was";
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
        EXPECT_EQ(POKEYread(m, c.address), c.expected);
        EXPECT_EQ(log.text(), c.line);
    }
}

// A game that polls an unemulated register leaves one line and a count, not a line per read.
TEST_F(PokeyRegisters, RepeatedReadsLogOnce) {
    for (int i = 0; i < 5; ++i) POKEYread(m, 0xE80D);
    POKEYread(m, 0xE808);
    POKEYread(m, 0xE80D);
    EXPECT_EQ(log.text(), "POKEY read of reg D\n(the line above came 4 more times)\nPOKEY read of ALLPOT\n"
                          "POKEY read of reg D\n");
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
    // The registers repeat through $E800-$EFFF.
    {0xE81A, 0x5A, "POKEY write to reg A with byte 5A\n"},
    {0xE8FD, 0x01, "POKEY write to reg D with byte 1\n"},
    {0xEB0B, 0x12, ""},
    {0xEFFF, 0x06, "Write to SKCTL: 6\nKey scan enabled.\nFast POT scan enabled!\n"},
};

TEST_F(PokeyRegisters, WritesLogTheirLines) {
    for (const LoggedWriteCase &c : logged_writes) {
        SCOPED_TRACE(c.address);
        m.mem = Memory{};
        log.clear();
        POKEYwrite(m, c.address, c.value);
        EXPECT_EQ(log.text(), c.log);
        // Only SKCTL is kept in the address space, at its base address.
        const bool skctl = (c.address & 0x0F) == 0x0F;
        for (uint32_t a = 0xE800; a <= 0xEFFF; ++a)
            EXPECT_EQ(m.mem.memory5200[a], a == 0xE80F && skctl ? c.value : 0) << std::hex << a;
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
        POKEYwrite(m, 0xE80E, c.value);
        EXPECT_EQ(irqst, c.irqst_after);
        EXPECT_EQ(irqen, c.value);
    }
    EXPECT_EQ(m.cpu.s_reg, 0xFF) << "no write raises an interrupt";
}

TEST_F(PokeyRegisters, IrqenMirrorWriteActs) {
    irqst = 0x3F;
    irqen = 0xC0;
    POKEYwrite(m, 0xEB1E, 0x00);
    EXPECT_EQ(irqst, 0xFF);
    EXPECT_EQ(irqen, 0x00);
}

TEST_F(PokeyRegisters, InitPokeyResetsOnlyTheInterruptBytes) {
    Pokey_sound_init(m.sound, pokey_clock, sound_sample_rate, 1);
    POKEYwrite(m, 0xE801, 0x18);
    irqst = 0x3F;
    irqen = 0xC0;
    m.pokey.kbcode = 0x0C;
    initPOKEY(m);
    EXPECT_EQ(irqst, 0xFF);
    EXPECT_EQ(irqen, 0);
    EXPECT_EQ(m.pokey.kbcode, 0x0C);
    EXPECT_EQ(generate(m.sound, 10), std::vector<uint8_t>(10, 144)) << "the sound goes on";
}

// As on the chip, a status bit goes pending only while its interrupt is enabled, and then the
// processor is entered through the IRQ vector; a disabled interrupt leaves no trace.
TEST_F(PokeyRegisters, InterruptsNeedTheirEnableBit) {
    m.mem[0xFFFE] = 0x00;
    m.mem[0xFFFF] = 0x20;
    m.cpu.pc_reg = 0x1234;
    irqen = irq_keyboard;
    pokey_interrupt(m, irq_break);
    EXPECT_EQ(irqst, 0xFF);
    EXPECT_EQ(m.cpu.pc_reg, 0x1234);
    pokey_interrupt(m, irq_keyboard);
    EXPECT_EQ(irqst, 0xBF);
    EXPECT_EQ(m.cpu.pc_reg, 0x2000);
    EXPECT_EQ(m.cpu.s_reg, 0xFC);
}

struct ScanCase {
    const char *name;
    uint16_t keypad[2];
    uint8_t consol;
    uint8_t kbcode; // at 0xE809; 0xAA when the byte must stay untouched
    bool interrupt;
};

// clang-format off
const ScanCase scan_cases[] = {
    {"nothing held",                  {0, 0},                               0, 0x01, false},
    {"1 on the first controller",     {1 << 1, 0},                          0, 0x1F, true},
    {"0 is code 2",                   {1 << 0, 0},                          0, 0x05, true},
    {"Reset is code 4",               {1 << key_reset, 0},                  0, 0x09, true},
    {"the lower key number wins",     {1 << 9 | 1 << key_start, 0},         0, 0x0B, true},
    {"# on the second controller",    {0, 1 << key_hash},                   1, 0x03, true},
    {"the other controller's key",    {1 << 1, 0},                          1, 0x01, false},
    {"neither controller scanned",    {1 << 1, 1 << 1},                     2, 0xAA, false},
    {"neither, with CONSOL 3",        {1 << 1, 1 << 1},                     3, 0xAA, false},
    {"upper CONSOL bits do not count", {1 << 1, 0},                      0xFC, 0x1F, true},
};
// clang-format on

TEST_F(PokeyRegisters, ScanKeypadDeliversTheScannedControllersKey) {
    for (const ScanCase &c : scan_cases) {
        SCOPED_TRACE(c.name);
        m.mem[0xC01F] = c.consol;
        m.mem[0xE809] = 0xAA;
        irqst = 0xFF;
        irqen = irq_keyboard;
        m.pokey.scanned = 0;
        m.input.controller[0].keypad = c.keypad[0];
        m.input.controller[1].keypad = c.keypad[1];
        scan_keypad(m);
        EXPECT_EQ(m.mem[0xE809], c.kbcode);
        EXPECT_EQ(irqst, c.interrupt ? 0xBF : 0xFF);
    }
    // The codes both controllers present, whichever is scanned.
    m.input.controller[0].keypad = 1 << 5;
    m.input.controller[1].keypad = 1 << key_pause;
    scan_keypad(m);
    EXPECT_EQ(m.pokey.kbcode, 10);
    EXPECT_EQ(m.pokey.kbcode2, 8);
}

// Frame after frame: a held key stays in KBCODE but interrupts only when the scan first finds it,
// as the chip's debounced scan does; so does another key, or the same key again after a frame
// without it. A program that scans the two keypads in turn finds a held key anew at every visit.
TEST_F(PokeyRegisters, AHeldKeyInterruptsWhenTheScanFindsIt) {
    struct Frame {
        uint16_t first, second; // the keys the two controllers hold
        uint8_t consol;
        uint8_t kbcode;
        bool interrupt;
    };
    // clang-format off
    const Frame frames[] = {
        {1 << 1, 0,      0, 0x1F, true},  // 1 comes
        {1 << 1, 0,      0, 0x1F, false}, // and is held
        {1 << 1, 0,      0, 0x1F, false},
        {1 << 2, 0,      0, 0x1D, true},  // 2 instead
        {0,      0,      0, 0x01, false}, // nothing
        {1 << 2, 0,      0, 0x1D, true},  // 2 again
        {1 << 2, 0,      1, 0x01, false}, // the second keypad, which holds nothing
        {1 << 2, 0,      0, 0x1D, true},  // the first again: 2 is found anew
        {1 << 2, 1 << 2, 1, 0x1D, false}, // the second's 2 is the same code
        {1 << 2, 1 << 2, 2, 0x1D, false}, // no keypad
        {1 << 2, 1 << 2, 0, 0x1D, true},
    };
    // clang-format on
    irqen = irq_keyboard;
    int n = 0;
    for (const Frame &f : frames) {
        SCOPED_TRACE(testing::Message() << "frame " << n++);
        irqst = 0xFF;
        m.mem[0xC01F] = f.consol;
        m.input.controller[0].keypad = f.first;
        m.input.controller[1].keypad = f.second;
        scan_keypad(m);
        EXPECT_EQ(m.mem[0xE809], f.kbcode);
        EXPECT_EQ(irqst, f.interrupt ? 0xBF : 0xFF);
    }
}

// The core knows no sound setting: every write reaches the generator.
TEST_F(PokeyRegisters, SoundWritesReachTheGeneratorWithSoundOff) {
    initPOKEY(m);
    Pokey_sound_init(m.sound, pokey_clock, sound_sample_rate, 1);
    POKEYwrite(m, 0xE801, 0xAF);
    POKEYwrite(m, 0xE800, 0x00);
    EXPECT_EQ(transitions(generate(m.sound, 200)).size(), 0u) << "AUDF1=0 at 64 kHz is parked";
    POKEYwrite(m, 0xEB18, 0x01); // AUDCTL at a mirror: 15 kHz, 114 ticks between flips
    const std::vector<uint8_t> s = generate(m.sound, 200);
    EXPECT_GT(transitions(s).size(), 100u);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 158) << "volume 15 with gain 64";
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), 98);
}

} // namespace
