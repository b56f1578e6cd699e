// Addressing modes. Each consumes its operand bytes and leaves the effective address in savepc;
// operand bytes and pointers are read straight from the array, addresses wrap at 16 bits and
// zero-page indexing within page 0. The handlers are instantiated per mode, so the mode is inlined
// into them; the named mode functions fill the adrmode table with the same code.
#pragma once
#include "cpu/cpu.h"
#include "memory/memory.h"

void implied6502(), immediate6502(), zp6502(), zpx6502(), zpy6502();
void abs6502(), absx6502(), absy6502(), indirect6502(), indabsx6502();
void indx6502(), indy6502(), indzp6502(), relative6502();

namespace cpu_detail {

inline uint16_t word_at(uint16_t address) {
    return static_cast<uint16_t>(gameImage[address] | gameImage[static_cast<uint16_t>(address + 1)] << 8);
}

// Zero-page pointers take their high byte from p + 1 without wrapping in page 0 (0xFF reads 0x0100).
inline uint16_t zp_pointer(uint8_t p) { return static_cast<uint16_t>(gameImage[p] | gameImage[p + 1] << 8); }

// Only the read instructions of a mode have its base count, so only they pay for a page crossing.
inline void indexed(uint16_t base, uint8_t index, int32_t paying_ticks) {
    if (ticks[opcode] == paying_ticks && (base >> 8) != ((base + index) >> 8)) ++clockticks6502;
    savepc = static_cast<uint16_t>(base + index);
}

template <AddrMode M> inline void effective() {
    using enum AddrMode;
    if constexpr (M == imm) {
        savepc = pc_reg++;
    } else if constexpr (M == zp) {
        savepc = gameImage[pc_reg++];
    } else if constexpr (M == zpx) {
        savepc = static_cast<uint8_t>(gameImage[pc_reg++] + x_reg);
    } else if constexpr (M == zpy) {
        savepc = static_cast<uint8_t>(gameImage[pc_reg++] + y_reg);
    } else if constexpr (M == abs) {
        savepc = word_at(pc_reg);
        pc_reg += 2;
    } else if constexpr (M == abx || M == aby) {
        uint16_t base = word_at(pc_reg);
        pc_reg += 2;
        indexed(base, M == abx ? x_reg : y_reg, 4);
    } else if constexpr (M == ind) {
        help = word_at(pc_reg);
        savepc = word_at(help);
        pc_reg += 2;
    } else if constexpr (M == iax) {
        // JMP replaces pc_reg, so the operand bytes are not stepped over.
        help = static_cast<uint16_t>(word_at(pc_reg) + x_reg);
        savepc = word_at(help);
    } else if constexpr (M == izx) {
        value = static_cast<uint8_t>(gameImage[pc_reg++] + x_reg);
        savepc = zp_pointer(value);
    } else if constexpr (M == izy) {
        value = gameImage[pc_reg++];
        indexed(zp_pointer(value), y_reg, 5);
    } else if constexpr (M == izp) {
        value = gameImage[pc_reg++];
        savepc = zp_pointer(value);
    } else if constexpr (M == rel) {
        savepc = static_cast<uint16_t>(static_cast<int8_t>(gameImage[pc_reg++]));
        if (((pc_reg + savepc) & 0xFF00) != (pc_reg & 0xFF00)) ++clockticks6502;
    }
}

} // namespace cpu_detail
