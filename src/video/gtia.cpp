#include "machine/log.h"
#include "machine/machine.h"
#include "video/video.h"

namespace {
constexpr uint16_t gtia_base = 0xC000;
constexpr unsigned HITCLR = 0x1E;
// CONSOL has no defined read value here; it reads like the unused registers around it.
constexpr uint8_t consol_value = 0x0F;
} // namespace

void GTIAwrite(Machine &m, uint16_t address, uint8_t value) {
    const unsigned reg = address & 0x1F;
    if (reg == HITCLR)
        clear_collision_regs(m);
    else
        m.mem[gtia_base + reg] = value;
}

// Triggers follow the frame's controller input at the moment of the read.
uint8_t GTIAread(Machine &m, uint16_t address) {
    Gtia &g = m.gtia;
    const uint8_t *const collisions[4] = {g.M2PF, g.P2PF, g.M2PL, g.P2PL};
    const unsigned reg = address & 0x1F;
    if (reg < 0x10) return collisions[reg >> 2][reg & 3];
    switch (reg) {
    case 0x10: return g.trig[0] = m.input.controller[0].trigger ? 0 : 1;
    case 0x11: return g.trig[1] = m.input.controller[1].trigger ? 0 : 1;
    case 0x12: return g.trig[2];
    case 0x13: return g.trig[3];
    case 0x14: log_event(m, "PAL/NTSC flag read!\n"); return static_cast<uint8_t>(g.videomode);
    case 0x1F: return consol_value;
    default: return 0x0F;
    }
}

void clear_collision_regs(Machine &m) {
    Gtia &g = m.gtia;
    for (int n = 0; n < 4; ++n) g.M2PF[n] = g.P2PF[n] = g.M2PL[n] = g.P2PL[n] = 0;
}

void initGTIA(Machine &m) {
    for (uint8_t &t : m.gtia.trig) t = 1;
}
