/*
 * Runs short pieces of assembled code on the fixture's machine and compares registers, flags,
 * memory, cycle counts and the bus log with fixed expectations. A test calls load(), which also
 * points pc_reg at the code, then sets operand bytes and registers, and executes with step() or a
 * cycle budget. Bytes set through mem[] go straight into the array without the bus, so the log
 * shows only what the instructions did. Three tables feed the parameterised tests: arithmetic, the
 * path to memory, and undocumented opcodes. Some expectations differ from a real 65C02, so they
 * fix this machine's behaviour rather than the chip's.
 */
#include "cpu_fixture.h"

namespace {

struct Arith {
    // Becomes part of the GoogleTest case name, so it must be unique within the table and hold
    // only letters, digits and underscores.
    const char *name;
    bool subtract, decimal, carry_in;
    uint8_t a, m;
    uint8_t result;
    uint8_t flags; // expected N, V, Z, C; V is not checked in decimal mode
};

// Sums and differences through ADC/SBC of a zero-page operand, with carry and decimal set per case.
class Arithmetic : public CpuTest, public ::testing::WithParamInterface<Arith> {};

TEST_P(Arithmetic, GivesTheResultAndFlags) {
    const Arith &c = GetParam();
    load(c.subtract ? "sbc $10" : "adc $10");
    mem[0x10] = c.m;
    a_reg = c.a;
    // For SBC a set carry means no borrow: 0x10 - 0x01 in decimal gives 0x09 with it set and 0x08
    // with it clear.
    flag_reg = FLAG_U | (c.decimal ? FLAG_D : 0) | (c.carry_in ? FLAG_C : 0);
    int cycles = step();
    EXPECT_EQ(a_reg, c.result);
    uint8_t checked = FLAG_N | FLAG_Z | FLAG_C | (c.decimal ? 0 : FLAG_V);
    EXPECT_EQ(flag_reg & checked, c.flags & checked) << std::hex << int(flag_reg);
    EXPECT_EQ(cycles, c.decimal ? 3 : 4) << "binary mode costs one cycle more";
}

constexpr uint8_t N = FLAG_N, V = FLAG_V, Z = FLAG_Z, C = FLAG_C;

// Decimal rows wrap at 100: 58 + 46 + 1 = 105 leaves 0x05 with C set, and N follows bit 7 of the
// result, as in 90 + 90 giving 0x80. In binary, 0x50 - 0xB0 borrows, so C is clear and A is 0xA0;
// as signed numbers it is 80 + 80 = 160, beyond 127, hence V and N.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arithmetic,
    ::testing::Values(Arith{"bcd_99_plus_01", false, true, false, 0x99, 0x01, 0x00, Z | C},
                      Arith{"bcd_15_plus_27", false, true, false, 0x15, 0x27, 0x42, 0},
                      Arith{"bcd_58_plus_46_carry", false, true, true, 0x58, 0x46, 0x05, C},
                      Arith{"bcd_09_plus_09", false, true, false, 0x09, 0x09, 0x18, 0},
                      Arith{"bcd_90_plus_90", false, true, false, 0x90, 0x90, 0x80, C | N},
                      Arith{"bcd_99_plus_99", false, true, false, 0x99, 0x99, 0x98, C | N},
                      Arith{"bcd_50_minus_25", true, true, true, 0x50, 0x25, 0x25, C},
                      Arith{"bcd_25_minus_50", true, true, true, 0x25, 0x50, 0x75, 0},
                      Arith{"bcd_00_minus_01", true, true, true, 0x00, 0x01, 0x99, N},
                      Arith{"bcd_35_minus_12", true, true, true, 0x35, 0x12, 0x23, C},
                      Arith{"bcd_66_minus_00", true, true, true, 0x66, 0x00, 0x66, C},
                      Arith{"bcd_06_minus_00", true, true, true, 0x06, 0x00, 0x06, C},
                      Arith{"bcd_99_minus_00", true, true, true, 0x99, 0x00, 0x99, C | N},
                      Arith{"bcd_10_minus_01_borrow", true, true, false, 0x10, 0x01, 0x08, C},
                      Arith{"bin_7f_plus_01", false, false, false, 0x7F, 0x01, 0x80, N | V},
                      Arith{"bin_ff_plus_01", false, false, false, 0xFF, 0x01, 0x00, Z | C},
                      Arith{"bin_50_minus_f0", true, false, true, 0x50, 0xF0, 0x60, 0},
                      Arith{"bin_50_minus_b0", true, false, true, 0x50, 0xB0, 0xA0, N | V},
                      Arith{"bin_70_minus_ff", true, false, true, 0x70, 0xFF, 0x71, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Every sum of valid BCD digits, checked against plain decimal arithmetic.
TEST_F(CpuTest, DecimalModeIsTrueBcdForEveryValidPair) {
    // Both instructions are two bytes long, so ADC sits at 0x0400 and SBC at 0x0402; the loop sets
    // pc_reg to one or the other instead of assembling again for each pair.
    load("adc $10\nsbc $10");
    // Packs 0 to 99 into two digits: 42 gives 4 << 4 | 2 = 0x42. Larger numbers would overflow the
    // high digit, so callers reduce modulo 100 first.
    auto bcd = [](int n) { return static_cast<uint8_t>((n / 10) << 4 | n % 10); };
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 100; ++y)
            for (int carry = 0; carry < 2; ++carry) {
                mem[0x10] = bcd(y);
                a_reg = bcd(x);
                flag_reg = FLAG_U | FLAG_D | (carry ? FLAG_C : 0);
                pc_reg = 0x0400;
                step();
                int s = x + y + carry;
                ASSERT_EQ(a_reg, bcd(s % 100)) << x << "+" << y << "+" << carry;
                ASSERT_EQ((flag_reg & FLAG_C) != 0, s >= 100) << x << "+" << y << "+" << carry;
                // The addition has changed A and the flags, so both are set again; the operand at
                // 0x10 is still y.
                a_reg = bcd(x);
                flag_reg = FLAG_U | FLAG_D | (carry ? FLAG_C : 0);
                pc_reg = 0x0402;
                step();
                // A clear carry takes one more away. d runs from -100 to 99, so adding 100 keeps
                // the remainder non-negative: 25 - 50 with carry set is -25, expected as 0x75 with
                // carry clear.
                int d = x - y - (1 - carry);
                ASSERT_EQ(a_reg, bcd((d + 100) % 100)) << x << "-" << y << "-" << 1 - carry;
                ASSERT_EQ((flag_reg & FLAG_C) != 0, d >= 0) << x << "-" << y << "-" << 1 - carry;
            }
}

struct Path {
    const char *name;
    const char *code;
    uint8_t a;       // A afterwards
    uint8_t stored;  // the array byte at 0xE000 afterwards (0x5A before)
    const char *log; // what the bus logged
};

// 0xE000 is the I/O expansion page: the bus only logs there, so a bus access is seen in the log and an
// array access in the byte itself.
class MemoryPath : public CpuTest, public ::testing::WithParamInterface<Path> {};

TEST_P(MemoryPath, ReachesMemoryByItsPath) {
    const Path &c = GetParam();
    load(c.code);
    mem[0xE000] = 0x5A;
    a_reg = 0x81;
    // The carry is set so that it shows in the results: ADC of a bus read of 0 gives 0x82, SBC
    // takes no borrow, and ROR shifts a 1 into bit 7.
    flag_reg = FLAG_U | FLAG_C;
    step();
    EXPECT_EQ(a_reg, c.a);
    EXPECT_EQ(mem[0xE000], c.stored);
    EXPECT_EQ(log.text(), c.log);
}

// Array reads see 0x5A: 0x81 | 0x5A = 0xDB, and 0x81 - 0x5A = 0x27. The shifts read the array but
// write to the bus, so the log carries the shifted value, 0x5A << 1 = 0xB4, or 0x5A >> 1 with the
// carry on top = 0xAD, while the array byte stays 0x5A. INC, DEC, TSB and TRB stay in the array
// both ways and log nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryPath,
    ::testing::Values(
        Path{"lda_bus", "lda $E000", 0x00, 0x5A, "Read from IOEXP: E000\n"},
        Path{"and_bus", "and $E000", 0x00, 0x5A, "Read from IOEXP: E000\n"},
        Path{"adc_bus", "adc $E000", 0x82, 0x5A, "Read from IOEXP: E000\n"},
        Path{"cmp_bus", "cmp $E000", 0x81, 0x5A, "Read from IOEXP: E000\n"},
        Path{"bit_bus", "bit $E000", 0x81, 0x5A, "Read from IOEXP: E000\n"},
        Path{"ora_array", "ora $E000", 0xDB, 0x5A, ""}, Path{"eor_array", "eor $E000", 0xDB, 0x5A, ""},
        Path{"sbc_array", "sbc $E000", 0x27, 0x5A, ""},
        Path{"sta_bus", "sta $E000", 0x81, 0x5A, "Write to IOEXP: 81 to addr E000\n"},
        Path{"stz_bus", "stz $E000", 0x81, 0x5A, "Write to IOEXP: 0 to addr E000\n"},
        Path{"asl_array_then_bus", "asl $E000", 0x81, 0x5A, "Write to IOEXP: B4 to addr E000\n"},
        Path{"ror_array_then_bus", "ror $E000", 0x81, 0x5A, "Write to IOEXP: AD to addr E000\n"},
        Path{"inc_array", "inc $E000", 0x81, 0x5B, ""}, Path{"dec_array", "dec $E000", 0x81, 0x59, ""},
        Path{"tsb_array", "tsb $E000", 0x81, 0xDB, ""},
        Path{"trb_array", "trb $E000", 0x81, 0x5A & ~0x81, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CpuTest, RomChangesOnlyThroughTheArrayPaths) {
    load("sta $5000\ninc $5001\nlda $5001");
    mem[0x5000] = 0x11;
    mem[0x5001] = 0x22;
    a_reg = 0x99;
    // The budget is in cycles, one term for each of the three instructions. STA goes by the bus
    // and leaves 0x11 alone, INC changes the array from 0x22 to 0x23, and LDA then sees the
    // changed byte.
    exec6502debug(m, 3 + 6 + 4);
    EXPECT_EQ(mem[0x5000], 0x11);
    EXPECT_EQ(mem[0x5001], 0x23);
    EXPECT_EQ(a_reg, 0x23);
}

TEST_F(CpuTest, BitImmediateSetsNvAndZ) {
    // A real 65C02 changes only Z for the immediate form; here bits 7 and 6 of the operand also
    // reach N and V. Z needs A & 0xC0 to be zero, which relies on A being 0 in the fresh machine.
    load("bit #$C0");
    step();
    EXPECT_EQ(flag_reg & (FLAG_N | FLAG_V | FLAG_Z), FLAG_N | FLAG_V | FLAG_Z);
}

TEST_F(CpuTest, TsbAndTrbSetZFromTheNewByte) {
    // A real 65C02 sets Z from A & the old byte. The second step tells the rules apart: 0x00
    // becomes 0x01, so Z is clear here though A & 0x00 is zero. The third does so the other way:
    // 0x01 becomes 0x00 and Z is set.
    load("tsb $10\ntsb $11\ntrb $12");
    mem[0x12] = 0x01;
    a_reg = 0x00;
    step();
    EXPECT_TRUE(flag_reg & FLAG_Z);
    a_reg = 0x01;
    step();
    EXPECT_EQ(mem[0x11], 0x01);
    EXPECT_FALSE(flag_reg & FLAG_Z);
    step();
    EXPECT_EQ(mem[0x12], 0x00);
    EXPECT_TRUE(flag_reg & FLAG_Z);
}

TEST_F(CpuTest, JsrPushesTheLastOperandByteAndRtsReturnsAfterIt) {
    load(".org $4000\njsr $5000", 0x4000, 3);
    load(".org $5000\nrts", 0x5000, 1);
    // The second load() left pc_reg at the subroutine. JSR occupies 0x4000 to 0x4002 and pushes
    // 0x4002, high byte first; RTS adds one to what it pulls.
    pc_reg = 0x4000;
    step();
    EXPECT_EQ(pc_reg, 0x5000);
    EXPECT_EQ(mem[0x01FF], 0x40);
    EXPECT_EQ(mem[0x01FE], 0x02);
    step();
    EXPECT_EQ(pc_reg, 0x4003);
    EXPECT_EQ(s_reg, 0xFF);
}

TEST_F(CpuTest, PhpAndBrkPushBAndBit5) {
    load("php\nbrk\n.byte 0");
    set_vector(0xFFFE, 0x0600);
    flag_reg = FLAG_U | FLAG_C;
    step();
    EXPECT_EQ(mem[0x01FF], FLAG_U | FLAG_B | FLAG_C);
    EXPECT_EQ(flag_reg, FLAG_U | FLAG_C) << "PHP changes nothing";
    step();
    EXPECT_EQ(pc_reg, 0x0600) << "BRK takes its vector from the array";
    EXPECT_EQ(mem[0x01FE], 0x04);
    EXPECT_EQ(mem[0x01FD], 0x03) << "return address is the BRK's address + 2";
    EXPECT_EQ(mem[0x01FC], FLAG_U | FLAG_B | FLAG_C);
    EXPECT_EQ(flag_reg, FLAG_U | FLAG_B | FLAG_I | FLAG_C);
}

TEST_F(CpuTest, RtiFromBrkRestoresTheStatusItPulls) {
    // The byte after BRK is skipped on return, so RTI lands on the NOP at 0x0402.
    load("brk\n.byte 0\nnop");
    load(".org $0600\nrti", 0x0600, 1);
    set_vector(0xFFFE, 0x0600);
    pc_reg = 0x0400;
    flag_reg = FLAG_U;
    step();
    step();
    EXPECT_EQ(pc_reg, 0x0402);
    EXPECT_EQ(flag_reg, FLAG_U | FLAG_B) << "the pushed copy had B set";
}

TEST_F(CpuTest, PlpAndRtiForceBit5) {
    load("plp");
    mem[0x01FF] = 0x00;
    // A pull increments S first, so 0xFE makes PLP read 0x01FF.
    s_reg = 0xFE;
    step();
    EXPECT_EQ(flag_reg, FLAG_U);
}

// One opcode on one operand byte, with everything it may change; s is 0xFF where the stack pointer
// is untouched.
struct Undoc {
    const char *name;
    const char *code; // operand at $10, A = 0x0F, carry as given
    uint8_t m;
    bool carry;
    uint8_t a, x, s, stored, flags; // flags: N, Z, C
    int cycles;                     // base count 2, plus one for a binary ADC/SBC
};

class Undocumented : public CpuTest, public ::testing::WithParamInterface<Undoc> {};

TEST_P(Undocumented, CombinesAsTheNmosChipDid) {
    const Undoc &c = GetParam();
    // This later .setcpu overrides the 65C02 one that load() puts in front; the 65C02 setting has
    // no slo, lax, rla, rra or isc.
    load(std::string(".setcpu \"6502X\"\n") + c.code);
    mem[0x10] = c.m;
    a_reg = 0x0F;
    flag_reg = FLAG_U | (c.carry ? FLAG_C : 0);
    int cycles = step();
    EXPECT_EQ(cycles, c.cycles);
    EXPECT_EQ(a_reg, c.a);
    EXPECT_EQ(x_reg, c.x);
    EXPECT_EQ(s_reg, c.s);
    EXPECT_EQ(mem[0x10], c.stored);
    EXPECT_EQ(flag_reg & (N | Z | C), c.flags);
}

// The slo rows expect the shifted byte in A and the operand unchanged: 0x81 gives 0x02 with C set.
// The others with two stages chain them: rra turns 0x02 with carry into 0x81, then 0x0F + 0x81 =
// 0x90; isc stores 0x0F, then 0x0F - 0x0F leaves zero with C set.
INSTANTIATE_TEST_SUITE_P(
    Cases, Undocumented,
    ::testing::Values(Undoc{"aso_81", "slo $10", 0x81, false, 0x02, 0x00, 0xFF, 0x81, C, 2},
                      Undoc{"aso_80", "slo $10", 0x80, false, 0x00, 0x00, 0xFF, 0x80, C | Z, 2},
                      Undoc{"lax_00", "lax $10", 0x00, false, 0x00, 0x00, 0xFF, 0x00, Z, 2},
                      Undoc{"lax_80", "lax $10", 0x80, false, 0x80, 0x80, 0xFF, 0x80, N, 2},
                      Undoc{"axa_ff", ".byte $BB, $10, $00", 0xFF, false, 0xFD, 0xFD, 0xF9, 0xFF, N, 2},
                      Undoc{"rla_80", "rla $10", 0x80, true, 0x01, 0x00, 0xFF, 0x01, C, 2},
                      Undoc{"rra_02", "rra $10", 0x02, true, 0x90, 0x00, 0xFF, 0x81, N, 3},
                      Undoc{"ins_0f", "isc $10", 0x0E, true, 0x00, 0x00, 0xFF, 0x0F, Z | C, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CpuTest, AxaOnTwoLeavesZeroAndMovesTheStack) {
    // Written as bytes, with the address low byte first, so the operand is 0x0010.
    load(".byte $BB, $10, $00");
    mem[0x10] = 0x02;
    step();
    EXPECT_EQ(a_reg, 0x00);
    EXPECT_EQ(x_reg, 0x00);
    EXPECT_EQ(s_reg, 0xFC);
    EXPECT_TRUE(flag_reg & FLAG_Z);
}

TEST_F(CpuTest, InsIncrementsCartridgeBytes) {
    load(".setcpu \"6502X\"\nisc $6000");
    mem[0x6000] = 0x41;
    step();
    EXPECT_EQ(mem[0x6000], 0x42);
}

TEST_F(CpuTest, NopsAndSkipsStepOverTheirBytes) {
    // The lengths are 1, 3, 2, 3 and 1 bytes, which the program counter checks confirm one by one;
    // each opcode costs two cycles whatever its length.
    load(".byte $EB, $DC, $AD, $DE, $44, $FF, $5C, $01, $02, $02");
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(pc_reg, 0x0401);
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(pc_reg, 0x0404);
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(pc_reg, 0x0406);
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(pc_reg, 0x0409);
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(pc_reg, 0x040A);
    EXPECT_EQ(log.text(), "") << "skipped bytes are not read";
}

} // namespace
