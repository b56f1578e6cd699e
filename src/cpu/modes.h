// Addressing modes. Each consumes its operand bytes and leaves the effective address in savepc;
// operand bytes and pointers are read straight from the array, addresses wrap at 16 bits and
// zero-page indexing within page 0. The handlers are instantiated per mode, so the mode is inlined
// into them.
#pragma once
#include "machine/machine.h"

namespace cpu_detail {

inline uint16_t word_at(const Memory &mem, uint16_t address) {
    return static_cast<uint16_t>(mem[address] | mem[address + 1] << 8);
}

// Zero-page pointers take their high byte from p + 1 without wrapping in page 0 (0xFF reads 0x0100).
inline uint16_t zp_pointer(const Memory &mem, uint8_t p) {
    return static_cast<uint16_t>(mem[p] | mem[p + 1] << 8);
}

// Only the read instructions of a mode have its base count, so only they pay for a page crossing.
inline void indexed(Cpu &c, uint16_t base, uint8_t index, int32_t paying_ticks) {
    if (opcode_table[c.opcode].ticks == paying_ticks && (base >> 8) != ((base + index) >> 8))
        ++c.clockticks6502;
    c.savepc = static_cast<uint16_t>(base + index);
}

// On any registers, so that a debugger can find an instruction's address on a copy before it runs.
template <AddrMode M> inline void effective(Cpu &c, const Memory &mem) {
    using enum AddrMode;
    if constexpr (M == imm) {
        c.savepc = c.pc_reg++;
    } else if constexpr (M == zp) {
        c.savepc = mem[c.pc_reg++];
    } else if constexpr (M == zpx) {
        c.savepc = static_cast<uint8_t>(mem[c.pc_reg++] + c.x_reg);
    } else if constexpr (M == zpy) {
        c.savepc = static_cast<uint8_t>(mem[c.pc_reg++] + c.y_reg);
    } else if constexpr (M == abs) {
        c.savepc = word_at(mem, c.pc_reg);
        c.pc_reg += 2;
    } else if constexpr (M == abx || M == aby) {
        uint16_t base = word_at(mem, c.pc_reg);
        c.pc_reg += 2;
        indexed(c, base, M == abx ? c.x_reg : c.y_reg, 4);
    } else if constexpr (M == ind) {
        c.help = word_at(mem, c.pc_reg);
        c.savepc = word_at(mem, c.help);
        c.pc_reg += 2;
    } else if constexpr (M == iax) {
        // JMP replaces pc_reg, so the operand bytes are not stepped over.
        c.help = static_cast<uint16_t>(word_at(mem, c.pc_reg) + c.x_reg);
        c.savepc = word_at(mem, c.help);
    } else if constexpr (M == izx) {
        c.value = static_cast<uint8_t>(mem[c.pc_reg++] + c.x_reg);
        c.savepc = zp_pointer(mem, c.value);
    } else if constexpr (M == izy) {
        c.value = mem[c.pc_reg++];
        indexed(c, zp_pointer(mem, c.value), c.y_reg, 5);
    } else if constexpr (M == izp) {
        c.value = mem[c.pc_reg++];
        c.savepc = zp_pointer(mem, c.value);
    } else if constexpr (M == rel) {
        c.savepc = static_cast<uint16_t>(static_cast<int8_t>(mem[c.pc_reg++]));
        if (((c.pc_reg + c.savepc) & 0xFF00) != (c.pc_reg & 0xFF00)) ++c.clockticks6502;
    }
}

template <AddrMode M> inline void effective(Machine &m) { effective<M>(m.cpu, m.mem); }

} // namespace cpu_detail
