#include "cpu/cpu.h"

#include "cpu/modes.h"
#include "front/front.h"
#include "memory/memory.h"
#include "video/video.h"

uint8_t a_reg, x_reg, y_reg, s_reg, flag_reg;
uint16_t pc_reg;

uint8_t opcode;
uint16_t savepc;
uint8_t value;
uint16_t help;
int32_t sum, saveflags;

int32_t clockticks6502;
int64_t totalticks;
int32_t timerTicks;
int32_t running;
uint16_t addrmask = 0xFFFF;
int32_t nmi_busy, irq_busy, irq_pending;

handler6502 instruction[256];
handler6502 adrmode[256];
int32_t ticks[256];

namespace {

constexpr int cycles_per_line = 114;

// By AddrMode, in its order.
constexpr handler6502 mode_handlers[] = {
    implied6502, immediate6502, zp6502,      zpx6502,  zpy6502,  abs6502,   absx6502,
    absy6502,    indirect6502,  indabsx6502, indx6502, indy6502, indzp6502, relative6502,
};

uint16_t bus_word(uint16_t address) {
    return static_cast<uint16_t>(get6502memory(address) | get6502memory(address + 1) << 8);
}

// Interrupt entry pushes the status with B clear: B only exists in the copies PHP and BRK push.
void enter_interrupt(uint16_t vector) {
    put6502memory(0x100 + s_reg--, pc_reg >> 8);
    put6502memory(0x100 + s_reg--, pc_reg & 0xFF);
    put6502memory(0x100 + s_reg--, (flag_reg | FLAG_U) & ~FLAG_B);
    flag_reg |= FLAG_I;
    pc_reg =
        static_cast<uint16_t>(get6502memory(addrmask & vector) | get6502memory(addrmask & (vector + 1)) << 8);
}

// One instruction, then its cycles charged to the scan line; the line step and the renderers run
// when their counts run out.
inline void step6502() {
    opcode = gameImage[pc_reg++];
    clockticks6502 = ticks[opcode];
    instruction[opcode]();
    tickstoHSYNC -= clockticks6502;
    tickstilldraw -= clockticks6502;
    totalticks += clockticks6502;
    if (tickstoHSYNC < 0) {
        tickstoHSYNC += cycles_per_line;
        updateANTIC(clockticks6502);
    }
    if (tickstilldraw < 0) {
        pf_line_render();
        pm_line_render(vcount);
        tickstilldraw = 99999;
    }
}

} // namespace

void init6502() {
    std::fprintf(logfile, "Initialising 6502 instructions...\n");
    for (int op = 0; op < 256; ++op) {
        instruction[op] = opcode_table[op].execute;
        adrmode[op] = mode_handlers[static_cast<int>(opcode_table[op].mode)];
        ticks[op] = opcode_table[op].ticks;
    }
}

void reset6502() {
    std::fprintf(logfile, "Resetting 6502...\n");
    nmi_busy = irq_busy = irq_pending = 0;
    a_reg = x_reg = y_reg = 0;
    flag_reg = FLAG_U;
    s_reg = 0xFF;
    pc_reg = bus_word(addrmask & 0xFFFC);
    std::fprintf(logfile, "Reset vector: %4X    addrmask %4X\n", pc_reg, addrmask);
    totalticks = 0;
}

// An NMI is always taken, also inside another NMI handler.
void nmi6502() {
    enter_interrupt(0xFFFA);
    nmi_busy = 1;
}

// Neither the I flag nor irq_busy is consulted; during an NMI the IRQ waits for its RTI.
void irq6502() {
    if (nmi_busy) {
        irq_pending = 1;
        return;
    }
    enter_interrupt(0xFFFE);
    irq_busy = 1;
}

void exec6502fast(int32_t n) {
    timerTicks = n;
    tickstoHSYNC = cycles_per_line;
    running = 1;
    do step6502();
    while (running);
}

void exec6502debug(int32_t n) {
    timerTicks = n;
    while (timerTicks > 0) {
        step6502();
        timerTicks -= clockticks6502;
    }
}
