/*
 * Runs single instructions and checks the cycles, the accumulator and the program counter they
 * leave. A table of cases feeds one parameterized test, which loads the code, lays the case's
 * bytes over memory and sets the registers before its one step, so operands and pointers are in
 * place by then. A separate test covers an instruction that straddles the top of the address
 * space.
 */
#include "cpu_fixture.h"

#include <utility>
#include <vector>

namespace {

struct ModeCase {
    const char *name;
    uint16_t origin;
    const char *code;
    uint8_t x, y;
    std::vector<std::pair<uint16_t, uint8_t>> memory;
    int cycles;
    uint8_t a;   // A afterwards
    uint16_t pc; // program counter afterwards
};

// One instruction per case: its cycles, with or without penalties, and what it reached.
class Modes : public CpuTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(Modes, FindTheOperandAndCountCycles) {
    const ModeCase &c = GetParam();
    load(c.code, c.origin, 8);
    for (auto [at, v] : c.memory) mem[at] = v;
    x_reg = c.x;
    y_reg = c.y;
    // A value no case loads: a result of 0xEE shows that the instruction left A alone.
    a_reg = 0xEE;
    // Z decides the conditional branches in the table: with it set, bne falls through and $F0
    // (BEQ) is taken.
    flag_reg = FLAG_U | FLAG_Z | FLAG_C;
    EXPECT_EQ(step(), c.cycles);
    EXPECT_EQ(a_reg, c.a);
    EXPECT_EQ(pc_reg, c.pc);
}

// Decoy bytes of 0x99 tell right addresses from wrong ones: $F0 + $20 must read $0010 and not
// $0110, while jmp ($12FF) takes its high byte from $1300 and not $1200. An indexed load whose
// address leaves the page costs one more, as $12FF + 1 does. Branch offsets are signed and count
// from the next instruction: at $1002, $FC is -4, so $1004 - 4 = $1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Modes,
    ::testing::Values(
        ModeCase{"lda_imm", 0x0400, "lda #$42", 0, 0, {}, 3, 0x42, 0x0402},
        ModeCase{"sta_zp", 0x0400, "sta $10", 0, 0, {}, 2, 0xEE, 0x0402},
        ModeCase{"stz_zp", 0x0400, "stz $10", 0, 0, {}, 3, 0xEE, 0x0402},
        ModeCase{"lda_zpx_wraps_in_page0",
                 0x0400,
                 "lda $F0,x",
                 0x20,
                 0,
                 {{0x0010, 0x11}, {0x0110, 0x99}},
                 4,
                 0x11,
                 0x0402},
        ModeCase{"lda_abx_same_page", 0x0400, "lda $1200,x", 0x01, 0, {{0x1201, 0x21}}, 4, 0x21, 0x0403},
        ModeCase{"lda_abx_crossing", 0x0400, "lda $12FF,x", 0x01, 0, {{0x1300, 0x22}}, 5, 0x22, 0x0403},
        ModeCase{
            "lda_abx_crossing_0xffff", 0x0400, "lda $FFF0,x", 0x20, 0, {{0x0010, 0x23}}, 5, 0x23, 0x0403},
        ModeCase{"lda_aby_crossing", 0x0400, "lda $12FF,y", 0, 0x01, {{0x1300, 0x24}}, 5, 0x24, 0x0403},
        ModeCase{"sta_abx_no_penalty", 0x0400, "sta $12FF,x", 0x01, 0, {}, 5, 0xEE, 0x0403},
        ModeCase{"asl_abx_no_penalty", 0x0400, "asl $12FF,x", 0x01, 0, {}, 7, 0xEE, 0x0403},
        ModeCase{"lda_izy_crossing",
                 0x0400,
                 "lda ($10),y",
                 0,
                 0x20,
                 {{0x10, 0xF0}, {0x11, 0x20}, {0x2110, 0x25}},
                 6,
                 0x25,
                 0x0402},
        ModeCase{"sta_izy_no_penalty",
                 0x0400,
                 "sta ($10),y",
                 0,
                 0x20,
                 {{0x10, 0xF0}, {0x11, 0x20}},
                 6,
                 0xEE,
                 0x0402},
        ModeCase{"lda_izx_pointer_at_ff",
                 0x0400,
                 "lda ($FF,x)",
                 0,
                 0,
                 {{0xFF, 0x34}, {0x100, 0x12}, {0x00, 0x99}, {0x1234, 0x26}},
                 6,
                 0x26,
                 0x0402},
        ModeCase{"lda_izp",
                 0x0400,
                 "lda ($10)",
                 0,
                 0,
                 {{0x10, 0x00}, {0x11, 0x30}, {0x3000, 0x27}},
                 3,
                 0x27,
                 0x0402},
        ModeCase{"jmp_ind_no_page_wrap",
                 0x0400,
                 "jmp ($12FF)",
                 0,
                 0,
                 {{0x12FF, 0x78}, {0x1300, 0x56}, {0x1200, 0x99}},
                 5,
                 0xEE,
                 0x5678},
        ModeCase{
            "jmp_iax", 0x0400, "jmp ($1000,x)", 0x02, 0, {{0x1002, 0xCD}, {0x1003, 0xAB}}, 6, 0xEE, 0xABCD},
        ModeCase{"branch_not_taken", 0x0400, "bne *+$22", 0, 0, {}, 2, 0xEE, 0x0402},
        ModeCase{"branch_taken_crossing", 0x10F0, ".byte $F0, $20", 0, 0, {}, 4, 0xEE, 0x1112},
        ModeCase{"branch_taken_same_page", 0x10F0, ".byte $F0, $02", 0, 0, {}, 3, 0xEE, 0x10F4},
        ModeCase{"branch_backward_same_page", 0x1002, ".byte $F0, $FC", 0, 0, {}, 3, 0xEE, 0x1000},
        ModeCase{"bra_across_0xffff", 0xFFF0, ".byte $80, $20", 0, 0, {}, 4, 0xEE, 0x0012}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CpuTest, OperandsAtTheTopOfMemoryWrapToPageZero) {
    mem[0xFFFF] = 0xAD; // LDA abs, with its operand word at 0x0000-0x0001
    mem[0x0000] = 0x00;
    mem[0x0001] = 0x30;
    mem[0x3000] = 0x5C;
    pc_reg = 0xFFFF;
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(a_reg, 0x5C);
    // 0xFFFF plus three bytes is 0x10002, of which 16 bits remain.
    EXPECT_EQ(pc_reg, 0x0002);
}

} // namespace
