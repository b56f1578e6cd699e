// What the instruction at the program counter will read and write, found before it runs from the
// model's own opcode table: its pointer bytes, its operand and the stack. Program bytes (the opcode
// and its operand bytes) are not counted; they are the code, which a breakpoint watches.
#pragma once
#include <cstdint>

struct Machine;

struct Access {
    uint16_t address;
    bool write;
};

struct Accesses {
    static constexpr int most = 8;
    Access list[most];
    int count = 0;
    // S after the instruction, when the instruction alone decides it; a difference after the step is
    // what interrupt entries pushed.
    uint8_t s_after = 0;
    bool s_known = false;

    void add(uint16_t address, bool write) {
        if (count < most) list[count++] = {address, write};
    }
};

// Looks only: the machine is not changed and no chip sees a read.
Accesses next_accesses(const Machine &m);
