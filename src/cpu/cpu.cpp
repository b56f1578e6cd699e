#include "cpu/cpu.h"

#include "machine/log.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "video/video.h"

namespace {

uint16_t bus_word(Machine &m, uint16_t address) {
    return static_cast<uint16_t>(get6502memory(m, address) | get6502memory(m, address + 1) << 8);
}

// Interrupt entry pushes the status with B clear: B only exists in the copies PHP and BRK push.
void enter_interrupt(Machine &m, uint16_t vector) {
    Cpu &c = m.cpu;
    put6502memory(m, 0x100 + c.s_reg--, c.pc_reg >> 8);
    put6502memory(m, 0x100 + c.s_reg--, c.pc_reg & 0xFF);
    put6502memory(m, 0x100 + c.s_reg--, (c.flag_reg | FLAG_U) & ~FLAG_B);
    c.flag_reg |= FLAG_I;
    c.pc_reg = static_cast<uint16_t>(get6502memory(m, addrmask & vector) |
                                     get6502memory(m, addrmask & (vector + 1)) << 8);
}

} // namespace

void init6502(Machine &m) { core_log(m, "Initialising 6502 instructions...\n"); }

void reset6502(Machine &m) {
    core_log(m, "Resetting 6502...\n");
    Cpu &c = m.cpu;
    c = Cpu{};
    c.pc_reg = bus_word(m, addrmask & 0xFFFC);
    core_log(m, "Reset vector: %4X    addrmask %4X\n", c.pc_reg, addrmask);
}

// An NMI is always taken, also inside another NMI handler.
void nmi6502(Machine &m) {
    enter_interrupt(m, 0xFFFA);
    m.cpu.nmi_busy = 1;
}

// Neither the I flag nor irq_busy is consulted; during an NMI the IRQ waits for its RTI.
void irq6502(Machine &m) {
    if (m.cpu.nmi_busy) {
        m.cpu.irq_pending = 1;
        return;
    }
    enter_interrupt(m, 0xFFFE);
    m.cpu.irq_busy = 1;
}

namespace {

[[gnu::always_inline]] inline int execute(Machine &m) {
    Cpu &c = m.cpu;
    c.opcode = m.mem[c.pc_reg++];
    const Opcode &op = opcode_table[c.opcode];
    c.clockticks6502 = op.ticks;
    op.execute(m);
    return c.clockticks6502;
}

// One instruction, then its cycles charged to the scan line; the line step and the renderers run
// when their counts run out.
[[gnu::always_inline]] inline void step(Machine &m) {
    const int cycles = execute(m);
    Antic &a = m.antic;
    a.tickstoHSYNC -= cycles;
    a.tickstilldraw -= cycles;
    m.cpu.totalticks += cycles;
    if (a.tickstoHSYNC < 0) {
        a.tickstoHSYNC += cycles_per_line;
        updateANTIC(m);
    }
    if (a.tickstilldraw < 0) {
        pf_line_render(m);
        pm_line_render(m, a.vcount);
        a.tickstilldraw = 99999;
    }
}

} // namespace

int execute6502(Machine &m) { return execute(m); }

void step6502(Machine &m) { step(m); }

void exec6502frame(Machine &m) {
    const uint64_t end = m.antic.frames + 1;
    do step(m);
    while (m.antic.frames != end);
}

void exec6502debug(Machine &m, int32_t n) {
    Cpu &c = m.cpu;
    c.timerTicks = n;
    while (c.timerTicks > 0) {
        step(m);
        c.timerTicks -= c.clockticks6502;
    }
}
