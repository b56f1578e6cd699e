// Addressing modes. Operand bytes and pointers are read straight from the array; addresses wrap at
// 16 bits and zero-page indexing within page 0.
#include "cpu/cpu.h"
#include "cpu/handlers.h"
#include "memory/memory.h"

namespace {

uint16_t operand_word() {
    return static_cast<uint16_t>(gameImage[pc_reg] | gameImage[static_cast<uint16_t>(pc_reg + 1)] << 8);
}

uint16_t word_at(uint16_t address) {
    return static_cast<uint16_t>(gameImage[address] | gameImage[static_cast<uint16_t>(address + 1)] << 8);
}

// Zero-page pointers take their high byte from p + 1 without wrapping in page 0 (0xFF reads 0x0100).
uint16_t zp_pointer(uint8_t p) { return static_cast<uint16_t>(gameImage[p] | gameImage[p + 1] << 8); }

// Only the read instructions of a mode have its base count, so only they pay for a page crossing.
void indexed(uint16_t base, uint8_t index, int32_t paying_ticks) {
    if (ticks[opcode] == paying_ticks && (base >> 8) != ((base + index) >> 8)) ++clockticks6502;
    savepc = static_cast<uint16_t>(base + index);
}

} // namespace

void implied6502() {}

void immediate6502() { savepc = pc_reg++; }

void zp6502() { savepc = gameImage[pc_reg++]; }

void zpx6502() { savepc = static_cast<uint8_t>(gameImage[pc_reg++] + x_reg); }

void zpy6502() { savepc = static_cast<uint8_t>(gameImage[pc_reg++] + y_reg); }

void abs6502() {
    savepc = operand_word();
    pc_reg += 2;
}

void absx6502() {
    uint16_t base = operand_word();
    pc_reg += 2;
    indexed(base, x_reg, 4);
}

void absy6502() {
    uint16_t base = operand_word();
    pc_reg += 2;
    indexed(base, y_reg, 4);
}

void indirect6502() {
    help = operand_word();
    savepc = word_at(help);
    pc_reg += 2;
}

// JMP replaces pc_reg, so the operand bytes are not stepped over.
void indabsx6502() {
    help = static_cast<uint16_t>(operand_word() + x_reg);
    savepc = word_at(help);
}

void indx6502() {
    value = static_cast<uint8_t>(gameImage[pc_reg++] + x_reg);
    savepc = zp_pointer(value);
}

void indy6502() {
    value = gameImage[pc_reg++];
    indexed(zp_pointer(value), y_reg, 5);
}

void indzp6502() {
    value = gameImage[pc_reg++];
    savepc = zp_pointer(value);
}

void relative6502() {
    savepc = static_cast<uint16_t>(static_cast<int8_t>(gameImage[pc_reg++]));
    if (((pc_reg + savepc) & 0xFF00) != (pc_reg & 0xFF00)) ++clockticks6502;
}
