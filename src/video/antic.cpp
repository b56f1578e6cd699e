#include "cpu/cpu.h"
#include "front/front.h"
#include "memory/memory.h"
#include "pokey/pokey.h"
#include "video/internal.h"
#include "video/video.h"

int vcount, tickstoHSYNC, tickstilldraw, tickstoVBI, next_dli;
uint16_t dladdr, scanaddr;
int next_mode_line, current_mode, mode_y, bytes_per_line, hscroll, vscroll, sl, finished;
uint8_t antic[2];
const int modelines[16] = {1, 1, 8, 10, 8, 16, 8, 16, 8, 4, 4, 2, 1, 2, 1, 1};

namespace {

constexpr uint16_t DMACTL = 0xD400, DLISTL = 0xD402, VSCROL = 0xD405, NMIEN = 0xD40E, NMIST = 0xD40F;
constexpr int first_fetch_line = 8, vblank_line = 248, wrap_line = 260, no_dli = 300;
constexpr int draw_delay = 20;

// Fixed values for the unemulated light pen: no pen, so both read as the top-left corner.
constexpr uint8_t penh_value = 0x00, penv_value = 0x00;

void vertical_blank() {
    if (sound_on) stream_pokey();
    // Made after a DLI of the same line, so the VBI handler runs first and returns into it.
    antic[1] = 0x40;
    gameImage[NMIST] = 0x40;
    if (antic[0] & 0x40) nmi6502();
    present_frame();
    finished = 0;
    if (whichcon == 1) host_poll_joystick();
    // The second button is the BREAK key, raised again on every vertical blank while held.
    if (joy[0].button[1].b) {
        irqst &= 0x7F;
        if (irqen & 0x80) irq6502();
    }
    if (whichcon == 2) do_mouse();
}

} // namespace

void updateANTIC(int) {
    if (vcount++ == 245) do_keys();
    if (vcount <= vblank_line) {
        if (vcount == next_dli) {
            antic[1] |= 0x80;
            gameImage[NMIST] |= 0x80;
            if (antic[0] & 0x80) nmi6502();
        }
        tickstilldraw = draw_delay;
        if (vcount == vblank_line) vertical_blank();
    } else if (vcount >= wrap_line) { // never past 260 in a frame; a counter beyond it still wraps
        vcount = -2;
        next_mode_line = first_fetch_line;
        next_dli = no_dli;
        dladdr = getaddr(DLISTL);
    }
}

void initANTIC() {
    clear_collision_regs();
    tickstoVBI = 29829;
    tickstoHSYNC = 137;
    tickstilldraw = 9999999;
    vcount = -2;
    next_dli = no_dli;
    vscroll = hscroll = sl = next_mode_line = bytes_per_line = 0;
    framesdrawn = 0;
}

uint16_t getaddr(uint16_t address) {
    return static_cast<uint16_t>(gameImage[address] | gameImage[static_cast<uint16_t>(address + 1)] << 8);
}

void antic_dl_step() {
    scanaddr += bytes_per_line;
    mode_y = 0;
    const uint8_t d = gameImage[dladdr++];
    current_mode = d & 0x0F;
    const int lines = modelines[current_mode];
    next_mode_line += lines;
    const int vs = gameImage[VSCROL] & 0x0F;
    // A DLI falls on the mode line's last line, but never on the fetch line, whose start has passed.
    auto schedule_dli = [](int line) { next_dli = line == vcount ? line + 1 : line; };
    if (d & 0x80) schedule_dli(vcount + (current_mode ? lines - 1 : (d >> 4) & 7));
    hscroll = (d >> 4) & 1;
    sl = 0;
    if (d & 0x20) {
        if (current_mode && !vscroll) {
            vscroll = 1;
            sl = vs;
            next_mode_line -= sl;
        }
    } else if (vscroll) {
        // The first line after a scrolled run is cut to VSCROL + 1 lines.
        vscroll = 0;
        next_mode_line = vcount + vs + 1;
        if (d & 0x80) schedule_dli(vcount + vs);
    }
    switch (current_mode) {
    case 0: next_mode_line = vcount + ((d >> 4) & 7) + 1; break;
    case 1:
        if (d & 0x40) {
            finished = -1;
            next_mode_line = 0;
        } else {
            pf_fill_background();
        }
        dladdr = getaddr(dladdr);
        break;
    default:
        if (d & 0x40) {
            scanaddr = getaddr(dladdr);
            dladdr += 2;
        }
    }
}

uint8_t ANTICread(uint16_t address) {
    switch (address & 0x0F) {
    case 0x0B: return static_cast<uint8_t>(vcount / 2);
    case 0x0C: return penh_value;
    case 0x0D: return penv_value;
    case 0x0F: return antic[1];
    default: return 0xFF;
    }
}

void ANTICwrite(uint16_t address, uint8_t value) {
    // DMACTL to VSCROL, PMBASE and CHBASE are kept in the register store for the renderers and monitor.
    static constexpr bool stored[16] = {true,  true, true,  true,  true,  true,  false, true,
                                        false, true, false, false, false, false, false, false};
    const unsigned reg = address - DMACTL;
    if (reg >= 16) return;
    if (stored[reg]) {
        gameImage[address] = value;
        return;
    }
    switch (reg) {
    case 0x0A: // WSYNC: the line ends 7 cycles on, and a pending draw happens at once
        tickstoHSYNC = 7;
        if (tickstilldraw <= 99) tickstilldraw = -1;
        break;
    case 0x0E:
        antic[0] = value;
        gameImage[NMIEN] = value;
        break;
    case 0x0F:
        antic[1] = 0;
        gameImage[NMIST] = 0;
        break;
    default: break;
    }
}
