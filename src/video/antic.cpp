#include "cpu/cpu.h"
#include "machine/machine.h"
#include "pokey/pokey.h"
#include "video/video.h"

const int modelines[16] = {1, 1, 8, 10, 8, 16, 8, 16, 8, 4, 4, 2, 1, 2, 1, 1};

namespace {

constexpr uint16_t DMACTL = 0xD400, DLISTL = 0xD402, VSCROL = 0xD405, NMIEN = 0xD40E, NMIST = 0xD40F;
constexpr int first_fetch_line = 8, wrap_line = 260, no_dli = 300;
constexpr int draw_delay = 20;

// Fixed values for the unemulated light pen: no pen, so both read as the top-left corner.
constexpr uint8_t penh_value = 0x00, penv_value = 0x00;

void end_frame(Machine &m) {
    Antic &a = m.antic;
    a.finished = 0;
    // The upper buttons are the BREAK key, raised again on every vertical blank while held.
    if (m.input.controller[0].top_button || m.input.controller[1].top_button) pokey_interrupt(m, irq_break);
    ++a.frames;
}

// The halt is charged to the storing instruction, whose cycles so far are counted: the run loop then
// ends the line and draws as for any other cycles. A store that ends at or past this line's release
// point waits for the next line's.
void halt_until_release(Machine &m) {
    const int left = m.antic.tickstoHSYNC - m.cpu.clockticks6502;
    int halt = left - wsync_release;
    if (halt < 0) halt += cycles_per_line;
    m.cpu.clockticks6502 += halt;
}

// The standard model raises its NMIs and arms the line's draw here; the console's beam does both
// later in the line.
template <Model M> void line_step(Machine &m) {
    Antic &a = m.antic;
    if (a.vcount++ == 245) scan_keypad(m);
    if (a.vcount <= vblank_line) {
        if constexpr (M == Model::standard) {
            if (a.vcount == a.next_dli) antic_raise_dli(m);
            // Counted from the line's start: a halt that ran on into this line may have passed the draw.
            a.tickstilldraw = draw_delay - (cycles_per_line - a.tickstoHSYNC);
        }
        if (a.vcount == vblank_line) {
            generate_frame_sound(m);
            // Made after a DLI of the same line, so the VBI handler runs first and returns into it.
            if constexpr (M == Model::standard) antic_raise_vbi(m);
            end_frame(m);
        }
    } else if (a.vcount >= wrap_line) { // never past 260 in a frame; a counter beyond it still wraps
        a.vcount = -2;
        a.next_mode_line = first_fetch_line;
        a.next_dli = no_dli;
        a.dladdr = getaddr(m, DLISTL);
    }
}

} // namespace

void updateANTIC(Machine &m) { line_step<Model::standard>(m); }

void antic_console_line_step(Machine &m) { line_step<Model::console>(m); }

void antic_raise_dli(Machine &m) {
    Antic &a = m.antic;
    a.antic[1] |= 0x80;
    m.mem[NMIST] |= 0x80;
    if (a.antic[0] & 0x80) nmi6502(m);
}

void antic_raise_vbi(Machine &m) {
    Antic &a = m.antic;
    a.antic[1] = 0x40;
    m.mem[NMIST] = 0x40;
    if (a.antic[0] & 0x40) nmi6502(m);
}

void initANTIC(Machine &m) {
    clear_collision_regs(m);
    m.antic = Antic{};
}

uint16_t getaddr(const Machine &m, uint16_t address) {
    return static_cast<uint16_t>(m.mem[address] | m.mem[address + 1] << 8);
}

namespace {

template <Model M> void dl_step(Machine &m) {
    Antic &a = m.antic;
    a.scanaddr += a.bytes_per_line;
    a.mode_y = 0;
    const uint8_t d = m.mem[a.dladdr++];
    a.current_mode = d & 0x0F;
    const int lines = modelines[a.current_mode];
    a.next_mode_line += lines;
    const int vs = m.mem[VSCROL] & 0x0F;
    // A DLI falls on the mode line's last line. In the standard model never on the fetch line, whose
    // start has passed; the console's fetch comes before its DLI's cycle.
    auto schedule_dli = [&a](int line) {
        a.next_dli = M == Model::standard && line == a.vcount ? line + 1 : line;
    };
    if (d & 0x80) schedule_dli(a.vcount + (a.current_mode ? lines - 1 : (d >> 4) & 7));
    a.hscroll = (d >> 4) & 1;
    a.sl = 0;
    if (d & 0x20) {
        if (a.current_mode && !a.vscroll) {
            a.vscroll = 1;
            a.sl = vs;
            a.next_mode_line -= a.sl;
        }
    } else if (a.vscroll) {
        // The first line after a scrolled run is cut to VSCROL + 1 lines.
        a.vscroll = 0;
        a.next_mode_line = a.vcount + vs + 1;
        if (d & 0x80) schedule_dli(a.vcount + vs);
    }
    switch (a.current_mode) {
    case 0: a.next_mode_line = a.vcount + ((d >> 4) & 7) + 1; break;
    case 1:
        if (d & 0x40) {
            a.finished = -1;
            a.next_mode_line = 0;
        } else if constexpr (M == Model::standard) {
            pf_fill_background(m);
        }
        a.dladdr = getaddr(m, a.dladdr);
        break;
    default:
        if (d & 0x40) {
            a.scanaddr = getaddr(m, a.dladdr);
            a.dladdr += 2;
        }
    }
}

} // namespace

void antic_dl_step(Machine &m) { dl_step<Model::standard>(m); }

void antic_dl_step_console(Machine &m) { dl_step<Model::console>(m); }

uint8_t ANTICread(Machine &m, uint16_t address) {
    switch (address & 0x0F) {
    case 0x0B: return vcount_register(m.antic);
    case 0x0C: return penh_value;
    case 0x0D: return penv_value;
    case 0x0F: return m.antic.antic[1];
    default: return 0xFF;
    }
}

uint8_t vcount_register(const Antic &a) { return vcount_of_line(a.vcount); }

uint8_t vcount_of_line(int line) {
    return static_cast<uint8_t>((line < 0 ? line + lines_per_frame : line) / 2);
}

void ANTICwrite(Machine &m, uint16_t address, uint8_t value) {
    // DMACTL to VSCROL, PMBASE and CHBASE are kept in the register store for the renderers and monitor.
    static constexpr bool stored[16] = {true,  true, true,  true,  true,  true,  false, true,
                                        false, true, false, false, false, false, false, false};
    Antic &a = m.antic;
    const unsigned reg = address & 0x0F;
    if (stored[reg]) {
        m.mem[DMACTL + reg] = value;
        return;
    }
    switch (reg) {
    case 0x0A: halt_until_release(m); break; // WSYNC
    case 0x0E:
        a.antic[0] = value;
        m.mem[NMIEN] = value;
        break;
    case 0x0F:
        a.antic[1] = 0;
        m.mem[NMIST] = 0;
        break;
    default: break;
    }
}
