#include "cpu/standard.h"

#include "cpu/instructions.h"
#include "cpu/threaded.h"
#include "video/video.h"

namespace {

using namespace cpu_detail;

// The registers from Cpu, where the line step may have changed them (an interrupt's entry), and
// back.
WEX_INLINE void load(Core &k) {
    const Cpu &c = k.m.cpu;
    k.pc = c.pc_reg;
    k.a = c.a_reg;
    k.x = c.x_reg;
    k.y = c.y_reg;
    k.s = c.s_reg;
    set_flags(k, c.flag_reg);
}

WEX_INLINE void store(const Core &k) {
    Cpu &c = k.m.cpu;
    c.pc_reg = k.pc;
    c.a_reg = k.a;
    c.x_reg = k.x;
    c.y_reg = k.y;
    c.s_reg = k.s;
    c.flag_reg = flags_of(k);
    c.clockticks6502 = k.cycles;
}

// The interpreter: each opcode's own instantiation, each ending in the dispatch of the next one, and a
// single countdown to the next event instead of checks after every instruction. When the countdown
// runs out, the cycles run since the counters were last brought up to date are charged to them, and
// the line step and the draw follow where they are due.
template <Run R> void run(Machine &m) {
    static const void *const labels[256] = {WEX_OPCODES(WEX_LABEL)};
    // The renderers may trust the counts of the processor's writes until the run ends; what came
    // before it is compared afresh.
    m.video.tracked = true;
    ++m.video.epoch;
    Core k{.m = m, .run = R};
    load(k);
    k.limit = k.left = countdown(m, R);
    Antic &a = m.antic;
    const uint64_t end_frame = a.frames + 1;
    goto *labels[k.m.mem[k.pc++]];

#define WEX_OP(n)                                                                                            \
    op_##n : execute<n>(k);                                                                                  \
    k.left -= k.cycles;                                                                                      \
    if (k.left < 0) [[unlikely]]                                                                             \
        goto event;                                                                                          \
    goto *labels[k.m.mem[k.pc++]];
    WEX_OPCODES(WEX_OP)
#undef WEX_OP

event:
    if (R == Run::instruction) {
        store(k);
        m.video.tracked = false;
        return;
    }
    {
        const int done = k.limit - k.left;
        a.tickstoHSYNC -= done;
        a.tickstilldraw -= done;
        m.cpu.totalticks += done;
        if (R == Run::budget) m.cpu.timerTicks -= done;
    }
    if (a.tickstoHSYNC < 0) {
        // An interrupt's entry is the one change the line step makes to the registers, and it
        // always moves S.
        store(k);
        a.tickstoHSYNC += cycles_per_line;
        updateANTIC(m);
        if (m.cpu.s_reg != k.s) load(k);
    }
    if (a.tickstilldraw < 0) {
        pf_line_render(m);
        pm_line_render(m, a.vcount);
        a.tickstilldraw = 99999;
    }
    if (R == Run::step || (R == Run::budget && m.cpu.timerTicks <= 0) ||
        (R == Run::frame && a.frames == end_frame)) {
        store(k);
        m.video.tracked = false;
        return;
    }
    k.limit = k.left = countdown(m, R);
    goto *labels[k.m.mem[k.pc++]];
}

} // namespace

OperandPlace standard_operand(const Machine &m) {
    using enum AddrMode;
    const Cpu &c = m.cpu;
    OperandView view{.mem = m.mem, .pc = static_cast<uint16_t>(c.pc_reg + 1), .x = c.x_reg, .y = c.y_reg};
    const auto place = [&view]<AddrMode M>() {
        return OperandPlace{effective<M, false>(view), view.pointer};
    };
    switch (opcode_table[m.mem[c.pc_reg]].mode) {
    case imm: return place.operator()<imm>();
    case zp: return place.operator()<zp>();
    case zpx: return place.operator()<zpx>();
    case zpy: return place.operator()<zpy>();
    case AddrMode::abs: return place.operator()<AddrMode::abs>();
    case abx: return place.operator()<abx>();
    case aby: return place.operator()<aby>();
    case ind: return place.operator()<ind>();
    case iax: return place.operator()<iax>();
    case izx: return place.operator()<izx>();
    case izy: return place.operator()<izy>();
    case izp: return place.operator()<izp>();
    case imp:
    case rel: break;
    }
    return {};
}

void run_standard(Machine &m, Run r) {
    switch (r) {
    case Run::instruction: return run<Run::instruction>(m);
    case Run::step: return run<Run::step>(m);
    case Run::budget: return run<Run::budget>(m);
    case Run::frame: return run<Run::frame>(m);
    }
}
