// The debug monitor: a single-key command loop on the 640 x 480 screen with the processor and chip
// state, the code at the program counter, stepping, runs and views of memory.
#pragma once
#include "host/host.h"

// Lists from start while the cursor is below end (20 instructions when end is 0), never past 0xFFFB;
// draws into buffer and onto the screen at (320, 240). Returns the cursor. With a program's symbols
// its names stand in the operands, and each label on a line of its own before its instruction.
uint16_t disassemble(const Machine &m, uint16_t start, uint16_t end, const Symbols *symbols = nullptr);

// The monitor's breakpoints and the program's symbols, kept from one run of the monitor to the next.
class Debugger;
Debugger &monitor_debugger();

int monitor(Machine &m);
void hexview(const Machine &m, uint16_t start);
void listvectors(const Machine &m);
void listbreakpoints();
void printhelp();
void showPMdebug(const Machine &m);
void showcollisionregs(const Machine &m);
void display_charset(const Machine &m);
void sprintbin(char *text, uint8_t byte); // "10100000": bits 7 to 0
// Address entry on the prompt row. Returns false when Esc abandons it; otherwise *entered takes the
// hexadecimal value typed, or keeps its value when the text holds no hexadecimal digit.
bool getstring(int32_t *entered);
