// The disassembler: instruction texts with the console's location names. It reads the address
// space directly, never through the bus, so listing a register has no side effects.
#pragma once
#include "cpu/cpu.h"
#include "debug/symbols.h"
#include "memory/memory.h"

#include <cstdint>
#include <string>

struct hwrecord {
    char name[20];
    uint16_t address;
};
extern hwrecord hwtable[150];

// Size of the text buffers that show_opcode and show_operand fill.
constexpr int disasm_text_size = 128;

// The name of a console location, or null; a chip register's mirror has the register's name.
const char *check_for_hwaddr(uint16_t address);
// Each opcode as the model's processor executes it.
void show_opcode(char *text, uint8_t op, Model model = Model::standard);
// Reads the operand at `addr` and advances `addr` past it; the text keeps its contents for an
// instruction without operand. With a program's symbols its addresses and branch targets are shown
// by their names, as label or label+n.
void show_operand(const Memory &mem, uint16_t &addr, char *text, uint8_t op, Model model = Model::standard,
                  const Symbols *symbols = nullptr);
// The instruction at `addr` as one line of text, "LDA #$0" or "ASL A", and `addr` past it.
std::string instruction_text(const Memory &mem, uint16_t &addr, Model model, const Symbols *symbols);
