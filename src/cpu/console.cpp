#include "cpu/console.h"

#include "cpu/nmos.h"
#include "cpu/threaded.h"
#include "pokey/pokey.h"

#include <algorithm>

namespace {

using cpu_detail::Run;

bool irq_line(const Pokey &p) { return p.irqen & ~p.irqst & (irq_break | irq_keyboard | irq_timers); }

// One instruction; returns its cycles, kept in clockticks6502. Its count starts from the opcode's
// base count, which the chips read to place the access in the line. In the line (InLine) the cycles
// are charged to it as they pass, so that POKEY's events fall on the instruction's last cycle as the
// beam places it.
template <bool InLine> [[gnu::always_inline]] inline int execute(Machine &m) {
    Cpu &c = m.cpu;
    ConsoleBus bus{m};
    c.clockticks6502 = nmos_opcodes[m.mem[c.pc_reg]].cycles;
    // The chip samples IRQ with the I flag as it stood before the instruction, so the one after
    // a CLI still runs first.
    const bool irq_open = !(c.flag_reg & FLAG_I);
    int cycles = nmos_step(c, bus);
    if constexpr (InLine) console_charge(m, cycles);
    // POKEY's timers and keypad scan, due before the instruction's last cycle, interrupt after it.
    const int64_t last = InLine ? c.totalticks - 1 : c.totalticks + cycles - 1;
    if (last > m.pokey.next_event) [[unlikely]]
        pokey_run_to(m, last);
    if (irq_open && irq_line(m.pokey)) [[unlikely]] {
        const int entry = nmos_irq(c, bus);
        if constexpr (InLine) console_charge(m, entry);
        cycles += entry;
    }
    c.clockticks6502 = cycles;
    return c.clockticks6502;
}

// The run loop's processor: its registers in locals with the status kept apart, and one countdown of
// the processor's cycles in the line to the next event, the beam's (a halt, an NMI, the line's end),
// POKEY's, a budget's end, or an IRQ that a chip or a cleared I lets in, instead of the checks of a
// step after every instruction. It is its own bus, so that no other object holds its address and the
// compiler keeps it in host registers.
struct Core {
    Machine &m;
    uint8_t a_reg = 0, x_reg = 0, y_reg = 0, s_reg = 0, flag_reg = 0, carry = 0;
    unsigned nz = 0;
    uint16_t pc_reg = 0;
    bool jammed = false;
    int left = 0, limit = 0; // runs out below 0; what it started from
    int cycles0 = 0;         // the processor's cycles of the line before the countdown started
    int pos0 = 0;            // the line cycle it started at
    int64_t line_start = 0;  // totalticks at the line's cycle 0
    uint8_t i_before = 0;    // I before an instruction that changes it
    uint8_t base = 0;        // the instruction's base count, where the chips place its access

    // RAM, the cartridge and the BIOS are the array; a chip's access comes where the beam stands, and
    // the pages with nothing behind them take no time to look at.
    [[gnu::always_inline]] uint8_t fetch(uint16_t a) { return m.mem[a]; }
    [[gnu::always_inline]] uint8_t read(uint16_t a) {
        if (a < cartridge_end || a >= bios_start) [[likely]]
            return m.mem[a];
        const uint8_t region = mapper[a];
        // Reading ANTIC or GTIA changes nothing the countdown waits for; reading POKEY runs the chip,
        // which may interrupt.
        if (has_chip(region)) chip(region == region_pokey);
        return chip_read<Model::console>(m, a);
    }
    [[gnu::always_inline]] void write(uint16_t a, uint8_t v) {
        if (a < ram_end) [[likely]] {
            m.mem[a] = v;
            return;
        }
        if (a < cartridge_end || a >= bios_start) return; // ROM keeps its bytes
        if (has_chip(mapper[a])) chip(true);
        chip_write<Model::console>(m, a, v);
    }
    // The line's counters brought up to the access, and when the chip may change what the countdown
    // waits for, the countdown run out after the instruction.
    [[gnu::always_inline]] void chip(bool changes);
};

[[gnu::always_inline]] inline void load(Core &k) {
    const Cpu &c = k.m.cpu;
    k.a_reg = c.a_reg;
    k.x_reg = c.x_reg;
    k.y_reg = c.y_reg;
    k.s_reg = c.s_reg;
    k.pc_reg = c.pc_reg;
    k.jammed = c.jammed;
    nmos_detail::set_status(k, c.flag_reg);
}

[[gnu::always_inline]] inline void store(const Core &k) {
    Cpu &c = k.m.cpu;
    c.a_reg = k.a_reg;
    c.x_reg = k.x_reg;
    c.y_reg = k.y_reg;
    c.s_reg = k.s_reg;
    c.pc_reg = k.pc_reg;
    c.jammed = k.jammed;
    c.flag_reg = nmos_detail::status(k);
}

// The line cycle after the instructions run since the countdown started, and the line's counters
// brought up to it, as the chips read them.
[[gnu::always_inline]] inline void sync(Core &k) {
    const int done = k.limit - k.left;
    const int pos = done ? k.m.video.beam_cache.line.place[k.cycles0 + done - 1] + 1 : k.pos0;
    k.m.antic.tickstoHSYNC = cycles_per_line - pos;
    k.m.cpu.totalticks = k.line_start + pos;
}

// The countdown runs out after the instruction under way.
[[gnu::always_inline]] inline void stop_after(Core &k) {
    if (k.left < 0) return;
    k.limit -= k.left;
    k.left = 0;
}

// The countdown from where the line stands: the processor's cycles before the event's line cycle are
// those it may run before the instruction that reaches it.
template <Run R> [[gnu::always_inline]] inline void settle(Core &k) {
    Machine &m = k.m;
    const LineTiming &t = m.video.beam_cache.line;
    const auto before = [&t](int p) {
        return t.before[std::clamp(p, LineTiming::before_first, LineTiming::before_last) -
                        LineTiming::before_first];
    };
    k.pos0 = cycles_per_line - m.antic.tickstoHSYNC;
    k.line_start = m.cpu.totalticks - k.pos0;
    k.cycles0 = before(k.pos0);
    int limit = before(cycles_per_line - m.video.beam_cache.event_left - 1);
    // POKEY's event falls before the last cycle of an instruction that ends after line cycle due + 1.
    if (m.pokey.next_event < k.line_start + LineTiming::before_last)
        limit = std::min<int>(limit, before(static_cast<int>(m.pokey.next_event - k.line_start) + 1));
    limit -= k.cycles0;
    if (R == Run::budget) limit = std::min(limit, m.cpu.timerTicks - 1);
    if (!(k.flag_reg & NMOS_I) && irq_line(m.pokey)) limit = std::min(limit, 0);
    k.limit = k.left = limit;
}

[[gnu::always_inline]] inline void Core::chip(bool changes) {
    sync(*this);
    m.cpu.clockticks6502 = base;
    if (changes) stop_after(*this);
}

// The operations that change I, and of those the ones that may clear it.
constexpr bool changes_i(NmosOp op) {
    return op == NmosOp::SEI || op == NmosOp::CLI || op == NmosOp::PLP || op == NmosOp::RTI ||
           op == NmosOp::BRK;
}
constexpr bool may_clear_i(NmosOp op) { return op == NmosOp::CLI || op == NmosOp::PLP || op == NmosOp::RTI; }

template <Run R> void run(Machine &m) {
    static const void *const labels[256] = {WEX_OPCODES(WEX_LABEL)};
    Core k{.m = m};
    load(k);
    settle<R>(k);
    const uint64_t end_frame = m.antic.frames + 1;
    int cycles = 0;
    uint8_t last = 0;
    if (k.jammed) goto jam;
    goto *labels[m.mem[k.pc_reg++]];

#define WEX_OP(n)                                                                                            \
    op_##n : {                                                                                               \
        constexpr NmosOpcode row = nmos_opcodes[n];                                                          \
        if constexpr (changes_i(row.op)) k.i_before = k.flag_reg & NMOS_I;                                   \
        k.base = row.cycles;                                                                                 \
        cycles = nmos_detail::execute<Core, Core, n>(k, k);                                                  \
        k.left -= cycles;                                                                                    \
        if constexpr (row.op == NmosOp::JAM) goto jam;                                                       \
        if constexpr (may_clear_i(row.op))                                                                   \
            if (!(k.flag_reg & NMOS_I) && irq_line(m.pokey)) stop_after(k);                                  \
        if (k.left < 0) [[unlikely]] {                                                                       \
            last = n;                                                                                        \
            goto event;                                                                                      \
        }                                                                                                    \
    }                                                                                                        \
    goto *labels[m.mem[k.pc_reg++]];
    WEX_OPCODES(WEX_OP)
#undef WEX_OP

// A jammed processor only lets time pass, two cycles a step.
jam:
    cycles = nmos_jam_cycles;
    if (k.left >= 0) k.left -= (k.left / cycles + 1) * cycles;
    last = 0x02;

// The countdown has run out: what a step does after its instruction.
event:
    store(k);
    {
        const int done = k.limit - k.left;
        sync(k);
        m.cpu.clockticks6502 = cycles;
        if (R == Run::budget) m.cpu.timerTicks -= done;
    }
    if (m.cpu.totalticks - 1 > m.pokey.next_event) pokey_run_to(m, m.cpu.totalticks - 1);
    if (!((changes_i(nmos_opcodes[last].op) ? k.i_before : k.flag_reg) & NMOS_I) && irq_line(m.pokey)) {
        ConsoleBus bus{m};
        if (const int entry = nmos_irq(m.cpu, bus)) {
            console_charge(m, entry);
            m.cpu.clockticks6502 += entry;
            if (R == Run::budget) m.cpu.timerTicks -= entry;
        }
    }
    if (m.antic.tickstoHSYNC <= m.video.beam_cache.event_left) {
        beam_events(m);
        report_jam(m);
    }
    if ((R == Run::frame && m.antic.frames == end_frame) || (R == Run::budget && m.cpu.timerTicks <= 0))
        return;
    load(k);
    settle<R>(k);
    if (k.jammed) goto jam;
    goto *labels[m.mem[k.pc_reg++]];
}

} // namespace

void console_charge(Machine &m, int cycles) {
    Antic &a = m.antic;
    const int from = cycles_per_line - a.tickstoHSYNC;
    const int to = beam_after(m.video.beam_cache, from, cycles);
    a.tickstoHSYNC = cycles_per_line - to;
    m.cpu.totalticks += to - from;
}

int console_execute(Machine &m) { return execute<false>(m); }

void console_step(Machine &m) {
    execute<true>(m);
    if (m.antic.tickstoHSYNC <= m.video.beam_cache.event_left) {
        beam_events(m);
        report_jam(m);
    }
}

void run_console(Machine &m, Run run_mode) {
    if (run_mode == Run::frame)
        run<Run::frame>(m);
    else
        run<Run::budget>(m);
}
