// The debug monitor and its disassembler.
#pragma once
#include <cstdint>

// Disassembler.
struct hwrecord {
    char name[20];
    uint16_t address;
};
extern hwrecord hwtable[150];
extern uint16_t addr; // listing cursor

const char *check_for_hwaddr(uint16_t address);
void show_opcode(char *text, uint8_t op);
void show_operand(char *text, uint8_t op);
uint16_t disassemble(uint16_t start, uint16_t end);

// Monitor.
int monitor();
void hexview(uint16_t start);
void listvectors();
void printhelp();
void showPMdebug();
void showcollisionregs();
void display_charset();
void sprintbin(char *text, uint8_t byte);
void getstring();
