// Placeholders until the debugger lands.
#include "monitor/monitor.h"

hwrecord hwtable[150];
uint16_t addr;
// Every address gets a null pointer, whatever hwtable holds.
const char *check_for_hwaddr(uint16_t) { return nullptr; }
void show_opcode(char *, uint8_t) {}
void show_operand(char *, uint8_t) {}
// The cursor comes back where it started, with nothing listed.
uint16_t disassemble(uint16_t start, uint16_t) { return start; }
int monitor() { return 0; }
void hexview(uint16_t) {}
void listvectors() {}
void printhelp() {}
void showPMdebug() {}
void showcollisionregs() {}
void display_charset() {}
// Leaves text unwritten.
void sprintbin(char *, uint8_t) {}
void getstring() {}
