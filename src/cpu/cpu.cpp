#include "cpu/cpu.h"

#include "cpu/nmos.h"
#include "cpu/standard.h"
#include "machine/log.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "video/video.h"

#include <cstring>
#include <iterator>

namespace {

using cpu_detail::Run;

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

// The console's processor reaches everything through the bus but its program bytes, which come
// straight from the array as the standard processor's do. RAM and the cartridge, below the chips,
// are the array itself, so their accesses skip the region table.
struct ConsoleBus {
    Machine &m;
    uint8_t read(uint16_t a) {
        return a < cartridge_end ? m.mem[a] : static_cast<uint8_t>(get6502memory(m, a));
    }
    void write(uint16_t a, uint8_t v) {
        if (a < ram_end)
            m.mem[a] = v;
        else
            put6502memory(m, a, v);
    }
    uint8_t fetch(uint16_t a) { return m.mem[a]; }
};

// Cycles spent outside an instruction: an interrupt sequence.
void charge(Machine &m, int cycles) {
    m.antic.tickstoHSYNC -= cycles;
    m.antic.tickstilldraw -= cycles;
    m.cpu.totalticks += cycles;
}

bool irq_line(const Pokey &p) { return p.irqen & ~p.irqst & (irq_break | irq_keyboard | irq_timers); }

} // namespace

bool parse_model(const char *text, Model &model) {
    for (size_t i = 0; i < std::size(model_names); ++i)
        if (std::strcmp(text, model_names[i]) == 0) {
            model = static_cast<Model>(i);
            return true;
        }
    return false;
}

void init6502(Machine &m) { core_log(m, "Initialising 6502 instructions...\n"); }

// The console's chip runs its interrupt sequence without the stack writes: from power-on S ends at
// $FD, with I set.
void reset6502(Machine &m) {
    core_log(m, "Resetting 6502...\n");
    Cpu &c = m.cpu;
    c = Cpu{};
    if (m.model == Model::console) {
        c.s_reg = 0;
        ConsoleBus bus{m};
        nmos_reset(c, bus);
    } else {
        c.pc_reg = bus_word(m, addrmask & 0xFFFC);
    }
    core_log(m, "Reset vector: %4X    addrmask %4X\n", c.pc_reg, addrmask);
}

// An NMI is always taken, also inside another NMI handler.
void nmi6502(Machine &m) {
    if (m.model == Model::console) {
        ConsoleBus bus{m};
        charge(m, nmos_nmi(m.cpu, bus));
        return;
    }
    enter_interrupt(m, 0xFFFA);
    m.cpu.nmi_busy = 1;
}

// Neither the I flag nor irq_busy is consulted; during an NMI the IRQ waits for its RTI.
void irq6502(Machine &m) {
    if (m.model == Model::console) return;
    if (m.cpu.nmi_busy) {
        m.cpu.irq_pending = 1;
        return;
    }
    enter_interrupt(m, 0xFFFE);
    m.cpu.irq_busy = 1;
}

int64_t access_cycle(const Machine &m) { return m.cpu.totalticks + m.cpu.clockticks6502 - 1; }

void report_jam(Machine &m) {
    Cpu &c = m.cpu;
    if (!c.jammed || c.jam_reported) return;
    core_log(m, "Processor jammed by opcode %02X at %04X until reset\n", m.mem[c.pc_reg], c.pc_reg);
    c.jam_reported = true;
}

namespace {

// One instruction of the model's processor; returns its cycles, kept in clockticks6502. A WSYNC
// write adds its halt to clockticks6502 while the instruction runs, so the console's count starts
// there from the opcode's base count too.
template <Model M> [[gnu::always_inline]] inline int execute(Machine &m) {
    static_assert(M == Model::console, "the standard model runs in cpu/standard.cpp");
    Cpu &c = m.cpu;
    ConsoleBus bus{m};
    const int base = nmos_opcodes[m.mem[c.pc_reg]].cycles;
    c.clockticks6502 = base;
    // The chip samples IRQ with the I flag as it stood before the instruction, so the one after
    // a CLI still runs first.
    const bool irq_open = !(c.flag_reg & FLAG_I);
    int cycles = nmos_step(c, bus) + c.clockticks6502 - base;
    // POKEY's timers and keypad scan, due before the instruction's last cycle, interrupt after it.
    if (c.totalticks + cycles - 1 > m.pokey.next_event) [[unlikely]]
        pokey_run_to(m, c.totalticks + cycles - 1);
    if (irq_open && irq_line(m.pokey)) [[unlikely]]
        cycles += nmos_irq(c, bus);
    c.clockticks6502 = cycles;
    return c.clockticks6502;
}

// One instruction, then its cycles charged to the scan line; the line step and the renderers run
// when their counts run out.
template <Model M> [[gnu::always_inline]] inline void step(Machine &m) {
    const int cycles = execute<M>(m);
    Antic &a = m.antic;
    a.tickstoHSYNC -= cycles;
    a.tickstilldraw -= cycles;
    m.cpu.totalticks += cycles;
    if (a.tickstoHSYNC < 0) {
        a.tickstoHSYNC += cycles_per_line;
        updateANTIC(m);
        if constexpr (M == Model::console) {
            antic_take_line_cycles(m);
            report_jam(m);
        }
    }
    if (a.tickstilldraw < 0) {
        pf_line_render(m);
        pm_line_render(m, a.vcount);
        a.tickstilldraw = 99999;
    }
}

template <Model M> void run_frame_of(Machine &m) {
    const uint64_t end = m.antic.frames + 1;
    do step<M>(m);
    while (m.antic.frames != end);
}

template <Model M> void run_cycles_of(Machine &m) {
    Cpu &c = m.cpu;
    while (c.timerTicks > 0) {
        step<M>(m);
        c.timerTicks -= c.clockticks6502;
    }
}

} // namespace

int execute6502(Machine &m) {
    if (m.model == Model::console) return execute<Model::console>(m);
    run_standard(m, Run::instruction);
    return m.cpu.clockticks6502;
}

void step6502(Machine &m) {
    if (m.model == Model::console)
        step<Model::console>(m);
    else
        run_standard(m, Run::step);
}

// The loop is chosen once per frame, so no instruction asks which model runs.
void exec6502frame(Machine &m) {
    if (m.model == Model::console)
        run_frame_of<Model::console>(m);
    else
        run_standard(m, Run::frame);
}

void exec6502debug(Machine &m, int32_t n) {
    m.cpu.timerTicks = n;
    if (m.model == Model::console)
        run_cycles_of<Model::console>(m);
    else if (n > 0)
        run_standard(m, Run::budget);
}
