// The standard processor's opcode table as data: the interpreter is instantiated from it, row by
// row, and the disassembler and the monitor read it.
#pragma once
#include <cstdint>

// Gives every opcode byte one row with its operation, addressing mode and cycle count, so a reader
// indexes opcode_table with the byte itself and needs no decoding. opcode_length works out an
// instruction's size from the same row, mostly from the mode. The order of the modes matters
// beyond this header: access.cpp uses a mode's number as an index into its array of address
// finders and checks the array's size against rel. A new mode therefore goes before rel, with its
// finder at the same position there; swapping two modes would still compile but pick the wrong
// finder.
enum class AddrMode : uint8_t { imp, imm, zp, zpx, zpy, abs, abx, aby, ind, iax, izx, izy, izp, rel };

// The operations; the accumulator shifts are operations of their own.
// clang-format off
enum class Instr : uint8_t {
    // Upper case keeps these names apart from the lower-case modes: standard_table brings both
    // enums into one scope, where a shared name would clash. ASLA, LSRA, ROLA and RORA are listed
    // with mode imp, since they have no operand in memory.
    ADC, AND, ASL, ASLA, ASO, AXA, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRA, BRK, BVC, BVS, CLC, CLD, CLI,
    CLV, CMP, CPX, CPY, DEA, DEC, DEX, DEY, EOR, INA, INC, INS, INX, INY, JMP, JSR, LAX, LDA, LDX, LDY,
    LSR, LSRA, NOP, ORA, PHA, PHP, PHX, PHY, PLA, PLP, PLX, PLY, RLA, ROL, ROLA, ROR, RORA, RRA, RTI, RTS,
    SBC, SEC, SED, SEI, SKB, SKW, STA, STX, STY, STZ, TAX, TAY, TRB, TSB, TSX, TXA, TXS, TYA,
};
// clang-format on

struct Opcode {
    // Not just for display: effect_of in access.cpp matches this text, not instr, to tell reads
    // from writes. The row at 0x85 counts as a write because it says "STA", so a new spelling
    // would change what the breakpoints see.
    const char *mnemonic; // as listed; the accumulator shifts read "ASL\tA"
    // Independent of the mode: 0xA9, 0xA5 and 0xAD are all LDA, with imm, zp and abs.
    Instr instr;
    // Tells how the operand's address is found. It does not give the length by itself, because SKB
    // and SKW are listed as imp and yet have operand bytes.
    AddrMode mode;
    // Values in the table run from 2 to 7.
    uint8_t ticks;
};

// Every opcode, with its operation, addressing mode and base cycle count. These counts are this
// machine's own, not the data sheet's: immediate operands (but BIT #) take 3, STA/STX/STY to zero
// page take 2.
namespace standard_table {
using enum Instr;
using enum AddrMode;
// clang-format off
inline constexpr Opcode opcode_table[256] = {
    // 0x
    {"BRK", BRK, imp, 7}, {"ORA", ORA, izx, 6}, {"NOP", NOP, imp, 2}, {"ASO", ASO, izx, 2},
    {"TSB", TSB, zp, 3}, {"ORA", ORA, zp, 3}, {"ASL", ASL, zp, 5}, {"ASO", ASO, zp, 2},
    {"PHP", PHP, imp, 3}, {"ORA", ORA, imm, 3}, {"ASL\tA", ASLA, imp, 2}, {"ASO", ASO, imm, 2},
    {"TSB", TSB, abs, 4}, {"ORA", ORA, abs, 4}, {"ASL", ASL, abs, 6}, {"ASO", ASO, abs, 2},
    // 1x
    {"BPL", BPL, rel, 2}, {"ORA", ORA, izy, 5}, {"ORA", ORA, izp, 3}, {"ASO", ASO, izy, 2},
    {"TRB", TRB, zp, 3}, {"ORA", ORA, zpx, 4}, {"ASL", ASL, zpx, 6}, {"ASO", ASO, zpx, 2},
    {"CLC", CLC, imp, 2}, {"ORA", ORA, aby, 4}, {"INA", INA, imp, 2}, {"ASO", ASO, aby, 2},
    {"TRB", TRB, abs, 4}, {"ORA", ORA, abx, 4}, {"ASL", ASL, abx, 7}, {"ASO", ASO, abx, 2},
    // 2x
    {"JSR", JSR, abs, 6}, {"AND", AND, izx, 6}, {"NOP", NOP, imp, 2}, {"RLA", RLA, izx, 2},
    {"BIT", BIT, zp, 3}, {"AND", AND, zp, 3}, {"ROL", ROL, zp, 5}, {"RLA", RLA, zp, 2},
    {"PLP", PLP, imp, 4}, {"AND", AND, imm, 3}, {"ROL\tA", ROLA, imp, 2}, {"RLA", RLA, imm, 2},
    {"BIT", BIT, abs, 4}, {"AND", AND, abs, 4}, {"ROL", ROL, abs, 6}, {"RLA", RLA, abs, 2},
    // 3x
    {"BMI", BMI, rel, 2}, {"AND", AND, izy, 5}, {"AND", AND, izp, 3}, {"RLA", RLA, izy, 2},
    {"BIT", BIT, zpx, 4}, {"AND", AND, zpx, 4}, {"ROL", ROL, zpx, 6}, {"RLA", RLA, zpx, 2},
    {"SEC", SEC, imp, 2}, {"AND", AND, aby, 4}, {"DEA", DEA, imp, 2}, {"RLA", RLA, aby, 2},
    {"BIT", BIT, abx, 4}, {"AND", AND, abx, 4}, {"ROL", ROL, abx, 7}, {"RLA", RLA, abx, 2},
    // 4x
    {"RTI", RTI, imp, 6}, {"EOR", EOR, izx, 6}, {"NOP", NOP, imp, 2}, {"NOP", NOP, imp, 2},
    {"SKB", SKB, imp, 2}, {"EOR", EOR, zp, 3}, {"LSR", LSR, zp, 5}, {"NOP", NOP, imp, 2},
    {"PHA", PHA, imp, 3}, {"EOR", EOR, imm, 3}, {"LSR\tA", LSRA, imp, 2}, {"NOP", NOP, imp, 2},
    {"JMP", JMP, abs, 3}, {"EOR", EOR, abs, 4}, {"LSR", LSR, abs, 6}, {"NOP", NOP, imp, 2},
    // 5x
    {"BVC", BVC, rel, 2}, {"EOR", EOR, izy, 5}, {"EOR", EOR, izp, 3}, {"NOP", NOP, imp, 2},
    {"SKB", SKB, imp, 2}, {"EOR", EOR, zpx, 4}, {"LSR", LSR, zpx, 6}, {"NOP", NOP, imp, 2},
    {"CLI", CLI, imp, 2}, {"EOR", EOR, aby, 4}, {"PHY", PHY, imp, 3}, {"NOP", NOP, imp, 2},
    {"SKW", SKW, imp, 2}, {"EOR", EOR, abx, 4}, {"LSR", LSR, abx, 7}, {"NOP", NOP, imp, 2},
    // 6x
    {"RTS", RTS, imp, 6}, {"ADC", ADC, izx, 6}, {"NOP", NOP, imp, 2}, {"RRA", RRA, izx, 2},
    {"STZ", STZ, zp, 3}, {"ADC", ADC, zp, 3}, {"ROR", ROR, zp, 5}, {"RRA", RRA, zp, 2},
    {"PLA", PLA, imp, 4}, {"ADC", ADC, imm, 3}, {"ROR\tA", RORA, imp, 2}, {"NOP", NOP, imp, 2},
    {"JMP", JMP, ind, 5}, {"ADC", ADC, abs, 4}, {"ROR", ROR, abs, 6}, {"RRA", RRA, abs, 2},
    // 7x
    {"BVS", BVS, rel, 2}, {"ADC", ADC, izy, 5}, {"ADC", ADC, izp, 3}, {"RRA", RRA, izy, 2},
    {"STZ", STZ, zpx, 4}, {"ADC", ADC, zpx, 4}, {"ROR", ROR, zpx, 6}, {"RRA", RRA, zpx, 2},
    {"SEI", SEI, imp, 2}, {"ADC", ADC, aby, 4}, {"PLY", PLY, imp, 4}, {"RRA", RRA, aby, 2},
    {"JMP", JMP, iax, 6}, {"ADC", ADC, abx, 4}, {"ROR", ROR, abx, 7}, {"RRA", RRA, abx, 2},
    // 8x
    {"BRA", BRA, rel, 2}, {"STA", STA, izx, 6}, {"SKB", SKB, imp, 2}, {"NOP", NOP, imp, 2},
    {"STY", STY, zp, 2}, {"STA", STA, zp, 2}, {"STX", STX, zp, 2}, {"NOP", NOP, imp, 2},
    {"DEY", DEY, imp, 2}, {"BIT", BIT, imm, 2}, {"TXA", TXA, imp, 2}, {"NOP", NOP, imp, 2},
    {"STY", STY, abs, 4}, {"STA", STA, abs, 4}, {"STX", STX, abs, 4}, {"NOP", NOP, imp, 2},
    // 9x
    {"BCC", BCC, rel, 2}, {"STA", STA, izy, 6}, {"STA", STA, izp, 3}, {"NOP", NOP, imp, 2},
    {"STY", STY, zpx, 4}, {"STA", STA, zpx, 4}, {"STX", STX, zpy, 4}, {"NOP", NOP, imp, 2},
    {"TYA", TYA, imp, 2}, {"STA", STA, aby, 5}, {"TXS", TXS, imp, 2}, {"NOP", NOP, imp, 2},
    {"STZ", STZ, abs, 4}, {"STA", STA, abx, 5}, {"STZ", STZ, abx, 5}, {"NOP", NOP, imp, 2},
    // Ax
    {"LDY", LDY, imm, 3}, {"LDA", LDA, izx, 6}, {"LDX", LDX, imm, 3}, {"LAX", LAX, izx, 2},
    {"LDY", LDY, zp, 3}, {"LDA", LDA, zp, 3}, {"LDX", LDX, zp, 3}, {"LAX", LAX, zp, 2},
    {"TAY", TAY, imp, 2}, {"LDA", LDA, imm, 3}, {"TAX", TAX, imp, 2}, {"NOP", NOP, imp, 2},
    {"LDY", LDY, abs, 4}, {"LDA", LDA, abs, 4}, {"LDX", LDX, abs, 4}, {"LAX", LAX, abs, 2},
    // Bx
    {"BCS", BCS, rel, 2}, {"LDA", LDA, izy, 5}, {"LDA", LDA, izp, 3}, {"LAX", LAX, izy, 2},
    {"LDY", LDY, zpx, 4}, {"LDA", LDA, zpx, 4}, {"LDX", LDX, zpy, 4}, {"LAX", LAX, zpy, 2},
    {"CLV", CLV, imp, 2}, {"LDA", LDA, aby, 4}, {"TSX", TSX, imp, 2}, {"AXA", AXA, aby, 2},
    {"LDY", LDY, abx, 4}, {"LDA", LDA, abx, 4}, {"LDX", LDX, aby, 4}, {"LAX", LAX, aby, 2},
    // Cx
    {"CPY", CPY, imm, 3}, {"CMP", CMP, izx, 6}, {"SKB", SKB, imp, 2}, {"NOP", NOP, imp, 2},
    {"CPY", CPY, zp, 3}, {"CMP", CMP, zp, 3}, {"DEC", DEC, zp, 5}, {"NOP", NOP, imp, 2},
    {"INY", INY, imp, 2}, {"CMP", CMP, imm, 3}, {"DEX", DEX, imp, 2}, {"NOP", NOP, imp, 2},
    {"CPY", CPY, abs, 4}, {"CMP", CMP, abs, 4}, {"DEC", DEC, abs, 6}, {"NOP", NOP, imp, 2},
    // Dx
    {"BNE", BNE, rel, 2}, {"CMP", CMP, izy, 5}, {"CMP", CMP, izp, 3}, {"NOP", NOP, imp, 2},
    {"SKB", SKB, imp, 2}, {"CMP", CMP, zpx, 4}, {"DEC", DEC, zpx, 6}, {"NOP", NOP, imp, 2},
    {"CLD", CLD, imp, 2}, {"CMP", CMP, aby, 4}, {"PHX", PHX, imp, 3}, {"NOP", NOP, imp, 2},
    {"SKW", SKW, imp, 2}, {"CMP", CMP, abx, 4}, {"DEC", DEC, abx, 7}, {"NOP", NOP, imp, 2},
    // Ex
    {"CPX", CPX, imm, 3}, {"SBC", SBC, izx, 6}, {"SKB", SKB, imp, 2}, {"INS", INS, izx, 2},
    {"CPX", CPX, zp, 3}, {"SBC", SBC, zp, 3}, {"INC", INC, zp, 5}, {"INS", INS, zp, 2},
    {"INX", INX, imp, 2}, {"SBC", SBC, imm, 3}, {"NOP", NOP, imp, 2}, {"NOP", NOP, imp, 2},
    {"CPX", CPX, abs, 4}, {"SBC", SBC, abs, 4}, {"INC", INC, abs, 6}, {"INS", INS, abs, 2},
    // Fx
    {"BEQ", BEQ, rel, 2}, {"SBC", SBC, izy, 5}, {"SBC", SBC, izp, 3}, {"INS", INS, izy, 2},
    {"SKB", SKB, imp, 2}, {"SBC", SBC, zpx, 4}, {"INC", INC, zpx, 6}, {"INS", INS, zpx, 2},
    {"SED", SED, imp, 2}, {"SBC", SBC, aby, 4}, {"PLX", PLX, imp, 4}, {"INS", INS, aby, 2},
    {"SKW", SKW, imp, 2}, {"SBC", SBC, abx, 4}, {"INC", INC, abx, 7}, {"INS", INS, abx, 2},
};
// clang-format on
} // namespace standard_table

using standard_table::opcode_table;

// Bytes an instruction occupies, opcode included, as the processor consumes them.
constexpr int opcode_length(uint8_t op) {
    using enum AddrMode;
    // No range check is needed: a uint8_t cannot go past the 256 rows.
    const Opcode &o = opcode_table[op];
    // Has to come before the switch. 0x44 is SKB with mode imp, so the switch would return 1, and
    // a listing would then take the skipped byte for the next opcode.
    if (o.instr == Instr::SKB) return 2;
    // The same exception with two skipped bytes: 0x5C is SKW with mode imp and returns 3.
    if (o.instr == Instr::SKW) return 3;
    switch (o.mode) {
    // The opcode stands alone. This covers the accumulator shifts, such as 0x0A, and also BRK and
    // the NOP rows, which the table lists as imp.
    case imp: return 1;
    // These five modes carry a 16-bit address after the opcode, so 0x6C, JMP with ind, returns 3.
    case abs:
    case abx:
    case aby:
    case ind:
    case iax: return 3;
    // The remaining modes have a single operand byte: an immediate value, a zero page address or a
    // branch offset, as in 0xF0, BEQ with rel. A mode added to AddrMode also lands here and counts
    // as 2 unless it gets a case of its own.
    default: return 2;
    }
}
