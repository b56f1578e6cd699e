// The console's own processor: the NMOS 6502 as the chip behaves, with its data-sheet cycle counts, its
// decimal-mode flags and its undocumented opcodes. Header-only: the machine's register struct and bus are
// template parameters, so every access is inlined into the handler of each opcode.
//
//   Cpu: any struct with uint8_t a_reg, x_reg, y_reg, s_reg, flag_reg; uint16_t pc_reg; bool jammed.
//   Bus: uint8_t read(uint16_t), void write(uint16_t, uint8_t) for data, stack, pointers and vectors;
//        uint8_t fetch(uint16_t) for opcode and operand bytes.
//
// Accesses are whole-instruction, not cycle by cycle, and the dummy reads the chip makes (the second
// byte of one-byte instructions, the unfixed address of an indexed access, the stack before a pull,
// the signature byte of BRK) are left out. The dummy write of read-modify-write instructions is kept:
// they write the unmodified byte and then the result, which chip registers see.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

// Status bits of flag_reg. B lives only in pushed copies: PHP and BRK push it set, NMI and IRQ clear,
// PLP and RTI drop it. Bit 5 is pushed set and set again by PLP and RTI.
enum : uint8_t {
    NMOS_N = 0x80,
    NMOS_V = 0x40,
    NMOS_U = 0x20,
    NMOS_B = 0x10,
    NMOS_D = 0x08,
    NMOS_I = 0x04,
    NMOS_Z = 0x02,
    NMOS_C = 0x01,
};

// acc is the accumulator form of the shifts; ind only serves JMP ($nnnn).
enum class NmosMode : uint8_t { imp, acc, imm, zp, zpx, zpy, abs, abx, aby, ind, izx, izy, rel };

// Operations, in the order of nmos_mnemonics. The undocumented ones under their most common names.
// clang-format off
enum class NmosOp : uint8_t {
    ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRK, BVC, BVS, CLC, CLD, CLI, CLV, CMP, CPX, CPY,
    DEC, DEX, DEY, EOR, INC, INX, INY, JMP, JSR, LDA, LDX, LDY, LSR, NOP, ORA, PHA, PHP, PLA, PLP, ROL,
    ROR, RTI, RTS, SBC, SEC, SED, SEI, STA, STX, STY, TAX, TAY, TSX, TXA, TXS, TYA,
    SLO, RLA, SRE, RRA, SAX, LAX, DCP, ISC, ANC, ALR, ARR, SBX, ANE, LXA, LAS, SHA, SHX, SHY, TAS, JAM,
};

inline constexpr const char *nmos_mnemonics[] = {
    "ADC", "AND", "ASL", "BCC", "BCS", "BEQ", "BIT", "BMI", "BNE", "BPL", "BRK", "BVC", "BVS", "CLC",
    "CLD", "CLI", "CLV", "CMP", "CPX", "CPY", "DEC", "DEX", "DEY", "EOR", "INC", "INX", "INY", "JMP",
    "JSR", "LDA", "LDX", "LDY", "LSR", "NOP", "ORA", "PHA", "PHP", "PLA", "PLP", "ROL", "ROR", "RTI",
    "RTS", "SBC", "SEC", "SED", "SEI", "STA", "STX", "STY", "TAX", "TAY", "TSX", "TXA", "TXS", "TYA",
    "SLO", "RLA", "SRE", "RRA", "SAX", "LAX", "DCP", "ISC", "ANC", "ALR", "ARR", "SBX", "ANE", "LXA",
    "LAS", "SHA", "SHX", "SHY", "TAS", "JAM",
};
// clang-format on
static_assert(std::size(nmos_mnemonics) == static_cast<size_t>(NmosOp::JAM) + 1);

// One row of the opcode table: what a disassembler shows and what the processor is instantiated from.
struct NmosOpcode {
    const char *mnemonic;
    NmosMode mode;
    uint8_t length;  // bytes, opcode included; BRK steps over a signature byte
    uint8_t cycles;  // data-sheet count; taken branches add 1, and 1 more onto another page
    bool page_cycle; // one cycle more when the indexing crosses a page
    NmosOp op;

    constexpr NmosOpcode(NmosOp o, NmosMode m, uint8_t c, bool page = false)
        : mnemonic(nmos_mnemonics[static_cast<int>(o)]), mode(m),
          length(operand_bytes(m) + 1 + (o == NmosOp::BRK)), cycles(c), page_cycle(page), op(o) {}

    static constexpr uint8_t operand_bytes(NmosMode m) {
        using enum NmosMode;
        return m == imp || m == acc ? 0 : m == abs || m == abx || m == aby || m == ind ? 2 : 1;
    }
};

// Every opcode of the chip. The JAM rows stop the processor; their count is what each step takes then.
namespace nmos_table {
using enum NmosOp;
using enum NmosMode;
constexpr bool P = true;
// clang-format off
inline constexpr NmosOpcode nmos_opcodes[256] = {
    // 0x
    {BRK, imp, 7}, {ORA, izx, 6}, {JAM, imp, 2}, {SLO, izx, 8}, {NOP, zp, 3}, {ORA, zp, 3}, {ASL, zp, 5}, {SLO, zp, 5},
    {PHP, imp, 3}, {ORA, imm, 2}, {ASL, acc, 2}, {ANC, imm, 2}, {NOP, abs, 4}, {ORA, abs, 4}, {ASL, abs, 6}, {SLO, abs, 6},
    // 1x
    {BPL, rel, 2}, {ORA, izy, 5, P}, {JAM, imp, 2}, {SLO, izy, 8}, {NOP, zpx, 4}, {ORA, zpx, 4}, {ASL, zpx, 6}, {SLO, zpx, 6},
    {CLC, imp, 2}, {ORA, aby, 4, P}, {NOP, imp, 2}, {SLO, aby, 7}, {NOP, abx, 4, P}, {ORA, abx, 4, P}, {ASL, abx, 7}, {SLO, abx, 7},
    // 2x
    {JSR, abs, 6}, {AND, izx, 6}, {JAM, imp, 2}, {RLA, izx, 8}, {BIT, zp, 3}, {AND, zp, 3}, {ROL, zp, 5}, {RLA, zp, 5},
    {PLP, imp, 4}, {AND, imm, 2}, {ROL, acc, 2}, {ANC, imm, 2}, {BIT, abs, 4}, {AND, abs, 4}, {ROL, abs, 6}, {RLA, abs, 6},
    // 3x
    {BMI, rel, 2}, {AND, izy, 5, P}, {JAM, imp, 2}, {RLA, izy, 8}, {NOP, zpx, 4}, {AND, zpx, 4}, {ROL, zpx, 6}, {RLA, zpx, 6},
    {SEC, imp, 2}, {AND, aby, 4, P}, {NOP, imp, 2}, {RLA, aby, 7}, {NOP, abx, 4, P}, {AND, abx, 4, P}, {ROL, abx, 7}, {RLA, abx, 7},
    // 4x
    {RTI, imp, 6}, {EOR, izx, 6}, {JAM, imp, 2}, {SRE, izx, 8}, {NOP, zp, 3}, {EOR, zp, 3}, {LSR, zp, 5}, {SRE, zp, 5},
    {PHA, imp, 3}, {EOR, imm, 2}, {LSR, acc, 2}, {ALR, imm, 2}, {JMP, abs, 3}, {EOR, abs, 4}, {LSR, abs, 6}, {SRE, abs, 6},
    // 5x
    {BVC, rel, 2}, {EOR, izy, 5, P}, {JAM, imp, 2}, {SRE, izy, 8}, {NOP, zpx, 4}, {EOR, zpx, 4}, {LSR, zpx, 6}, {SRE, zpx, 6},
    {CLI, imp, 2}, {EOR, aby, 4, P}, {NOP, imp, 2}, {SRE, aby, 7}, {NOP, abx, 4, P}, {EOR, abx, 4, P}, {LSR, abx, 7}, {SRE, abx, 7},
    // 6x
    {RTS, imp, 6}, {ADC, izx, 6}, {JAM, imp, 2}, {RRA, izx, 8}, {NOP, zp, 3}, {ADC, zp, 3}, {ROR, zp, 5}, {RRA, zp, 5},
    {PLA, imp, 4}, {ADC, imm, 2}, {ROR, acc, 2}, {ARR, imm, 2}, {JMP, ind, 5}, {ADC, abs, 4}, {ROR, abs, 6}, {RRA, abs, 6},
    // 7x
    {BVS, rel, 2}, {ADC, izy, 5, P}, {JAM, imp, 2}, {RRA, izy, 8}, {NOP, zpx, 4}, {ADC, zpx, 4}, {ROR, zpx, 6}, {RRA, zpx, 6},
    {SEI, imp, 2}, {ADC, aby, 4, P}, {NOP, imp, 2}, {RRA, aby, 7}, {NOP, abx, 4, P}, {ADC, abx, 4, P}, {ROR, abx, 7}, {RRA, abx, 7},
    // 8x
    {NOP, imm, 2}, {STA, izx, 6}, {NOP, imm, 2}, {SAX, izx, 6}, {STY, zp, 3}, {STA, zp, 3}, {STX, zp, 3}, {SAX, zp, 3},
    {DEY, imp, 2}, {NOP, imm, 2}, {TXA, imp, 2}, {ANE, imm, 2}, {STY, abs, 4}, {STA, abs, 4}, {STX, abs, 4}, {SAX, abs, 4},
    // 9x
    {BCC, rel, 2}, {STA, izy, 6}, {JAM, imp, 2}, {SHA, izy, 6}, {STY, zpx, 4}, {STA, zpx, 4}, {STX, zpy, 4}, {SAX, zpy, 4},
    {TYA, imp, 2}, {STA, aby, 5}, {TXS, imp, 2}, {TAS, aby, 5}, {SHY, abx, 5}, {STA, abx, 5}, {SHX, aby, 5}, {SHA, aby, 5},
    // Ax
    {LDY, imm, 2}, {LDA, izx, 6}, {LDX, imm, 2}, {LAX, izx, 6}, {LDY, zp, 3}, {LDA, zp, 3}, {LDX, zp, 3}, {LAX, zp, 3},
    {TAY, imp, 2}, {LDA, imm, 2}, {TAX, imp, 2}, {LXA, imm, 2}, {LDY, abs, 4}, {LDA, abs, 4}, {LDX, abs, 4}, {LAX, abs, 4},
    // Bx
    {BCS, rel, 2}, {LDA, izy, 5, P}, {JAM, imp, 2}, {LAX, izy, 5, P}, {LDY, zpx, 4}, {LDA, zpx, 4}, {LDX, zpy, 4}, {LAX, zpy, 4},
    {CLV, imp, 2}, {LDA, aby, 4, P}, {TSX, imp, 2}, {LAS, aby, 4, P}, {LDY, abx, 4, P}, {LDA, abx, 4, P}, {LDX, aby, 4, P}, {LAX, aby, 4, P},
    // Cx
    {CPY, imm, 2}, {CMP, izx, 6}, {NOP, imm, 2}, {DCP, izx, 8}, {CPY, zp, 3}, {CMP, zp, 3}, {DEC, zp, 5}, {DCP, zp, 5},
    {INY, imp, 2}, {CMP, imm, 2}, {DEX, imp, 2}, {SBX, imm, 2}, {CPY, abs, 4}, {CMP, abs, 4}, {DEC, abs, 6}, {DCP, abs, 6},
    // Dx
    {BNE, rel, 2}, {CMP, izy, 5, P}, {JAM, imp, 2}, {DCP, izy, 8}, {NOP, zpx, 4}, {CMP, zpx, 4}, {DEC, zpx, 6}, {DCP, zpx, 6},
    {CLD, imp, 2}, {CMP, aby, 4, P}, {NOP, imp, 2}, {DCP, aby, 7}, {NOP, abx, 4, P}, {CMP, abx, 4, P}, {DEC, abx, 7}, {DCP, abx, 7},
    // Ex
    {CPX, imm, 2}, {SBC, izx, 6}, {NOP, imm, 2}, {ISC, izx, 8}, {CPX, zp, 3}, {SBC, zp, 3}, {INC, zp, 5}, {ISC, zp, 5},
    {INX, imp, 2}, {SBC, imm, 2}, {NOP, imp, 2}, {SBC, imm, 2}, {CPX, abs, 4}, {SBC, abs, 4}, {INC, abs, 6}, {ISC, abs, 6},
    // Fx
    {BEQ, rel, 2}, {SBC, izy, 5, P}, {JAM, imp, 2}, {ISC, izy, 8}, {NOP, zpx, 4}, {SBC, zpx, 4}, {INC, zpx, 6}, {ISC, zpx, 6},
    {SED, imp, 2}, {SBC, aby, 4, P}, {NOP, imp, 2}, {ISC, aby, 7}, {NOP, abx, 4, P}, {SBC, abx, 4, P}, {INC, abx, 7}, {ISC, abx, 7},
};
// clang-format on
} // namespace nmos_table

// One array for the whole program (an inline variable), constant so the handlers are built from it.
using nmos_table::nmos_opcodes;

// What a step costs while the processor is jammed: the chip keeps clocking but does nothing.
inline constexpr int nmos_jam_cycles = 2;
static_assert(nmos_opcodes[0x02].cycles == nmos_jam_cycles);

// The constants the unstable opcodes are built with; the chips differ, these are the usual ones.
inline constexpr uint8_t nmos_ane_magic = 0xEE; // ANE: A = (A | magic) & X & operand
inline constexpr uint8_t nmos_lxa_magic = 0xEE; // LXA: A = X = (A | magic) & operand

namespace nmos_detail {

using enum NmosOp;

template <NmosOp O> struct Op {};

inline uint8_t nz(uint8_t r) { return static_cast<uint8_t>((r & NMOS_N) | (r ? 0 : NMOS_Z)); }

template <class Cpu> inline void set_nz(Cpu &c, uint8_t r) {
    c.flag_reg = static_cast<uint8_t>((c.flag_reg & ~(NMOS_N | NMOS_Z)) | nz(r));
}

template <class Cpu> inline void set_flag(Cpu &c, uint8_t flag, bool on) {
    c.flag_reg = static_cast<uint8_t>(on ? c.flag_reg | flag : c.flag_reg & ~flag);
}

template <class Cpu, class Bus> inline void push(Cpu &c, Bus &b, uint8_t v) { b.write(0x100 | c.s_reg--, v); }
template <class Cpu, class Bus> inline uint8_t pull(Cpu &c, Bus &b) {
    return b.read(static_cast<uint16_t>(0x100 | ++c.s_reg));
}

template <class Cpu, class Bus> inline uint16_t operand_word(Cpu &c, Bus &b) {
    uint16_t lo = b.fetch(c.pc_reg++);
    return static_cast<uint16_t>(lo | b.fetch(c.pc_reg++) << 8);
}

template <class Bus> inline uint16_t read_word(Bus &b, uint16_t at) {
    uint16_t lo = b.read(at);
    return static_cast<uint16_t>(lo | b.read(static_cast<uint16_t>(at + 1)) << 8);
}

// Pointers in page 0 wrap within it: the high byte of $FF comes from $00.
template <class Bus> inline uint16_t zp_word(Bus &b, uint8_t p) {
    uint16_t lo = b.read(p);
    return static_cast<uint16_t>(lo | b.read(static_cast<uint8_t>(p + 1)) << 8);
}

// The effective address of a memory mode; `crossed` is set when indexing carried into the high byte.
template <NmosMode M, class Cpu, class Bus> inline uint16_t address(Cpu &c, Bus &b, bool &crossed) {
    using enum NmosMode;
    if constexpr (M == zp) {
        return b.fetch(c.pc_reg++);
    } else if constexpr (M == zpx || M == zpy) {
        return static_cast<uint8_t>(b.fetch(c.pc_reg++) + (M == zpx ? c.x_reg : c.y_reg));
    } else if constexpr (M == abs) {
        return operand_word(c, b);
    } else if constexpr (M == abx || M == aby) {
        uint16_t base = operand_word(c, b);
        uint16_t a = static_cast<uint16_t>(base + (M == abx ? c.x_reg : c.y_reg));
        crossed = (a ^ base) > 0xFF;
        return a;
    } else if constexpr (M == izx) {
        return zp_word(b, static_cast<uint8_t>(b.fetch(c.pc_reg++) + c.x_reg));
    } else if constexpr (M == izy) {
        uint16_t base = zp_word(b, b.fetch(c.pc_reg++));
        uint16_t a = static_cast<uint16_t>(base + c.y_reg);
        crossed = (a ^ base) > 0xFF;
        return a;
    } else if constexpr (M == ind) {
        // The pointer's high byte comes from the same page: JMP ($12FF) reads $12FF and $1200.
        uint16_t p = operand_word(c, b);
        uint16_t lo = b.read(p);
        return static_cast<uint16_t>(lo | b.read(static_cast<uint16_t>((p & 0xFF00) | ((p + 1) & 0xFF)))
                                              << 8);
    } else {
        static_assert(M == zp, "not a memory mode");
    }
}

// Arithmetic. Decimal mode follows the NMOS chip for every operand, valid BCD or not: the low digit is
// corrected first, N and V come from the sum after that correction and Z from the binary sum; SBC's
// flags are all binary. Decimal mode costs no extra cycle.
template <class Cpu> inline void adc(Cpu &c, uint8_t m) {
    const unsigned a = c.a_reg, carry = c.flag_reg & NMOS_C;
    const unsigned sum = a + m + carry;
    uint8_t f = static_cast<uint8_t>(c.flag_reg & ~(NMOS_N | NMOS_V | NMOS_Z | NMOS_C));
    if (!(c.flag_reg & NMOS_D)) [[likely]] {
        f |= nz(static_cast<uint8_t>(sum)) | ((~(a ^ m) & (a ^ sum) & 0x80) >> 1) | (sum >> 8);
        c.a_reg = static_cast<uint8_t>(sum);
    } else {
        unsigned lo = (a & 0x0F) + (m & 0x0F) + carry;
        if (lo > 9) lo = ((lo + 6) & 0x0F) + 0x10;
        unsigned t = (a & 0xF0) + (m & 0xF0) + lo;
        int s = static_cast<int8_t>(a & 0xF0) + static_cast<int8_t>(m & 0xF0) + static_cast<int>(lo);
        f |= (t & NMOS_N) | (s < -128 || s > 127 ? NMOS_V : 0) | (static_cast<uint8_t>(sum) ? 0 : NMOS_Z);
        if (t >= 0xA0) t += 0x60;
        f |= t > 0xFF ? NMOS_C : 0;
        c.a_reg = static_cast<uint8_t>(t);
    }
    c.flag_reg = f;
}

template <class Cpu> inline void sbc(Cpu &c, uint8_t m) {
    const int a = c.a_reg, borrow = 1 - (c.flag_reg & NMOS_C);
    const int d = a - m - borrow;
    c.flag_reg = static_cast<uint8_t>((c.flag_reg & ~(NMOS_N | NMOS_V | NMOS_Z | NMOS_C)) |
                                      nz(static_cast<uint8_t>(d)) | (((a ^ m) & (a ^ d) & 0x80) >> 1) |
                                      (d >= 0 ? NMOS_C : 0));
    if (!(c.flag_reg & NMOS_D)) [[likely]] {
        c.a_reg = static_cast<uint8_t>(d);
    } else {
        int lo = (a & 0x0F) - (m & 0x0F) - borrow;
        if (lo < 0) lo = ((lo - 6) & 0x0F) - 0x10;
        int t = (a & 0xF0) - (m & 0xF0) + lo;
        if (t < 0) t -= 0x60;
        c.a_reg = static_cast<uint8_t>(t);
    }
}

template <class Cpu> inline void compare(Cpu &c, uint8_t reg, uint8_t m) {
    c.flag_reg = static_cast<uint8_t>((c.flag_reg & ~(NMOS_N | NMOS_Z | NMOS_C)) |
                                      nz(static_cast<uint8_t>(reg - m)) | (reg >= m ? NMOS_C : 0));
}

template <class Cpu> inline uint8_t asl(Cpu &c, uint8_t m) {
    uint8_t r = static_cast<uint8_t>(m << 1);
    c.flag_reg = static_cast<uint8_t>((c.flag_reg & ~(NMOS_N | NMOS_Z | NMOS_C)) | nz(r) | (m >> 7));
    return r;
}
template <class Cpu> inline uint8_t lsr(Cpu &c, uint8_t m) {
    uint8_t r = m >> 1;
    c.flag_reg = static_cast<uint8_t>((c.flag_reg & ~(NMOS_N | NMOS_Z | NMOS_C)) | nz(r) | (m & 1));
    return r;
}
template <class Cpu> inline uint8_t rol(Cpu &c, uint8_t m) {
    uint8_t r = static_cast<uint8_t>(m << 1 | (c.flag_reg & NMOS_C));
    c.flag_reg = static_cast<uint8_t>((c.flag_reg & ~(NMOS_N | NMOS_Z | NMOS_C)) | nz(r) | (m >> 7));
    return r;
}
template <class Cpu> inline uint8_t ror(Cpu &c, uint8_t m) {
    uint8_t r = static_cast<uint8_t>(m >> 1 | (c.flag_reg & NMOS_C) << 7);
    c.flag_reg = static_cast<uint8_t>((c.flag_reg & ~(NMOS_N | NMOS_Z | NMOS_C)) | nz(r) | (m & 1));
    return r;
}

// What each operation does, by its shape. The overload an operation defines picks the shape, or the mode
// where it decides (imp, acc, rel): read_op takes an operand (immediate or memory), rmw_op turns a byte
// into another (memory or A), store_op gives the byte to write, implied_op works on registers alone, and
// whole_op does the whole instruction and returns the cycles it adds to the table's count.

template <class Cpu> void read_op(Op<LDA>, Cpu &c, uint8_t m) { set_nz(c, c.a_reg = m); }
template <class Cpu> void read_op(Op<LDX>, Cpu &c, uint8_t m) { set_nz(c, c.x_reg = m); }
template <class Cpu> void read_op(Op<LDY>, Cpu &c, uint8_t m) { set_nz(c, c.y_reg = m); }
template <class Cpu> void read_op(Op<AND>, Cpu &c, uint8_t m) { set_nz(c, c.a_reg &= m); }
template <class Cpu> void read_op(Op<ORA>, Cpu &c, uint8_t m) { set_nz(c, c.a_reg |= m); }
template <class Cpu> void read_op(Op<EOR>, Cpu &c, uint8_t m) { set_nz(c, c.a_reg ^= m); }
template <class Cpu> void read_op(Op<ADC>, Cpu &c, uint8_t m) { adc(c, m); }
template <class Cpu> void read_op(Op<SBC>, Cpu &c, uint8_t m) { sbc(c, m); }
template <class Cpu> void read_op(Op<CMP>, Cpu &c, uint8_t m) { compare(c, c.a_reg, m); }
template <class Cpu> void read_op(Op<CPX>, Cpu &c, uint8_t m) { compare(c, c.x_reg, m); }
template <class Cpu> void read_op(Op<CPY>, Cpu &c, uint8_t m) { compare(c, c.y_reg, m); }
template <class Cpu> void read_op(Op<BIT>, Cpu &c, uint8_t m) {
    c.flag_reg = static_cast<uint8_t>((c.flag_reg & ~(NMOS_N | NMOS_V | NMOS_Z)) | (m & (NMOS_N | NMOS_V)) |
                                      ((c.a_reg & m) ? 0 : NMOS_Z));
}
template <class Cpu> void read_op(Op<NOP>, Cpu &, uint8_t) {}
template <class Cpu> void read_op(Op<LAX>, Cpu &c, uint8_t m) { set_nz(c, c.a_reg = c.x_reg = m); }
template <class Cpu> void read_op(Op<LAS>, Cpu &c, uint8_t m) { set_nz(c, c.a_reg = c.x_reg = c.s_reg &= m); }
template <class Cpu> void read_op(Op<ANC>, Cpu &c, uint8_t m) {
    set_nz(c, c.a_reg &= m);
    set_flag(c, NMOS_C, c.a_reg & 0x80);
}
template <class Cpu> void read_op(Op<ALR>, Cpu &c, uint8_t m) { c.a_reg = lsr(c, c.a_reg & m); }
template <class Cpu> void read_op(Op<SBX>, Cpu &c, uint8_t m) {
    uint8_t t = c.a_reg & c.x_reg;
    compare(c, t, m);
    c.x_reg = static_cast<uint8_t>(t - m);
}
template <class Cpu> void read_op(Op<ANE>, Cpu &c, uint8_t m) {
    set_nz(c, c.a_reg = (c.a_reg | nmos_ane_magic) & c.x_reg & m);
}
template <class Cpu> void read_op(Op<LXA>, Cpu &c, uint8_t m) {
    set_nz(c, c.a_reg = c.x_reg = (c.a_reg | nmos_lxa_magic) & m);
}

// AND, then ROR of A. N, Z and V (bit 6 changed by the rotate) come from the rotated byte in both modes.
// In binary mode C is bit 6 of the result; in decimal mode each digit of the AND result above 4 (counting
// its low bit) gets 6 added to the rotated digit, the high digit's correction setting C.
template <class Cpu> void read_op(Op<ARR>, Cpu &c, uint8_t m) {
    const uint8_t t = c.a_reg & m;
    uint8_t r = static_cast<uint8_t>(t >> 1 | (c.flag_reg & NMOS_C) << 7);
    uint8_t f = static_cast<uint8_t>((c.flag_reg & ~(NMOS_N | NMOS_V | NMOS_Z | NMOS_C)) | nz(r) |
                                     ((t ^ r) & NMOS_V));
    if (!(c.flag_reg & NMOS_D)) {
        f |= (r >> 6) & NMOS_C;
    } else {
        if ((t & 0x0F) + (t & 0x01) > 5) r = static_cast<uint8_t>((r & 0xF0) | ((r + 6) & 0x0F));
        if ((t & 0xF0) + (t & 0x10) > 0x50) {
            r = static_cast<uint8_t>(r + 0x60);
            f |= NMOS_C;
        }
    }
    c.a_reg = r;
    c.flag_reg = f;
}

template <class Cpu> uint8_t rmw_op(Op<ASL>, Cpu &c, uint8_t m) { return asl(c, m); }
template <class Cpu> uint8_t rmw_op(Op<LSR>, Cpu &c, uint8_t m) { return lsr(c, m); }
template <class Cpu> uint8_t rmw_op(Op<ROL>, Cpu &c, uint8_t m) { return rol(c, m); }
template <class Cpu> uint8_t rmw_op(Op<ROR>, Cpu &c, uint8_t m) { return ror(c, m); }
template <class Cpu> uint8_t rmw_op(Op<INC>, Cpu &c, uint8_t m) {
    set_nz(c, ++m);
    return m;
}
template <class Cpu> uint8_t rmw_op(Op<DEC>, Cpu &c, uint8_t m) {
    set_nz(c, --m);
    return m;
}
template <class Cpu> uint8_t rmw_op(Op<SLO>, Cpu &c, uint8_t m) {
    m = asl(c, m);
    set_nz(c, c.a_reg |= m);
    return m;
}
template <class Cpu> uint8_t rmw_op(Op<RLA>, Cpu &c, uint8_t m) {
    m = rol(c, m);
    set_nz(c, c.a_reg &= m);
    return m;
}
template <class Cpu> uint8_t rmw_op(Op<SRE>, Cpu &c, uint8_t m) {
    m = lsr(c, m);
    set_nz(c, c.a_reg ^= m);
    return m;
}
template <class Cpu> uint8_t rmw_op(Op<RRA>, Cpu &c, uint8_t m) {
    m = ror(c, m);
    adc(c, m);
    return m;
}
template <class Cpu> uint8_t rmw_op(Op<DCP>, Cpu &c, uint8_t m) {
    compare(c, c.a_reg, --m);
    return m;
}
template <class Cpu> uint8_t rmw_op(Op<ISC>, Cpu &c, uint8_t m) {
    sbc(c, ++m);
    return m;
}

template <class Cpu> uint8_t store_op(Op<STA>, Cpu &c) { return c.a_reg; }
template <class Cpu> uint8_t store_op(Op<STX>, Cpu &c) { return c.x_reg; }
template <class Cpu> uint8_t store_op(Op<STY>, Cpu &c) { return c.y_reg; }
template <class Cpu> uint8_t store_op(Op<SAX>, Cpu &c) { return c.a_reg & c.x_reg; }

template <class Cpu> void implied_op(Op<NOP>, Cpu &) {}
template <class Cpu> void implied_op(Op<TAX>, Cpu &c) { set_nz(c, c.x_reg = c.a_reg); }
template <class Cpu> void implied_op(Op<TAY>, Cpu &c) { set_nz(c, c.y_reg = c.a_reg); }
template <class Cpu> void implied_op(Op<TXA>, Cpu &c) { set_nz(c, c.a_reg = c.x_reg); }
template <class Cpu> void implied_op(Op<TYA>, Cpu &c) { set_nz(c, c.a_reg = c.y_reg); }
template <class Cpu> void implied_op(Op<TSX>, Cpu &c) { set_nz(c, c.x_reg = c.s_reg); }
template <class Cpu> void implied_op(Op<TXS>, Cpu &c) { c.s_reg = c.x_reg; }
template <class Cpu> void implied_op(Op<INX>, Cpu &c) { set_nz(c, ++c.x_reg); }
template <class Cpu> void implied_op(Op<INY>, Cpu &c) { set_nz(c, ++c.y_reg); }
template <class Cpu> void implied_op(Op<DEX>, Cpu &c) { set_nz(c, --c.x_reg); }
template <class Cpu> void implied_op(Op<DEY>, Cpu &c) { set_nz(c, --c.y_reg); }
template <class Cpu> void implied_op(Op<CLC>, Cpu &c) { c.flag_reg &= ~NMOS_C; }
template <class Cpu> void implied_op(Op<CLD>, Cpu &c) { c.flag_reg &= ~NMOS_D; }
template <class Cpu> void implied_op(Op<CLI>, Cpu &c) { c.flag_reg &= ~NMOS_I; }
template <class Cpu> void implied_op(Op<CLV>, Cpu &c) { c.flag_reg &= ~NMOS_V; }
template <class Cpu> void implied_op(Op<SEC>, Cpu &c) { c.flag_reg |= NMOS_C; }
template <class Cpu> void implied_op(Op<SED>, Cpu &c) { c.flag_reg |= NMOS_D; }
template <class Cpu> void implied_op(Op<SEI>, Cpu &c) { c.flag_reg |= NMOS_I; }

// Branch conditions: the flag tested and the value that takes the branch.
struct Condition {
    uint8_t flag, when;
};
constexpr Condition condition(Op<BPL>) { return {NMOS_N, 0}; }
constexpr Condition condition(Op<BMI>) { return {NMOS_N, NMOS_N}; }
constexpr Condition condition(Op<BVC>) { return {NMOS_V, 0}; }
constexpr Condition condition(Op<BVS>) { return {NMOS_V, NMOS_V}; }
constexpr Condition condition(Op<BCC>) { return {NMOS_C, 0}; }
constexpr Condition condition(Op<BCS>) { return {NMOS_C, NMOS_C}; }
constexpr Condition condition(Op<BNE>) { return {NMOS_Z, 0}; }
constexpr Condition condition(Op<BEQ>) { return {NMOS_Z, NMOS_Z}; }

template <class Cpu, class Bus> inline void enter(Cpu &c, Bus &b, uint16_t vector, uint8_t pushed_flags) {
    push(c, b, c.pc_reg >> 8);
    push(c, b, c.pc_reg & 0xFF);
    push(c, b, pushed_flags);
    c.flag_reg |= NMOS_I;
    c.pc_reg = read_word(b, vector);
}

// Whole instructions. Each returns the cycles it adds to its table count.
template <NmosMode, class Cpu, class Bus> int whole_op(Op<BRK>, Cpu &c, Bus &b) {
    ++c.pc_reg;
    enter(c, b, 0xFFFE, c.flag_reg | NMOS_B | NMOS_U);
    return 0;
}
// The high operand byte is fetched after the pushes, as the chip does.
template <NmosMode, class Cpu, class Bus> int whole_op(Op<JSR>, Cpu &c, Bus &b) {
    uint8_t lo = b.fetch(c.pc_reg++);
    push(c, b, c.pc_reg >> 8);
    push(c, b, c.pc_reg & 0xFF);
    c.pc_reg = static_cast<uint16_t>(lo | b.fetch(c.pc_reg) << 8);
    return 0;
}
template <NmosMode, class Cpu, class Bus> int whole_op(Op<RTS>, Cpu &c, Bus &b) {
    uint16_t lo = pull(c, b);
    c.pc_reg = static_cast<uint16_t>((lo | pull(c, b) << 8) + 1);
    return 0;
}
template <NmosMode, class Cpu, class Bus> int whole_op(Op<RTI>, Cpu &c, Bus &b) {
    c.flag_reg = static_cast<uint8_t>((pull(c, b) | NMOS_U) & ~NMOS_B);
    uint16_t lo = pull(c, b);
    c.pc_reg = static_cast<uint16_t>(lo | pull(c, b) << 8);
    return 0;
}
template <NmosMode M, class Cpu, class Bus> int whole_op(Op<JMP>, Cpu &c, Bus &b) {
    bool crossed = false;
    c.pc_reg = address<M>(c, b, crossed);
    return 0;
}
template <NmosMode, class Cpu, class Bus> int whole_op(Op<PHA>, Cpu &c, Bus &b) {
    push(c, b, c.a_reg);
    return 0;
}
template <NmosMode, class Cpu, class Bus> int whole_op(Op<PHP>, Cpu &c, Bus &b) {
    push(c, b, c.flag_reg | NMOS_B | NMOS_U);
    return 0;
}
template <NmosMode, class Cpu, class Bus> int whole_op(Op<PLA>, Cpu &c, Bus &b) {
    set_nz(c, c.a_reg = pull(c, b));
    return 0;
}
template <NmosMode, class Cpu, class Bus> int whole_op(Op<PLP>, Cpu &c, Bus &b) {
    c.flag_reg = static_cast<uint8_t>((pull(c, b) | NMOS_U) & ~NMOS_B);
    return 0;
}
// The program counter is left on the JAM opcode, where a monitor shows it.
template <NmosMode, class Cpu, class Bus> int whole_op(Op<JAM>, Cpu &c, Bus &) {
    --c.pc_reg;
    c.jammed = true;
    return 0;
}

// SHA, SHX, SHY and TAS store a register ANDed with the high byte of the unindexed address plus one.
// When the indexing crosses a page the stored byte also replaces the high byte of the address written,
// as most descriptions have it. The AND is always made; on the chip a DMA cycle at the wrong moment drops it.
template <NmosMode M, class Cpu, class Bus> inline void store_high_and(Cpu &c, Bus &b, uint8_t reg) {
    bool crossed = false;
    uint16_t a = address<M>(c, b, crossed);
    uint8_t index = M == NmosMode::abx ? c.x_reg : c.y_reg;
    uint8_t v = reg & static_cast<uint8_t>((static_cast<uint16_t>(a - index) >> 8) + 1);
    if (crossed) a = static_cast<uint16_t>(v << 8 | (a & 0xFF));
    b.write(a, v);
}
template <NmosMode M, class Cpu, class Bus> int whole_op(Op<SHA>, Cpu &c, Bus &b) {
    store_high_and<M>(c, b, c.a_reg & c.x_reg);
    return 0;
}
template <NmosMode M, class Cpu, class Bus> int whole_op(Op<SHX>, Cpu &c, Bus &b) {
    store_high_and<M>(c, b, c.x_reg);
    return 0;
}
template <NmosMode M, class Cpu, class Bus> int whole_op(Op<SHY>, Cpu &c, Bus &b) {
    store_high_and<M>(c, b, c.y_reg);
    return 0;
}
template <NmosMode M, class Cpu, class Bus> int whole_op(Op<TAS>, Cpu &c, Bus &b) {
    c.s_reg = c.a_reg & c.x_reg;
    store_high_and<M>(c, b, c.s_reg);
    return 0;
}

// One opcode, instantiated from its row of the table.
template <class Cpu, class Bus, size_t Code> int execute(Cpu &c, Bus &b) {
    using enum NmosMode;
    constexpr NmosOpcode row = nmos_opcodes[Code];
    constexpr NmosMode M = row.mode;
    constexpr Op<row.op> op{};
    if constexpr (requires { whole_op<M>(op, c, b); }) {
        return row.cycles + whole_op<M>(op, c, b);
    } else if constexpr (M == rel) {
        constexpr Condition when = condition(op);
        int8_t offset = static_cast<int8_t>(b.fetch(c.pc_reg++));
        if ((c.flag_reg & when.flag) != when.when) return row.cycles;
        uint16_t target = static_cast<uint16_t>(c.pc_reg + offset);
        int extra = (target ^ c.pc_reg) > 0xFF ? 2 : 1;
        c.pc_reg = target;
        return row.cycles + extra;
    } else if constexpr (M == imp) {
        implied_op(op, c);
        return row.cycles;
    } else if constexpr (M == acc) {
        c.a_reg = rmw_op(op, c, c.a_reg);
        return row.cycles;
    } else if constexpr (M == imm) {
        read_op(op, c, b.fetch(c.pc_reg++));
        return row.cycles;
    } else if constexpr (requires(uint8_t m) { rmw_op(op, c, m); }) {
        bool crossed = false;
        uint16_t a = address<M>(c, b, crossed);
        uint8_t m = b.read(a);
        b.write(a, m);
        b.write(a, rmw_op(op, c, m));
        return row.cycles;
    } else if constexpr (requires { store_op(op, c); }) {
        bool crossed = false;
        b.write(address<M>(c, b, crossed), store_op(op, c));
        return row.cycles;
    } else {
        bool crossed = false;
        uint16_t a = address<M>(c, b, crossed);
        read_op(op, c, b.read(a));
        return row.cycles + (row.page_cycle && crossed);
    }
}

template <class Cpu, class Bus> using Handler = int (*)(Cpu &, Bus &);

template <class Cpu, class Bus, size_t... Code>
constexpr std::array<Handler<Cpu, Bus>, 256> handlers(std::index_sequence<Code...>) {
    return {&execute<Cpu, Bus, Code>...};
}

template <class Cpu, class Bus>
inline constexpr std::array<Handler<Cpu, Bus>, 256>
    dispatch = handlers<Cpu, Bus>(std::make_index_sequence<256>{});

} // namespace nmos_detail

// One instruction; returns its cycles. A jammed processor only lets time pass.
template <class Cpu, class Bus> inline int nmos_step(Cpu &c, Bus &bus) {
    if (c.jammed) [[unlikely]]
        return nmos_jam_cycles;
    return nmos_detail::dispatch<Cpu, Bus>[bus.fetch(c.pc_reg++)](c, bus);
}

// Interrupt entries: push PC and the status with B clear, set I, load PC from the vector. The caller
// decides whether the interrupt is taken (IRQ: the I flag); a jammed processor takes none and returns 0.
template <class Cpu, class Bus> inline int nmos_nmi(Cpu &c, Bus &bus) {
    if (c.jammed) return 0;
    nmos_detail::enter(c, bus, 0xFFFA, static_cast<uint8_t>((c.flag_reg | NMOS_U) & ~NMOS_B));
    return 7;
}

template <class Cpu, class Bus> inline int nmos_irq(Cpu &c, Bus &bus) {
    if (c.jammed) return 0;
    nmos_detail::enter(c, bus, 0xFFFE, static_cast<uint8_t>((c.flag_reg | NMOS_U) & ~NMOS_B));
    return 7;
}

// Reset ends a jam. The chip runs its interrupt sequence with the three stack writes turned into reads
// (left out here), so S ends 3 lower than it was ($FD from a power-on 0); it sets I, leaves A, X, Y and
// D as they were and loads PC from $FFFC. Returns 7.
template <class Cpu, class Bus> inline int nmos_reset(Cpu &c, Bus &bus) {
    c.jammed = false;
    c.s_reg = static_cast<uint8_t>(c.s_reg - 3);
    c.flag_reg = static_cast<uint8_t>((c.flag_reg | NMOS_I | NMOS_U) & ~NMOS_B);
    c.pc_reg = nmos_detail::read_word(bus, 0xFFFC);
    return 7;
}
