// The console's processor: its opcode table against the assembler and the data sheet, its addressing and
// access paths, flags, stack, interrupts, reset, and the cycle penalties of page crossings and branches.
#include "nmos_fixture.h"

#include <set>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t N = NMOS_N, V = NMOS_V, U = NMOS_U, B = NMOS_B, D = NMOS_D, I = NMOS_I, Z = NMOS_Z,
                  C = NMOS_C;

// The values matter to the test below. $12 fits in page zero and $1234 does not, which makes ca65
// choose between the short and the long form, and *+2 is a branch to the next instruction, with
// offset 0. None of the operand bytes ($12, $34, 0) equals the filler $EA, so the length scan
// cannot stop inside an operand.
std::string operand_text(NmosMode mode) {
    switch (mode) {
    case NmosMode::imp: return "";
    case NmosMode::acc: return " a";
    case NmosMode::imm: return " #$12";
    case NmosMode::zp: return " $12";
    case NmosMode::zpx: return " $12,x";
    case NmosMode::zpy: return " $12,y";
    case NmosMode::abs: return " $1234";
    case NmosMode::abx: return " $1234,x";
    case NmosMode::aby: return " $1234,y";
    case NmosMode::ind: return " ($1234)";
    case NmosMode::izx: return " ($12,x)";
    case NmosMode::izy: return " ($12),y";
    case NmosMode::rel: return " *+2";
    }
    // Reached only by a value outside the enumerators handled above.
    return "";
}

// Every row, written out in ca65's syntax, assembles to an opcode with the same mnemonic and mode (for
// the duplicates, such as the NOPs, ca65 picks one of them) and to as many bytes as the row says.
TEST_F(NmosTest, EveryRowAssemblesToItsOwnMnemonicModeAndLength) {
    std::string source;
    for (int op = 0; op < 256; ++op) {
        const NmosOpcode &row = nmos_opcodes[op];
        std::string name = row.mnemonic;
        if (name == "SBX") name = "axs"; // ca65's names
        // Only the source text is renamed. The comparison further down is between two rows of the
        // table, so it still sees the table's own names.
        if (name == "LXA") name = "lax";
        std::string slot = "slot" + std::to_string(op);
        // The byte after BRK is written out by hand, so the slot holds two bytes and the row must
        // give BRK a length of 2.
        source += slot + ": " + name + operand_text(row.mode) + (name == "BRK" ? "\n.byte $12" : "") + "\n";
        // Fills each slot to four bytes, so the code for opcode n starts at 4 * n. Instructions
        // take three bytes at most, which leaves at least one $EA to mark the end.
        source += ".res " + slot + " + 4 - *, $EA\n";
    }
    // 0x400 bytes are 256 slots of four.
    std::vector<uint8_t> code = wex_test::assemble(".setcpu \"6502X\"\n" + source, 0x1000, 0x400);
    for (int op = 0; op < 256; ++op) {
        const NmosOpcode &row = nmos_opcodes[op];
        const uint8_t *slot = &code[op * 4];
        const NmosOpcode &assembled = nmos_opcodes[slot[0]];
        // Starts at 1 because the opcode itself may be $EA, the implied NOP. For lda $1234 the
        // slot is AD 34 12 EA and the scan stops at 3.
        int length = 1;
        while (length < 4 && slot[length] != 0xEA) ++length;
        EXPECT_STREQ(assembled.mnemonic, row.mnemonic) << "opcode " << std::hex << op;
        EXPECT_EQ(assembled.mode, row.mode) << "opcode " << std::hex << op;
        EXPECT_EQ(length, row.length) << "opcode " << std::hex << op;
    }
}

// The data sheet's counts by kind of access and mode; the undocumented opcodes follow the same rules.
int datasheet_cycles(const NmosOpcode &row) {
    static const std::set<std::string> stores{"STA", "STX", "STY", "SAX", "SHA", "SHX", "SHY", "TAS"};
    static const std::set<std::string> rmw{"ASL", "LSR", "ROL", "ROR", "INC", "DEC",
                                           "SLO", "RLA", "SRE", "RRA", "DCP", "ISC"};
    static const std::vector<std::pair<std::string, int>> own{{"BRK", 7}, {"JSR", 6}, {"RTS", 6},
                                                              {"RTI", 6}, {"PHA", 3}, {"PHP", 3},
                                                              {"PLA", 4}, {"PLP", 4}, {"JAM", 2}};
    std::string name = row.mnemonic;
    for (const auto &[n, cycles] : own)
        if (n == name) return cycles;
    // JMP ends here in both modes. The table below has no row for NmosMode::ind, and its absolute
    // count of 4 is for instructions that also read data.
    if (name == "JMP") return row.mode == NmosMode::abs ? 3 : 5;
    struct Counts {
        NmosMode mode;
        int read, store, modify;
    };
    // A zero marks a pairing that no opcode should have, so a row with such a pairing fails the
    // cycle test. For abx the columns are 4 for LDA, 5 for STA and 7 for ASL; the last two already
    // contain the cycle that a load pays only when it crosses a page.
    static const Counts counts[] = {
        {NmosMode::imp, 2, 0, 0}, {NmosMode::acc, 0, 0, 2}, {NmosMode::imm, 2, 0, 0},
        {NmosMode::rel, 2, 0, 0}, {NmosMode::zp, 3, 3, 5},  {NmosMode::zpx, 4, 4, 6},
        {NmosMode::zpy, 4, 4, 6}, {NmosMode::abs, 4, 4, 6}, {NmosMode::abx, 4, 5, 7},
        {NmosMode::aby, 4, 5, 7}, {NmosMode::izx, 6, 6, 8}, {NmosMode::izy, 5, 6, 8},
    };
    // A mnemonic in neither set counts as a read, which covers the branches and the implied
    // instructions as well as the loads.
    for (const Counts &c : counts)
        if (c.mode == row.mode) return stores.count(name) ? c.store : rmw.count(name) ? c.modify : c.read;
    // No instruction can take -1 cycles, so a mode missing from the table shows up as a failed
    // expectation.
    return -1;
}

// Only reads can save the cycle when the address stays on the page. Stores and read-modify-write
// instructions spend it regardless, and their base counts include it. The mode test is needed
// because the same mnemonics also occur in modes without a penalty, such as LDA zp or the implied
// NOP.
bool pays_for_crossing(const NmosOpcode &row) {
    static const std::set<std::string> reads{"LDA", "LDX", "LDY", "EOR", "AND", "ORA",
                                             "ADC", "SBC", "CMP", "LAX", "LAS", "NOP"};
    bool indexed = row.mode == NmosMode::abx || row.mode == NmosMode::aby || row.mode == NmosMode::izy;
    return indexed && reads.count(row.mnemonic);
}

// Each opcode once without and once with a page crossing: operand $0210 (or the pointer at $10 to $0310)
// with X = Y = 0, then with X = Y = $FF. All flags clear, so BPL, BVC, BCC and BNE branch, on the page.
TEST_F(NmosTest, EveryOpcodeTakesTheDataSheetCount) {
    static const std::set<std::string> taken{"BPL", "BVC", "BCC", "BNE"};
    for (int op = 0; op < 256; ++op)
        for (uint8_t index : {0x00, 0xFF}) {
            // Stores, pushes and read-modify-write instructions change memory, so it is rebuilt
            // for each run. Without this, bytes left by one opcode could alter the operands or
            // pointers of the next.
            bus.mem.fill(0);
            bus.mem[0x0400] = static_cast<uint8_t>(op);
            bus.mem[0x0401] = 0x10;
            bus.mem[0x0402] = 0x02;
            poke_word(0x10, 0x0310);
            // Also puts the program counter back to 0x0400, where the opcode was just placed, and
            // clears jammed, so that neither a jump nor a JAM carries over into the next run.
            cpu = NmosRegs{};
            cpu.x_reg = cpu.y_reg = index;
            const NmosOpcode &row = nmos_opcodes[op];
            // With index $FF, LDA $0210,x reaches $030F and is expected to take 4 + 1, while STA
            // takes 5 with either index. BNE takes 2 + 1 both times: offset $10 from $0402 gives
            // $0412, still on the page.
            int expected = datasheet_cycles(row) + (taken.count(row.mnemonic) ? 1 : 0) +
                           (index && pays_for_crossing(row) ? 1 : 0);
            EXPECT_EQ(step(), expected)
                << std::hex << "opcode " << op << " " << row.mnemonic << " index " << +index;
        }
}

// The fields x, y and s are the register values before the step. An empty log means that the
// instruction touched memory through fetch alone.
struct Access {
    const char *name;
    const char *code;
    uint8_t x, y, s;
    std::vector<std::pair<uint16_t, uint8_t>> memory;
    const char *log; // every data access, in order
    uint16_t pc;     // afterwards
};

// Operand and opcode bytes come through fetch; data, pointers, the stack and vectors through read and
// write. Zero-page indexing and pointers stay in page 0, the stack in page 1.
class NmosAccessPath : public NmosTest, public ::testing::WithParamInterface<Access> {};

TEST_P(NmosAccessPath, ReachesMemoryThroughTheBus) {
    const Access &c = GetParam();
    load(c.code);
    // Written straight into the array, so these bytes do not appear in the log.
    for (auto [at, value] : c.memory) bus.mem[at] = value;
    // Stores and PHA show up in the log as =A5.
    cpu.a_reg = 0xA5;
    cpu.x_reg = c.x;
    cpu.y_reg = c.y;
    cpu.s_reg = c.s;
    step();
    // Comparing the whole text checks addresses, values and order together, and a missing or
    // additional access fails as well.
    EXPECT_EQ(bus.log, c.log);
    EXPECT_EQ(cpu.pc_reg, c.pc) << std::hex << cpu.pc_reg;
}

// Pointers wrap inside page 0: $80 + $90 = $110 becomes $10, and a pointer at $FF takes its high
// byte from $0000, with 0x99 at $0100 to expose a wrong carry. JSR at $0400 pushes $0402, the
// address of its own last byte, high byte first; RTS adds one to what it pulls, $1233 to $1234,
// whereas RTI uses the pulled address as it is. BRK also pushes $0402, then status $30, which is U
// and B.
INSTANTIATE_TEST_SUITE_P(
    Cases, NmosAccessPath,
    ::testing::Values(
        Access{"lda_immediate", "lda #$12", 0, 0, 0xFD, {}, "", 0x0402},
        Access{"lda_zp", "lda $12", 0, 0, 0xFD, {{0x12, 0x77}}, "r0012=77", 0x0402},
        Access{"lda_zpx_wraps", "lda $FF,x", 2, 0, 0xFD, {}, "r0001=00", 0x0402},
        Access{"ldx_zpy_wraps", "ldx $FF,y", 0, 2, 0xFD, {}, "r0001=00", 0x0402},
        Access{"lda_abs", "lda $1234", 0, 0, 0xFD, {}, "r1234=00", 0x0403},
        Access{"lda_absx_wraps_at_64k", "lda $FFFF,x", 2, 0, 0xFD, {}, "r0001=00", 0x0403},
        Access{"lda_izx", "lda ($20,x)", 4, 0, 0xFD, {{0x25, 0x30}}, "r0024=00 r0025=30 r3000=00", 0x0402},
        Access{"lda_izx_index_wraps",
               "lda ($80,x)",
               0x90,
               0,
               0xFD,
               {{0x11, 0x20}},
               "r0010=00 r0011=20 r2000=00",
               0x0402},
        Access{"lda_izx_pointer_wraps",
               "lda ($FE,x)",
               1,
               0,
               0xFD,
               {{0xFF, 0x34}, {0x00, 0x12}, {0x100, 0x99}},
               "r00FF=34 r0000=12 r1234=00",
               0x0402},
        Access{"lda_izy_pointer_wraps",
               "lda ($FF),y",
               0,
               3,
               0xFD,
               {{0xFF, 0x34}, {0x00, 0x12}, {0x100, 0x99}},
               "r00FF=34 r0000=12 r1237=00",
               0x0402},
        Access{"sta_izy_crossing",
               "sta ($10),y",
               0,
               1,
               0xFD,
               {{0x10, 0xFF}, {0x11, 0x20}},
               "r0010=FF r0011=20 w2100=A5",
               0x0402},
        Access{"sta_abs", "sta $1234", 0, 0, 0xFD, {}, "w1234=A5", 0x0403},
        Access{"jmp_indirect",
               "jmp ($1234)",
               0,
               0,
               0xFD,
               {{0x1234, 0x78}, {0x1235, 0x56}},
               "r1234=78 r1235=56",
               0x5678},
        Access{"jmp_indirect_stays_in_page",
               "jmp ($12FF)",
               0,
               0,
               0xFD,
               {{0x12FF, 0x78}, {0x1200, 0x56}, {0x1300, 0x99}},
               "r12FF=78 r1200=56",
               0x5678},
        Access{"jmp_abs", "jmp $1234", 0, 0, 0xFD, {}, "", 0x1234},
        Access{"pha", "pha", 0, 0, 0xFD, {}, "w01FD=A5", 0x0401},
        Access{"pha_wraps_in_page_1", "pha", 0, 0, 0x00, {}, "w0100=A5", 0x0401},
        Access{"pla", "pla", 0, 0, 0xFD, {{0x01FE, 0x80}}, "r01FE=80", 0x0401},
        Access{"jsr", "jsr $1234", 0, 0, 0xFD, {}, "w01FD=04 w01FC=02", 0x1234},
        Access{"rts", "rts", 0, 0, 0xFD, {{0x01FE, 0x33}, {0x01FF, 0x12}}, "r01FE=33 r01FF=12", 0x1234},
        Access{"rti_wraps_in_page_1",
               "rti",
               0,
               0,
               0xFE,
               {{0x01FF, 0x20}, {0x0100, 0x34}, {0x0101, 0x12}},
               "r01FF=20 r0100=34 r0101=12",
               0x1234},
        Access{"brk",
               "brk",
               0,
               0,
               0xFD,
               {{0xFFFF, 0x90}},
               "w01FD=04 w01FC=02 w01FB=30 rFFFE=00 rFFFF=90",
               0x9000}),
    [](const auto &info) { return std::string(info.param.name); });

// The inputs are a, x, y, the flags p and the memory byte m; the _out fields are the same five
// afterwards. Each case states all of them, so a register or flag that should have stayed the same
// is checked too. For immediate operands the value is in the code and m is just 0.
struct Alu {
    const char *name;
    const char *code; // operand byte at $10
    uint8_t a, x, y, p, m;
    uint8_t a_out, x_out, y_out, p_out, m_out;
};

class NmosDocumented : public NmosTest, public ::testing::WithParamInterface<Alu> {};

TEST_P(NmosDocumented, GivesItsResultAndFlags) {
    const Alu &c = GetParam();
    load(c.code);
    bus.mem[0x10] = c.m;
    cpu.a_reg = c.a;
    cpu.x_reg = c.x;
    cpu.y_reg = c.y;
    cpu.flag_reg = c.p;
    step();
    EXPECT_EQ(cpu.a_reg, c.a_out);
    EXPECT_EQ(cpu.x_reg, c.x_out);
    EXPECT_EQ(cpu.y_reg, c.y_out);
    EXPECT_EQ(cpu.flag_reg, c.p_out) << std::hex << +cpu.flag_reg;
    // For instructions that only read, m_out equals m, which shows that they write nothing back to
    // $10.
    EXPECT_EQ(bus.mem[0x10], c.m_out);
}

// C means no borrow in subtraction. 0x50 - 0xF0 with C set gives 0x60 and clears C; 0x10 - 0x0F
// with C clear takes one more and gives 0. V marks a signed overflow, as in 0x7F + 1 = 0x80. CMP
// subtracts without keeping the result and leaves V as it was: 0x40 against 0xC0 gives 0x80, hence
// N set and C clear. BIT copies bits 7 and 6 of memory to N and V, while Z comes from the AND with
// A.
INSTANTIATE_TEST_SUITE_P(
    Cases, NmosDocumented,
    ::testing::Values(
        Alu{"adc_overflows_up", "adc $10", 0x7F, 0, 0, U, 0x01, 0x80, 0, 0, U | N | V, 0x01},
        Alu{"adc_carries_to_zero", "adc $10", 0xFF, 0, 0, U, 0x01, 0x00, 0, 0, U | Z | C, 0x01},
        Alu{"adc_overflows_down", "adc $10", 0x80, 0, 0, U, 0xFF, 0x7F, 0, 0, U | V | C, 0xFF},
        Alu{"adc_adds_the_carry", "adc $10", 0x50, 0, 0, U | C, 0x50, 0xA1, 0, 0, U | N | V, 0x50},
        Alu{"sbc_borrows", "sbc $10", 0x50, 0, 0, U | C, 0xF0, 0x60, 0, 0, U, 0xF0},
        Alu{"sbc_overflows_up", "sbc $10", 0x50, 0, 0, U | C, 0xB0, 0xA0, 0, 0, U | N | V, 0xB0},
        Alu{"sbc_overflows_down", "sbc $10", 0x80, 0, 0, U | C, 0x01, 0x7F, 0, 0, U | V | C, 0x01},
        Alu{"sbc_takes_the_borrow", "sbc $10", 0x10, 0, 0, U, 0x0F, 0x00, 0, 0, U | Z | C, 0x0F},
        Alu{"cmp_equal", "cmp $10", 0x40, 0, 0, U, 0x40, 0x40, 0, 0, U | Z | C, 0x40},
        Alu{"cmp_below", "cmp $10", 0x40, 0, 0, U | C, 0x41, 0x40, 0, 0, U | N, 0x41},
        Alu{"cmp_is_unsigned", "cmp $10", 0x40, 0, 0, U | V, 0xC0, 0x40, 0, 0, U | V | N, 0xC0},
        Alu{"cpx_above", "cpx $10", 0, 0x05, 0, U, 0x03, 0, 0x05, 0, U | C, 0x03},
        Alu{"cpy_immediate", "cpy #$06", 0, 0, 0x05, U, 0, 0, 0, 0x05, U | N, 0},
        Alu{"bit_takes_n_v_from_memory", "bit $10", 0x01, 0, 0, U | C, 0xC0, 0x01, 0, 0, U | N | V | Z | C,
            0xC0},
        Alu{"bit_clears", "bit $10", 0xFF, 0, 0, U | N | V | Z, 0x01, 0xFF, 0, 0, U, 0x01},
        Alu{"asl_a", "asl a", 0x80, 0, 0, U, 0, 0x00, 0, 0, U | Z | C, 0},
        Alu{"lsr_a", "lsr a", 0x01, 0, 0, U | N, 0, 0x00, 0, 0, U | Z | C, 0},
        Alu{"rol_a", "rol a", 0x80, 0, 0, U | C, 0, 0x01, 0, 0, U | C, 0},
        Alu{"ror_a", "ror a", 0x01, 0, 0, U | C, 0, 0x80, 0, 0, U | N | C, 0},
        Alu{"asl_memory", "asl $10", 0x11, 0, 0, U, 0xC0, 0x11, 0, 0, U | N | C, 0x80},
        Alu{"ror_memory", "ror $10", 0, 0, 0, U | C, 0x02, 0, 0, 0, U | N, 0x81},
        Alu{"inc_wraps", "inc $10", 0, 0, 0, U, 0xFF, 0, 0, 0, U | Z, 0x00},
        Alu{"dec_wraps", "dec $10", 0, 0, 0, U, 0x00, 0, 0, 0, U | N, 0xFF},
        Alu{"and", "and #$0F", 0xF0, 0, 0, U | N, 0, 0x00, 0, 0, U | Z, 0},
        Alu{"ora", "ora $10", 0x01, 0, 0, U, 0x80, 0x81, 0, 0, U | N, 0x80},
        Alu{"eor", "eor #$FF", 0xFF, 0, 0, U, 0, 0x00, 0, 0, U | Z, 0},
        Alu{"lda", "lda #0", 0x12, 0, 0, U | N | C, 0, 0x00, 0, 0, U | Z | C, 0},
        Alu{"ldx", "ldx $10", 0, 0, 0, U, 0x80, 0, 0x80, 0, U | N, 0x80},
        Alu{"ldy", "ldy #$01", 0, 0, 0, U | Z, 0, 0, 0, 0x01, U, 0},
        Alu{"sta_leaves_the_flags", "sta $10", 0x00, 0, 0, U | N, 0x55, 0x00, 0, 0, U | N, 0x00},
        Alu{"tax", "tax", 0x00, 0x05, 0, U, 0, 0x00, 0x00, 0, U | Z, 0},
        Alu{"tya", "tya", 0x00, 0, 0x90, U, 0, 0x90, 0, 0x90, U | N, 0},
        Alu{"inx_wraps", "inx", 0, 0xFF, 0, U, 0, 0, 0x00, 0, U | Z, 0},
        Alu{"dey_wraps", "dey", 0, 0, 0x00, U, 0, 0, 0, 0xFF, U | N, 0},
        Alu{"sec", "sec", 0, 0, 0, U, 0, 0, 0, 0, U | C, 0},
        Alu{"sed", "sed", 0, 0, 0, U, 0, 0, 0, 0, U | D, 0},
        Alu{"sei", "sei", 0, 0, 0, U, 0, 0, 0, 0, U | I, 0},
        Alu{"clv", "clv", 0, 0, 0, U | N | V, 0, 0, 0, 0, U | N, 0},
        Alu{"cld", "cld", 0, 0, 0, U | D | I | C, 0, 0, 0, 0, U | I | C, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The log holds the pointer reads too, where the mode has any, ahead of the read and the two
// writes.
struct Modify {
    const char *name;
    const char *code;
    uint8_t x, y;
    std::vector<std::pair<uint16_t, uint8_t>> memory;
    const char *log;
};

// Read-modify-write instructions write the byte back unchanged before the result, as the chip does.
class NmosDoubleWrite : public NmosTest, public ::testing::WithParamInterface<Modify> {};

TEST_P(NmosDoubleWrite, WritesTheOldByteThenTheNew) {
    const Modify &c = GetParam();
    load(c.code);
    for (auto [at, value] : c.memory) bus.mem[at] = value;
    cpu.x_reg = c.x;
    cpu.y_reg = c.y;
    step();
    EXPECT_EQ(bus.log, c.log);
    // The count is of bus writes, not of changed bytes, so writing back the same value counts.
    EXPECT_EQ(bus.writes, 2);
}

// ROL adds $F5 to $10 and stays in page 0 at $05; its carry is clear, so 0x40 becomes 0x80. SLO
// reads its pointer $1200 from $10 and $11 and adds Y = 5. DCP finds its pointer at $10 + 2 and
// lowers 0x01 to 0x00. SLO, DCP and ISC also work on A or the flags, but only their memory
// accesses are checked here.
INSTANTIATE_TEST_SUITE_P(
    Cases, NmosDoubleWrite,
    ::testing::Values(
        Modify{"asl_zp", "asl $10", 0, 0, {{0x10, 0x81}}, "r0010=81 w0010=81 w0010=02"},
        Modify{"rol_zpx_wraps", "rol $10,x", 0xF5, 0, {{0x05, 0x40}}, "r0005=40 w0005=40 w0005=80"},
        Modify{"lsr_abs", "lsr $1234", 0, 0, {{0x1234, 0x03}}, "r1234=03 w1234=03 w1234=01"},
        Modify{"inc_absx", "inc $12FF,x", 1, 0, {{0x1300, 0xFF}}, "r1300=FF w1300=FF w1300=00"},
        Modify{"dec_abs", "dec $1234", 0, 0, {{0x1234, 0x00}}, "r1234=00 w1234=00 w1234=FF"},
        Modify{"slo_izy",
               "slo ($10),y",
               0,
               5,
               {{0x11, 0x12}, {0x1205, 0x40}},
               "r0010=00 r0011=12 r1205=40 w1205=40 w1205=80"},
        Modify{"dcp_izx",
               "dcp ($10,x)",
               2,
               0,
               {{0x12, 0x34}, {0x13, 0x12}, {0x1234, 0x01}},
               "r0012=34 r0013=12 r1234=01 w1234=01 w1234=00"},
        Modify{"isc_aby", "isc $1234,y", 0, 1, {{0x1235, 0x7F}}, "r1235=7F w1235=7F w1235=80"}),
    [](const auto &info) { return std::string(info.param.name); });

// The branch opcode sits at the address in at, with its offset in the byte after it; flags is the
// whole status before the step, and pc is where execution goes on.
struct Branch {
    const char *name;
    uint16_t at;
    uint8_t opcode, offset, flags;
    int cycles;
    uint16_t pc;
};

// The page that counts is the one of the instruction after the branch.
class NmosBranches : public NmosTest, public ::testing::WithParamInterface<Branch> {};

TEST_P(NmosBranches, CostOneMoreTakenAndAnotherOntoAnotherPage) {
    const Branch &c = GetParam();
    bus.mem[c.at] = c.opcode;
    // The cast keeps the index within the 64 KB array if a case puts the opcode at 0xFFFF.
    bus.mem[static_cast<uint16_t>(c.at + 1)] = c.offset;
    cpu.pc_reg = c.at;
    cpu.flag_reg = c.flags;
    EXPECT_EQ(step(), c.cycles);
    EXPECT_EQ(cpu.pc_reg, c.pc) << std::hex << cpu.pc_reg;
}

// Raw opcodes, because the test writes both bytes of the branch itself and each case gives the
// exact offset.
constexpr uint8_t BNE = 0xD0, BEQ = 0xF0, BMI = 0x30, BVS = 0x70, BCC = 0x90;

// The target is the address after the branch plus the signed offset: $0412 - $10 = $0402 stays on
// the page and costs 3, while $0502 - 4 = $04FE leaves it and costs 4. The two cases around $0500
// pin down which page counts. From $04FD the next instruction is at $04FF, so reaching $0500 costs
// 4; from $04FE it is already at $0500, so the same target costs 3. Near the top, $FFF2 + $20
// wraps to $0012.
INSTANTIATE_TEST_SUITE_P(
    Cases, NmosBranches,
    ::testing::Values(Branch{"not_taken", 0x0400, BNE, 0x10, U | Z, 2, 0x0402},
                      Branch{"not_taken_crossing", 0x04F0, BEQ, 0x20, U, 2, 0x04F2},
                      Branch{"forward", 0x0400, BNE, 0x10, U, 3, 0x0412},
                      Branch{"backward", 0x0410, BMI, 0xF0, U | N, 3, 0x0402},
                      Branch{"forward_crossing", 0x04F0, BVS, 0x20, U | V, 4, 0x0512},
                      Branch{"backward_crossing", 0x0500, BCC, 0xFC, U, 4, 0x04FE},
                      Branch{"onto_the_next_page_start", 0x04FD, BEQ, 0x01, U | Z, 4, 0x0500},
                      Branch{"from_the_next_page_start", 0x04FE, BEQ, 0x00, U | Z, 3, 0x0500},
                      Branch{"wraps_at_64k", 0xFFF0, BNE, 0x20, U, 4, 0x0012}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NmosTest, PhpPushesBAndBit5AndPlpDropsB) {
    load("php\nplp");
    // U is left out of the register on purpose, so that the pushed byte shows PHP adding it along
    // with B.
    cpu.flag_reg = N | C;
    step();
    EXPECT_EQ(bus.mem[0x01FD], N | U | B | C);
    EXPECT_EQ(cpu.flag_reg, N | C) << "PHP changes no flag";
    // The byte to pull is $DF, with B set and U clear. PLP must give $EF, the opposite in both
    // bits: B is dropped and U comes back set.
    bus.mem[0x01FD] = 0xFF & ~U;
    step();
    EXPECT_EQ(cpu.flag_reg, 0xFF & ~B);
}

TEST_F(NmosTest, BrkPushesItsAddressPlusTwoAndStatusWithB) {
    load("brk\n.byte $12\nnop");
    load("rti", 0x9000);
    poke_word(0xFFFE, 0x9000);
    // The second load left the program counter at 0x9000, the start of the handler, so it has to
    // go back to the BRK.
    cpu.pc_reg = 0x0400;
    cpu.flag_reg = U | D | C;
    EXPECT_EQ(step(), 7);
    EXPECT_EQ(cpu.pc_reg, 0x9000);
    // Three bytes are pushed, two of address and one of status: $FD - 3 = $FA.
    EXPECT_EQ(cpu.s_reg, 0xFA);
    EXPECT_EQ(bus.mem[0x01FB], U | B | D | C);
    EXPECT_EQ(cpu.flag_reg, U | D | I | C) << "the NMOS chip leaves D alone";
    EXPECT_EQ(step(), 6);
    EXPECT_EQ(cpu.pc_reg, 0x0402) << "RTI returns past the signature byte";
    EXPECT_EQ(cpu.flag_reg, U | D | C);
}

// The entry functions are called directly, without step(), so a case needs only the function and
// the address of its vector.
struct Interrupt {
    const char *name;
    int (*enter)(NmosRegs &, LoggingBus &);
    uint16_t vector;
};

class NmosInterrupts : public NmosTest, public ::testing::WithParamInterface<Interrupt> {};

TEST_P(NmosInterrupts, PushThePcAndStatusWithBClear) {
    const Interrupt &c = GetParam();
    poke_word(c.vector, 0x8000);
    cpu.pc_reg = 0x1234;
    cpu.flag_reg = U | B | I | N; // taken with I set: the caller decides
    EXPECT_EQ(c.enter(cpu, bus), 7);
    EXPECT_EQ(cpu.pc_reg, 0x8000);
    // The address is pushed unchanged, high byte first, so execution resumes at exactly $1234.
    // This differs from BRK, which pushes its own address plus two.
    EXPECT_EQ(bus.mem[0x01FD], 0x12);
    EXPECT_EQ(bus.mem[0x01FC], 0x34);
    // B was set in the register before the entry but must be missing from the pushed copy.
    EXPECT_EQ(bus.mem[0x01FB], U | I | N);
    EXPECT_EQ(cpu.s_reg, 0xFA);
    EXPECT_TRUE(cpu.flag_reg & I);
}

// IRQ uses the same vector as BRK, $FFFE, so a handler can tell the two apart only by B in the
// pushed status.
INSTANTIATE_TEST_SUITE_P(Cases, NmosInterrupts,
                         ::testing::Values(Interrupt{"nmi", nmos_nmi<NmosRegs, LoggingBus>, 0xFFFA},
                                           Interrupt{"irq", nmos_irq<NmosRegs, LoggingBus>, 0xFFFE}),
                         [](const auto &info) { return std::string(info.param.name); });

// The chip fetches JSR's high byte after pushing: a JSR at $01FC with S = $FF overwrites it with the
// low byte of its own return address ($FE) before reading it.
TEST_F(NmosTest, JsrFetchesItsHighByteAfterThePushes) {
    load("jsr $1234", 0x01FC);
    // The operand bytes $34 and $12 are at $01FD and $01FE. The pushes put $01 at $01FF and $FE at
    // $01FE, so $12 is gone when the high byte is fetched and the target is $FE34.
    cpu.s_reg = 0xFF;
    EXPECT_EQ(step(), 6);
    EXPECT_EQ(cpu.pc_reg, 0xFE34);
    EXPECT_EQ(bus.mem[0x01FF], 0x01);
}

TEST_F(NmosTest, TxsAndTsxMoveTheStackPointer) {
    load("txs\ntsx");
    cpu.x_reg = 0x80;
    // Z contradicts the $80 in X: if TXS set flags, Z would be cleared and N set.
    cpu.flag_reg = U | Z;
    step();
    EXPECT_EQ(cpu.s_reg, 0x80);
    EXPECT_EQ(cpu.flag_reg, U | Z) << "TXS sets no flag";
    // X is cleared so that the $80 expected next can only have come from the stack pointer.
    cpu.x_reg = 0;
    step();
    EXPECT_EQ(cpu.x_reg, 0x80);
    EXPECT_EQ(cpu.flag_reg, U | N);
}

TEST_F(NmosTest, ResetLoadsItsVectorWithIAndTheStackThreeLower) {
    poke_word(0xFFFC, 0xF800);
    cpu.a_reg = 1;
    cpu.x_reg = 2;
    cpu.y_reg = 3;
    // Zero makes the subtraction wrap: $00 - 3 = $FD.
    cpu.s_reg = 0x00;
    cpu.flag_reg = D | B;
    // Reset must release a jammed processor, or it could not run again.
    cpu.jammed = true;
    EXPECT_EQ(nmos_reset(cpu, bus), 7);
    EXPECT_EQ(cpu.pc_reg, 0xF800);
    EXPECT_EQ(cpu.s_reg, 0xFD);
    EXPECT_EQ(cpu.flag_reg, U | D | I) << "D stays as it was on the NMOS chip";
    EXPECT_FALSE(cpu.jammed);
    EXPECT_EQ(cpu.a_reg, 1);
    EXPECT_EQ(cpu.x_reg, 2);
    EXPECT_EQ(cpu.y_reg, 3);
    // The stack pointer moves down by three without anything being written to the stack.
    EXPECT_EQ(bus.writes, 0);
}

} // namespace
