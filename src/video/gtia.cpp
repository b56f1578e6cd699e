#include "memory/memory.h"
#include "video/video.h"

#include <cstdio>

uint8_t M2PF[4], P2PF[4], M2PL[4], P2PL[4];
uint8_t trig[4];
int videomode;

namespace {
constexpr uint16_t gtia_base = 0xC000;
constexpr unsigned HITCLR = 0x1E;
// CONSOL has no defined read value here; it reads like the unused registers around it.
constexpr uint8_t consol_value = 0x0F;
} // namespace

void GTIAwrite(uint16_t address, uint8_t value) {
    const unsigned reg = address & 0x1F;
    if (reg == HITCLR)
        clear_collision_regs();
    else
        gameImage[gtia_base + reg] = value;
}

// Triggers sample the host's input state at the moment of the read.
uint8_t GTIAread(uint16_t address) {
    static const uint8_t *const collisions[4] = {M2PF, P2PF, M2PL, P2PL};
    const unsigned reg = address & 0x1F;
    if (reg < 0x10) return collisions[reg >> 2][reg & 3];
    switch (reg) {
    case 0x10: trig[0] = (joy[0].button[0].b || (mouse_b & 1) || key[KEY_SPACE]) ? 0 : 1; return trig[0];
    case 0x11: trig[1] = key[KEY_BACKSPACE] ? 0 : 1; return trig[1];
    case 0x12: return trig[2];
    case 0x13: return trig[3];
    case 0x14: std::fprintf(stderr, "PAL/NTSC flag read!\n"); return static_cast<uint8_t>(videomode);
    case 0x1F: return consol_value;
    default: return 0x0F;
    }
}

void clear_collision_regs() {
    for (int n = 0; n < 4; ++n) M2PF[n] = P2PF[n] = M2PL[n] = P2PL[n] = 0;
}

void initGTIA() {
    for (uint8_t &t : trig) t = 1;
}
