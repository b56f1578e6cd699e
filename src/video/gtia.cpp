#include "machine/log.h"
#include "machine/machine.h"
#include "video/video.h"

namespace {
constexpr uint16_t gtia_base = 0xC000;
constexpr unsigned HITCLR = 0x1E;
// CONSOL has no defined read value here.
constexpr uint8_t consol_value = 0x0F;
} // namespace

void GTIAwrite(Machine &m, uint16_t address, uint8_t value) {
    const unsigned reg = address & 0x1F;
    if (reg == HITCLR)
        clear_collision_regs(m);
    else
        m.mem[gtia_base + reg] = value;
}

namespace {

template <unsigned reg> uint8_t collision(Machine &m) {
    static constexpr uint8_t(Gtia::*collisions[4])[4] = {&Gtia::M2PF, &Gtia::P2PF, &Gtia::M2PL, &Gtia::P2PL};
    return (m.gtia.*collisions[reg >> 2])[reg & 3];
}

// Triggers follow the frame's controller input at the moment of the read.
template <unsigned n> uint8_t trigger_read(Machine &m) {
    if constexpr (n < 2) m.gtia.trig[n] = m.input.controller[n].trigger ? 0 : 1;
    return m.gtia.trig[n];
}

uint8_t pal_flag(Machine &m) {
    log_event(m, "PAL/NTSC flag read!\n");
    return static_cast<uint8_t>(m.gtia.videomode);
}

// CONSOL too: it reads like the unused registers around it.
uint8_t unused(Machine &) { return consol_value; }

} // namespace

const GtiaRead gtia_reads[32] = {
    collision<0>,    collision<1>,    collision<2>,  collision<3>,  collision<4>,    collision<5>,
    collision<6>,    collision<7>,    collision<8>,  collision<9>,  collision<10>,   collision<11>,
    collision<12>,   collision<13>,   collision<14>, collision<15>, trigger_read<0>, trigger_read<1>,
    trigger_read<2>, trigger_read<3>, pal_flag,      unused,        unused,          unused,
    unused,          unused,          unused,        unused,        unused,          unused,
    unused,          unused,
};

uint8_t GTIAread(Machine &m, uint16_t address) { return gtia_reads[address & 0x1F](m); }

void clear_collision_regs(Machine &m) {
    Gtia &g = m.gtia;
    for (int n = 0; n < 4; ++n) g.M2PF[n] = g.P2PF[n] = g.M2PL[n] = g.P2PL[n] = 0;
}

void initGTIA(Machine &m) {
    for (uint8_t &t : m.gtia.trig) t = 1;
}
