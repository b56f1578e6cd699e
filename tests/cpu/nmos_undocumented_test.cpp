// The undocumented opcodes of the console's processor: results, flags, memory and cycles, the NOPs of
// every length, the high-byte stores, and the JAM opcodes that stop the chip.
#include "nmos_fixture.h"

#include <vector>

namespace {

constexpr uint8_t N = NMOS_N, V = NMOS_V, U = NMOS_U, D = NMOS_D, Z = NMOS_Z, C = NMOS_C;

// One instruction with the state before it and the state it must leave. Rows without a memory
// operand hold 0 in both m and m_out, so they also catch a stray write to $10.
struct Undoc {
    const char *name;
    const char *code; // memory operand at $10
    uint8_t a, x, s, p, m;
    uint8_t a_out, x_out, s_out, p_out, m_out;
    int cycles;
};

class NmosUndocumented : public NmosTest, public ::testing::WithParamInterface<Undoc> {};

// The registers are set after load, so the row's values stand when the instruction runs. Y is not
// set here, yet the las row needs it to be 0: $0010,y must reach the $3F at $10, giving $3F & $F3
// = $33 in A, X and S.
TEST_P(NmosUndocumented, GivesTheChipsResult) {
    const Undoc &c = GetParam();
    load(c.code);
    bus.mem[0x10] = c.m;
    cpu.a_reg = c.a;
    cpu.x_reg = c.x;
    cpu.s_reg = c.s;
    cpu.flag_reg = c.p;
    EXPECT_EQ(step(), c.cycles);
    EXPECT_EQ(cpu.a_reg, c.a_out) << std::hex << +cpu.a_reg;
    EXPECT_EQ(cpu.x_reg, c.x_out) << std::hex << +cpu.x_reg;
    EXPECT_EQ(cpu.s_reg, c.s_out) << std::hex << +cpu.s_reg;
    // The whole register is compared, so a flag the instruction must leave alone is checked as
    // strictly as one it sets.
    EXPECT_EQ(cpu.flag_reg, c.p_out) << std::hex << +cpu.flag_reg;
    EXPECT_EQ(bus.mem[0x10], c.m_out) << std::hex << +bus.mem[0x10];
}

// The read-modify-write rows chain two steps: slo shifts $81 to $02 with C out, then ORs in A's
// $01 for $03. In rra_adds_the_rotated_carry, $03 rotates to $01 and the bit shifted out joins the
// sum: $10 + $01 + 1 = $12. The sbx row takes ($0F & $F3) - $02 = $01 with C clear, so no borrow
// comes from the carry. In decimal arr, $05 and $04 both rotate to $02 but only $05 ends as $08:
// the digit before the rotation decides the correction.
INSTANTIATE_TEST_SUITE_P(
    Cases, NmosUndocumented,
    ::testing::Values(
        Undoc{"slo", "slo $10", 0x01, 0, 0xFD, U, 0x81, 0x03, 0, 0xFD, U | C, 0x02, 5},
        Undoc{"slo_zero", "slo $10", 0x00, 0, 0xFD, U, 0x80, 0x00, 0, 0xFD, U | Z | C, 0x00, 5},
        Undoc{"rla", "rla $10", 0xFF, 0, 0xFD, U | C, 0x80, 0x01, 0, 0xFD, U | C, 0x01, 5},
        Undoc{"sre", "sre $10", 0xFF, 0, 0xFD, U, 0x03, 0xFE, 0, 0xFD, U | N | C, 0x01, 5},
        Undoc{"rra", "rra $10", 0x10, 0, 0xFD, U | C, 0x02, 0x91, 0, 0xFD, U | N, 0x81, 5},
        Undoc{"rra_adds_the_rotated_carry", "rra $10", 0x10, 0, 0xFD, U, 0x03, 0x12, 0, 0xFD, U, 0x01, 5},
        Undoc{"rra_decimal", "rra $10", 0x09, 0, 0xFD, U | D | C, 0x02, 0x90, 0, 0xFD, U | D | N, 0x81, 5},
        Undoc{"sax_leaves_the_flags", "sax $10", 0xF0, 0x3C, 0xFD, U | N | Z | C, 0x00, 0xF0, 0x3C, 0xFD,
              U | N | Z | C, 0x30, 3},
        Undoc{"lax", "lax $10", 0x00, 0x00, 0xFD, U, 0x80, 0x80, 0x80, 0xFD, U | N, 0x80, 3},
        Undoc{"dcp_equal", "dcp $10", 0x05, 0, 0xFD, U, 0x06, 0x05, 0, 0xFD, U | Z | C, 0x05, 5},
        Undoc{"dcp_wraps", "dcp $10", 0x05, 0, 0xFD, U | C, 0x00, 0x05, 0, 0xFD, U, 0xFF, 5},
        Undoc{"isc", "isc $10", 0x10, 0, 0xFD, U | C, 0x0F, 0x00, 0, 0xFD, U | Z | C, 0x10, 5},
        Undoc{"isc_decimal", "isc $10", 0x10, 0, 0xFD, U | D | C, 0x08, 0x01, 0, 0xFD, U | D | C, 0x09, 5},
        Undoc{"anc_copies_n_to_c", "anc #$80", 0xFF, 0, 0xFD, U, 0, 0x80, 0, 0xFD, U | N | C, 0, 2},
        Undoc{"anc_2b_clears_c", ".byte $2B, $FF", 0x7F, 0, 0xFD, U | C, 0, 0x7F, 0, 0xFD, U, 0, 2},
        Undoc{"alr", "alr #$03", 0xFF, 0, 0xFD, U, 0, 0x01, 0, 0xFD, U | C, 0, 2},
        Undoc{"sbx", "axs #$02", 0x0F, 0xF3, 0xFD, U, 0, 0x0F, 0x01, 0xFD, U | C, 0, 2},
        Undoc{"sbx_ignores_the_carry", "axs #$05", 0x0F, 0xF3, 0xFD, U | C, 0, 0x0F, 0xFE, 0xFD, U | N, 0, 2},
        Undoc{"sbx_ignores_decimal", "axs #$01", 0x10, 0xFF, 0xFD, U | D, 0, 0x10, 0x0F, 0xFD, U | D | C, 0,
              2},
        Undoc{"sbc_eb", ".byte $EB, $01", 0x10, 0, 0xFD, U | C, 0, 0x0F, 0, 0xFD, U | C, 0, 2},
        Undoc{"ane", "ane #$FF", 0x00, 0xFF, 0xFD, U, 0, 0xEE, 0xFF, 0xFD, U | N, 0, 2},
        Undoc{"ane_masks", "ane #$0F", 0x01, 0xF3, 0xFD, U, 0, 0x03, 0xF3, 0xFD, U, 0, 2},
        Undoc{"lxa", "lax #$FF", 0x00, 0x12, 0xFD, U, 0, 0xEE, 0xEE, 0xFD, U | N, 0, 2},
        Undoc{"lxa_masks", "lax #$11", 0x00, 0x12, 0xFD, U, 0, 0x00, 0x00, 0xFD, U | Z, 0, 2},
        Undoc{"las", "las $0010,y", 0x00, 0x00, 0xF3, U, 0x3F, 0x33, 0x33, 0x33, U, 0x3F, 4},
        // ARR in binary mode: C is bit 6 of the result, V bit 6 xor bit 5.
        Undoc{"arr_c", "arr #$FF", 0xC0, 0, 0xFD, U, 0, 0x60, 0, 0xFD, U | C, 0, 2},
        Undoc{"arr_v_and_c", "arr #$FF", 0x80, 0, 0xFD, U, 0, 0x40, 0, 0xFD, U | V | C, 0, 2},
        Undoc{"arr_v", "arr #$FF", 0x40, 0, 0xFD, U, 0, 0x20, 0, 0xFD, U | V, 0, 2},
        Undoc{"arr_rotates_the_carry_in", "arr #$FF", 0xFF, 0, 0xFD, U | C, 0, 0xFF, 0, 0xFD, U | N | C, 0,
              2},
        Undoc{"arr_zero", "arr #$FE", 0x01, 0, 0xFD, U, 0, 0x00, 0, 0xFD, U | Z, 0, 2},
        // ARR in decimal mode: N, Z and V from the rotated byte, then each digit corrected, C from the high
        // one.
        Undoc{"arr_decimal_both_digits", "arr #$FF", 0xFF, 0, 0xFD, U | D | C, 0, 0x55, 0, 0xFD,
              U | D | N | C, 0, 2},
        Undoc{"arr_decimal_low_digit", "arr #$FF", 0x05, 0, 0xFD, U | D, 0, 0x08, 0, 0xFD, U | D, 0, 2},
        Undoc{"arr_decimal_low_digit_below_6", "arr #$FF", 0x04, 0, 0xFD, U | D, 0, 0x02, 0, 0xFD, U | D, 0,
              2},
        Undoc{"arr_decimal_high_digit", "arr #$FF", 0x60, 0, 0xFD, U | D, 0, 0x90, 0, 0xFD, U | D | V | C, 0,
              2},
        Undoc{"arr_decimal_carry_in", "arr #$FF", 0x50, 0, 0xFD, U | D | C, 0, 0x08, 0, 0xFD,
              U | D | N | V | C, 0, 2},
        Undoc{"arr_decimal_zero", "arr #$FF", 0x01, 0, 0xFD, U | D, 0, 0x00, 0, 0xFD, U | D | Z, 0, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// log lists the expected data accesses in order, r or w with address and byte; instruction fetches
// are not in it. s_out differs from $FD only for tas, which also loads S with A & X: $F0 & $3F =
// $30.
struct HighStore {
    const char *name;
    const char *code; // the pointer at $10 holds $1200
    uint8_t a, x, y;
    const char *log;
    int cycles;
    uint8_t s_out;
};

// A register ANDed with the unindexed address's high byte plus one; a page crossing puts that byte into
// the high byte of the address as well.
class NmosHighByteStores : public NmosTest, public ::testing::WithParamInterface<HighStore> {};

// The pointer at $10 is poked for every row, though only sha ($10),y reads it. The flags must stay
// at U alone, since these stores set none.
TEST_P(NmosHighByteStores, StoreTheRegisterAndTheHighBytePlusOne) {
    const HighStore &c = GetParam();
    load(c.code);
    poke_word(0x10, 0x1200);
    cpu.a_reg = c.a;
    cpu.x_reg = c.x;
    cpu.y_reg = c.y;
    EXPECT_EQ(step(), c.cycles);
    EXPECT_EQ(bus.log, c.log);
    EXPECT_EQ(cpu.s_reg, c.s_out);
    EXPECT_EQ(cpu.flag_reg, U);
}

// In shx, X's $FF keeps all of $12 + 1, so $13 goes to $1210. In shx_crossing, $12F0 + $20 is
// $1310, but the stored byte $05 & $13 = $01 replaces the high byte, hence $0110. In
// shx_high_byte_wraps, $FF + 1 wraps to $00, so the byte and the address's high byte are both 0. A
// crossing adds no cycle to the 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, NmosHighByteStores,
    ::testing::Values(HighStore{"shx", "shx $1200,y", 0, 0xFF, 0x10, "w1210=13", 5, 0xFD},
                      HighStore{"shx_crossing", "shx $12F0,y", 0, 0x05, 0x20, "w0110=01", 5, 0xFD},
                      HighStore{"shx_high_byte_wraps", "shx $FFF0,y", 0, 0xFF, 0x20, "w0010=00", 5, 0xFD},
                      HighStore{"shy", "shy $1200,x", 0, 0x10, 0xFF, "w1210=13", 5, 0xFD},
                      HighStore{"shy_crossing", "shy $12F0,x", 0, 0x20, 0x05, "w0110=01", 5, 0xFD},
                      HighStore{"sha_aby", "sha $1200,y", 0xF0, 0x3F, 0x10, "w1210=10", 5, 0xFD},
                      HighStore{"sha_izy", "sha ($10),y", 0xF0, 0x3F, 0x10, "r0010=00 r0011=12 w1210=10", 6,
                                0xFD},
                      HighStore{"sha_crossing", "sha $12F0,y", 0x07, 0xFF, 0x20, "w0310=03", 5, 0xFD},
                      HighStore{"tas", "tas $1200,y", 0xF0, 0x3F, 0x10, "w1210=10", 5, 0x30}),
    [](const auto &info) { return std::string(info.param.name); });

struct Nops {
    const char *name;
    std::vector<uint8_t> opcodes; // operand bytes $12 $34, X = 1
    int bytes, cycles;
    const char *log;
};

class NmosUndocumentedNops : public NmosTest, public ::testing::WithParamInterface<Nops> {};

TEST_P(NmosUndocumentedNops, ReadTheirOperandAndChangeNothing) {
    const Nops &c = GetParam();
    for (uint8_t op : c.opcodes) {
        // A fresh register set puts the program counter back at $0400 and keeps one opcode's
        // effects out of the next one's checks.
        cpu = NmosRegs{};
        cpu.x_reg = 1;
        cpu.a_reg = 0x5A;
        bus.mem[0x0400] = op;
        // As a zero page address the operand is $12, or $13 with X; as an absolute one, low byte
        // first, it is $3412, or $3413 with X. No page is crossed, so absolute_x takes the same 4
        // cycles as absolute.
        bus.mem[0x0401] = 0x12;
        bus.mem[0x0402] = 0x34;
        EXPECT_EQ(step(), c.cycles) << std::hex << +op;
        EXPECT_EQ(cpu.pc_reg, 0x0400 + c.bytes) << std::hex << +op;
        // The log is compared whole for each opcode, so it must hold this step's accesses alone.
        // The modes that address memory really read it, even though the byte is dropped.
        EXPECT_EQ(bus.log, c.log) << std::hex << +op;
        EXPECT_EQ(cpu.a_reg, 0x5A);
        EXPECT_EQ(cpu.x_reg, 1);
        EXPECT_EQ(cpu.s_reg, 0xFD);
        EXPECT_EQ(cpu.flag_reg, U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NmosUndocumentedNops,
    ::testing::Values(Nops{"implied", {0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA}, 1, 2, ""},
                      Nops{"immediate", {0x80, 0x82, 0x89, 0xC2, 0xE2}, 2, 2, ""},
                      Nops{"zero_page", {0x04, 0x44, 0x64}, 2, 3, "r0012=00"},
                      Nops{"zero_page_x", {0x14, 0x34, 0x54, 0x74, 0xD4, 0xF4}, 2, 4, "r0013=00"},
                      Nops{"absolute", {0x0C}, 3, 4, "r3412=00"},
                      Nops{"absolute_x", {0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC}, 3, 4, "r3413=00"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NmosTest, JamStopsTheProcessorUntilReset) {
    for (uint8_t op : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}) {
        cpu = NmosRegs{};
        // $EA is the documented NOP, so a processor that failed to stop would run on through
        // memory and move the program counter.
        bus.mem.fill(0xEA);
        bus.mem[0x0400] = op;
        // The NMI, reset and IRQ vectors differ, so the program counter would show which of them
        // was taken.
        poke_word(0xFFFA, 0x8000);
        poke_word(0xFFFC, 0x9000);
        poke_word(0xFFFE, 0xA000);
        EXPECT_EQ(step(), nmos_jam_cycles) << std::hex << +op;
        EXPECT_TRUE(cpu.jammed);
        EXPECT_EQ(cpu.pc_reg, 0x0400) << "left on the JAM";
        // The stop must last across steps, not just for the one that met the JAM: each still
        // returns nmos_jam_cycles, but without a fetch.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(step(), nmos_jam_cycles);
            EXPECT_EQ(bus.fetches, 0);
        }
        EXPECT_EQ(nmos_nmi(cpu, bus), 0);
        EXPECT_EQ(nmos_irq(cpu, bus), 0);
        EXPECT_EQ(bus.writes, 0) << "no interrupt is taken";
        EXPECT_EQ(cpu.pc_reg, 0x0400);
        EXPECT_EQ(cpu.s_reg, 0xFD);
        // The NOP at $9000 takes 2 cycles and leads to $9001, which shows that the reset both
        // ended the jam and loaded its vector.
        nmos_reset(cpu, bus);
        EXPECT_EQ(step(), 2) << "runs again from the reset vector";
        EXPECT_EQ(cpu.pc_reg, 0x9001);
    }
}

} // namespace
