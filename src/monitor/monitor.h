// The debug monitor and its disassembler.
#pragma once
#include <cstdint>

// Disassembler.
struct hwrecord {
    char name[20];
    uint16_t address;
};
extern hwrecord hwtable[150];
extern uint16_t addr; // listing cursor: the next byte to decode

// Size of the text buffers that show_opcode and show_operand fill.
constexpr int disasm_text_size = 128;

const char *check_for_hwaddr(uint16_t address); // the name of a console location, or null
void show_opcode(char *text, uint8_t op);
void show_operand(char *text, uint8_t op); // reads the operand at addr and advances addr past it
// Lists from start while the cursor is below end (20 instructions when end is 0), never past 0xFFFB;
// draws into buffer and onto the screen at (320, 240). Returns the cursor.
uint16_t disassemble(uint16_t start, uint16_t end);

// Monitor.
int monitor();
void hexview(uint16_t start);
void listvectors();
void printhelp();
void showPMdebug();
void showcollisionregs();
void display_charset();
void sprintbin(char *text, uint8_t byte); // "10100000": bits 7 to 0
// Address entry on the prompt row. Returns false when Esc abandons it; otherwise *entered takes the
// hexadecimal value typed, or keeps its value when the text holds no hexadecimal digit.
bool getstring(int32_t *entered);
