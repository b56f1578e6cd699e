#include "cpu/cpu.h"

#include "cpu/nmos.h"
#include "machine/log.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "video/video.h"

#include <cstring>
#include <iterator>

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

// The console's processor reaches everything through the bus but its program bytes, which come
// straight from the array as the standard processor's do. RAM and the cartridge, below the chips,
// are the array itself, so their accesses skip the region table. ANTIC and GTIA answer at the cycle
// of the access, where the beam stands.
struct ConsoleBus {
    Machine &m;
    uint8_t read(uint16_t a) {
        if (a < cartridge_end) return m.mem[a];
        switch (mapper[a]) {
        case region_gtia: return beam_gtia_read(m, a);
        case region_antic: return beam_antic_read(m, a);
        default: return static_cast<uint8_t>(get6502memory(m, a));
        }
    }
    void write(uint16_t a, uint8_t v) {
        if (a < ram_end) {
            m.mem[a] = v;
            return;
        }
        switch (mapper[a]) {
        case region_gtia: beam_gtia_write(m, a, v); break;
        case region_antic: beam_antic_write(m, a, v); break;
        default: put6502memory(m, a, v);
        }
    }
    uint8_t fetch(uint16_t a) { return m.mem[a]; }
};

// The console's processor cycles, in the cycles of the line that ANTIC leaves it.
void charge(Machine &m, int cycles) {
    Antic &a = m.antic;
    const int from = cycles_per_line - a.tickstoHSYNC;
    const int to = beam_after(m.video.beam_cache, from, cycles);
    a.tickstoHSYNC = cycles_per_line - to;
    m.cpu.totalticks += to - from;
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
        if (const int cycles = nmos_nmi(m.cpu, bus)) charge(m, cycles);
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

int64_t access_cycle(const Machine &m) {
    if (m.model != Model::console) return m.cpu.totalticks + m.cpu.clockticks6502 - 1;
    return m.cpu.totalticks - (cycles_per_line - m.antic.tickstoHSYNC) + beam_access_cycle(m);
}

void report_jam(Machine &m) {
    Cpu &c = m.cpu;
    if (!c.jammed || c.jam_reported) return;
    core_log(m, "Processor jammed by opcode %02X at %04X until reset\n", m.mem[c.pc_reg], c.pc_reg);
    c.jam_reported = true;
}

namespace {

// One instruction of the model's processor; returns its cycles, kept in clockticks6502. A standard
// WSYNC write adds its halt to clockticks6502 while the instruction runs; the console's count starts
// from the opcode's base count, which the chips read to place the access in the line. In the line
// (InLine) the console's cycles are charged to it as they pass, so that POKEY's events fall on the
// instruction's last cycle as the beam places it.
template <Model M, bool InLine = false> [[gnu::always_inline]] inline int execute(Machine &m) {
    Cpu &c = m.cpu;
    if constexpr (M == Model::standard) {
        c.opcode = m.mem[c.pc_reg++];
        const Opcode &op = opcode_table[c.opcode];
        c.clockticks6502 = op.ticks;
        op.execute(m);
    } else {
        ConsoleBus bus{m};
        c.clockticks6502 = nmos_opcodes[m.mem[c.pc_reg]].cycles;
        // The chip samples IRQ with the I flag as it stood before the instruction, so the one after
        // a CLI still runs first.
        const bool irq_open = !(c.flag_reg & FLAG_I);
        int cycles = nmos_step(c, bus);
        if constexpr (InLine) charge(m, cycles);
        // POKEY's timers and keypad scan, due before the instruction's last cycle, interrupt after it.
        const int64_t last = InLine ? c.totalticks - 1 : c.totalticks + cycles - 1;
        if (last > m.pokey.next_event) [[unlikely]]
            pokey_run_to(m, last);
        if (irq_open && irq_line(m.pokey)) [[unlikely]] {
            const int entry = nmos_irq(c, bus);
            if constexpr (InLine) charge(m, entry);
            cycles += entry;
        }
        c.clockticks6502 = cycles;
    }
    return c.clockticks6502;
}

// One instruction, then its cycles charged to the scan line. In the standard model the line step and
// the renderers run when their counts run out; in the console's the beam's halts, NMIs and line ends
// come when its count says.
template <Model M> [[gnu::always_inline]] inline void step(Machine &m) {
    Antic &a = m.antic;
    if constexpr (M == Model::console) {
        execute<M, true>(m);
        if (a.tickstoHSYNC <= m.video.beam_cache.event_left) {
            beam_events(m);
            report_jam(m);
        }
        return;
    }
    const int cycles = execute<M>(m);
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
    return m.model == Model::console ? execute<Model::console>(m) : execute<Model::standard>(m);
}

void step6502(Machine &m) {
    if (m.model == Model::console)
        step<Model::console>(m);
    else
        step<Model::standard>(m);
}

// The loop is chosen once per frame, so no instruction asks which model runs.
void exec6502frame(Machine &m) {
    if (m.model == Model::console)
        run_frame_of<Model::console>(m);
    else
        run_frame_of<Model::standard>(m);
}

void exec6502debug(Machine &m, int32_t n) {
    m.cpu.timerTicks = n;
    if (m.model == Model::console)
        run_cycles_of<Model::console>(m);
    else
        run_cycles_of<Model::standard>(m);
}
