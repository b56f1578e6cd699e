#include "cpu/cpu.h"

#include "cpu/console.h"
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
        if (const int cycles = nmos_nmi(m.cpu, bus)) console_charge(m, cycles);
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

int execute6502(Machine &m) {
    if (m.model == Model::console) return console_execute(m);
    run_standard(m, Run::instruction);
    return m.cpu.clockticks6502;
}

void step6502(Machine &m) {
    if (m.model == Model::console)
        console_step(m);
    else
        run_standard(m, Run::step);
}

// The loop is chosen once per frame, so no instruction asks which model runs.
void exec6502frame(Machine &m) {
    if (m.model == Model::console)
        run_console(m, Run::frame);
    else
        run_standard(m, Run::frame);
}

void exec6502debug(Machine &m, int32_t n) {
    m.cpu.timerTicks = n;
    if (n <= 0) return;
    if (m.model == Model::console)
        run_console(m, Run::budget);
    else
        run_standard(m, Run::budget);
}
