// The console model's processor in its line: the bus, the cycles charged to the line, a step at a
// time and the run loop (cpu/console.cpp).
#pragma once
#include "cpu/modes.h"
#include "machine/machine.h"
#include "memory/bus.h"
#include "video/video.h"

// The console's processor reaches everything through the bus but its program bytes, which come
// straight from the array as the standard processor's do. RAM and the cartridge, below the chips,
// are the array itself, so their accesses skip the region table.
struct ConsoleBus {
    Machine &m;
    uint8_t read(uint16_t a) { return a < cartridge_end ? m.mem[a] : chip_read<Model::console>(m, a); }
    void write(uint16_t a, uint8_t v) {
        if (a < ram_end)
            m.mem[a] = v;
        else
            chip_write<Model::console>(m, a, v);
    }
    uint8_t fetch(uint16_t a) { return m.mem[a]; }
};

// The console's processor cycles, in the cycles of the line that ANTIC leaves it.
void console_charge(Machine &m, int cycles);
// One instruction, its IRQ taken after it, without the line; returns its cycles.
int console_execute(Machine &m);
// One instruction charged to the line, and the beam's events when they are due.
void console_step(Machine &m);
// Whole instructions for a frame or a cycle budget.
void run_console(Machine &m, cpu_detail::Run run);
