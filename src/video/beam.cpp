// The console model's scan line: ANTIC's DMA at its cycles, the processor in the cycles between them,
// WSYNC, the NMIs and VCOUNT at their cycles, and the registers acting where the beam stands.
#include "machine/machine.h"
#include "video/video.h"

#include <cstring>

namespace {

constexpr uint16_t DMACTL = 0xD400, CHACTL = 0xD401, HSCROL = 0xD404, PMBASE = 0xD407, CHBASE = 0xD409;
constexpr uint16_t GTIA = 0xC000, GRAFP0 = 0xC00D, GRAFM = 0xC011, VDELAY = 0xC01C, GRACTL = 0xC01D;
constexpr unsigned reg_CHACTL = 0x01, reg_CHBASE = 0x09, reg_WSYNC = 0x0A, reg_VCOUNT = 0x0B;
constexpr unsigned reg_TRIG0 = 0x10, reg_PRIOR = 0x1B, reg_GRACTL = 0x1D, reg_HITCLR = 0x1E;
constexpr int first_display_line = 8, last_display_line = 247, vblank_line = 248;
// ANTIC raises its NMIs in cycle 7; the processor takes one at the first instruction's end after it.
constexpr int nmi_taken_cycle = 8;
// A GTIA write in cycle c shows from colour clock 2c + gtia_delay: GTIA latches it as the cycle ends.
constexpr int gtia_delay = 2;
constexpr uint8_t nmi_dli = 1, nmi_vbi = 2;
// Refresh asks for a cycle every 4 from cycle 25; one held up by playfield DMA takes the next free
// cycle. A 40-byte character row's first line leaves 2, 1 or no refresh cycles at narrow, normal and
// wide width.
constexpr int refresh_first = 25, refresh_every = 4, refresh_cycles = 9;
constexpr int refresh_left_by_text[4] = {9, 2, 1, 0};
// Playfield DMA: the first byte's cycle at narrow, normal and wide width.
constexpr int fetch_first[4] = {0, 24, 16, 8};
// ANTIC takes at most 104 cycles of a line (wide text's first line), so the processor's cycles of a
// line and of an instruction that runs on past it always fit the timing tables.
constexpr int most_dma = 104;

void take(uint64_t (&dma)[2], int cycle) { dma[cycle >> 6] |= 1ull << (cycle & 63); }
bool taken(const uint64_t (&dma)[2], int cycle) { return dma[cycle >> 6] >> (cycle & 63) & 1; }

LineTiming make_timing(uint32_t key, const uint64_t (&dma)[2]) {
    LineTiming t{};
    t.key = key;
    t.dma[0] = dma[0];
    t.dma[1] = dma[1];
    int k = 0;
    for (int p = 0; p < cycles_per_line; ++p) {
        t.before[p - LineTiming::before_first] = static_cast<uint8_t>(k);
        if (!taken(dma, p) || p - k >= most_dma) t.place[k++] = static_cast<uint16_t>(p);
    }
    for (int p = cycles_per_line; p <= LineTiming::before_last; ++p)
        t.before[p - LineTiming::before_first] = static_cast<uint8_t>(k + p - cycles_per_line);
    for (int j = k; j < static_cast<int>(sizeof t.place / sizeof t.place[0]); ++j)
        t.place[j] = static_cast<uint16_t>(cycles_per_line + j - k);
    return t;
}

int slot(uint32_t key) { return static_cast<int>((key * 0x9E3779B1u) >> 27); }
static_assert(BeamCache::patterns == 32);

void keep_timing(BeamCache &c, uint32_t key, const uint64_t (&dma)[2]) {
    c.line = c.timing[slot(key)] = make_timing(key, dma);
}

void set_event_left(Machine &m) {
    const Beam &b = m.video.beam;
    m.video.beam_cache.event_left = b.halt_until >= 0 ? cycles_per_line
                                    : b.nmi           ? cycles_per_line - nmi_taken_cycle
                                                      : 0;
}

// Cycles between two fetches of the mode's bytes: 2 for 40-byte modes, 4 and 8 for 20 and 10.
int fetch_step(int mode) { return 80 / mode_line_bytes(mode, 2); }

bool character_mode(int mode) { return mode >= 2 && mode <= 7; }

// The playfield of the line: which bytes it shows from where, and ANTIC's line buffer filled on a
// mode line's first line. Returns the width ANTIC fetches at, 0 without a playfield.
int settle_shape(Machine &m, bool display, bool fetched) {
    Antic &a = m.antic;
    Beam &b = m.video.beam;
    const uint8_t dmactl = m.mem[DMACTL];
    const int width = dmactl & 3;
    LineShape s{};
    int fetch = 0;
    if (display && (dmactl & 0x20) && !a.finished && a.current_mode >= 2 && width) {
        fetch = a.hscroll ? scrolled_width(width) : width;
        const int scroll = a.hscroll ? m.mem[HSCROL] & 0x0F : 0;
        s.mode = static_cast<uint8_t>(a.current_mode);
        s.bytes = static_cast<uint8_t>(mode_line_bytes(a.current_mode, fetch));
        s.row = static_cast<uint8_t>((a.sl + a.mode_y) & 15);
        s.window_start = static_cast<uint8_t>(80 - 16 * width);
        s.window_end = static_cast<uint8_t>(176 + 16 * width);
        s.data_start = static_cast<uint8_t>(80 - 16 * fetch + scroll);
        s.fetch_start = static_cast<uint8_t>(fetch_first[fetch] + scroll / 2);
        if (fetched && a.scanaddr + s.bytes <= 0x10000)
            std::memcpy(b.data, &m.mem[a.scanaddr], s.bytes);
        else if (fetched)
            for (int i = 0; i < s.bytes; ++i) b.data[i] = m.mem[static_cast<uint16_t>(a.scanaddr + i)];
    }
    a.bytes_per_line = s.bytes;
    b.shape = s;
    return fetch;
}

// ANTIC's cycles of the line: missiles in cycle 0, the instruction in 1, players in 2-5, the
// instruction's address in 6-7, the playfield's bytes from its first fetch on, and refresh in the
// cycles it finds free. Lines repeat a few patterns (a row's first line, its other lines, blank
// lines), each made once and kept by what it was made from.
void settle_dma(Machine &m, bool display, int list, int fetch) {
    Beam &b = m.video.beam;
    BeamCache &cache = m.video.beam_cache;
    const LineShape &s = b.shape;
    const int sprites = display ? (m.mem[DMACTL] >> 2) & 3 : 0;
    const uint32_t key = display ? 1u << 31 | sprites << 1 | list << 3 | s.mode << 5 | s.bytes << 9 |
                                       s.fetch_start << 15 | fetch << 20 | 1
                                 : 1u << 31;
    if (cache.line.key != key && cache.timing[slot(key)].key == key) cache.line = cache.timing[slot(key)];
    if (cache.line.key == key) {
        b.dma[0] = cache.line.dma[0];
        b.dma[1] = cache.line.dma[1];
        return;
    }
    uint64_t dma[2] = {};
    int refresh = refresh_cycles;
    if (display) {
        if (sprites) take(dma, 0);
        if (sprites & 2)
            for (int c = 2; c <= 5; ++c) take(dma, c);
        if (list) take(dma, 1);
        if (list == 3) {
            take(dma, 6);
            take(dma, 7);
        }
        if (s.mode) {
            const int step = fetch_step(s.mode);
            const bool characters = character_mode(s.mode);
            // Character modes read a row's names on its first line and a glyph byte per name on every
            // line; map modes read their bytes on a mode line's first line only.
            for (int i = 0; i < s.bytes; ++i) {
                const int c = s.fetch_start + step * i;
                if (list) take(dma, c);
                if (characters) take(dma, c + 1);
            }
            if (list && s.mode <= 5) refresh = refresh_left_by_text[fetch];
        }
    }
    for (int k = 0, c = refresh_first; k < refresh; ++k, c += refresh_every) {
        while (c < cycles_per_line && taken(dma, c)) ++c;
        if (c < cycles_per_line) take(dma, c);
    }
    b.dma[0] = dma[0];
    b.dma[1] = dma[1];
    keep_timing(cache, key, dma);
}

// GTIA takes the players' and missiles' bytes ANTIC fetched. A VDELAY bit makes its object take them
// on odd lines only, so two-line data shows a line lower.
void take_sprites(Machine &m, int line) {
    uint8_t *mem = m.mem.memory5200;
    const uint8_t dmactl = mem[DMACTL], gractl = mem[GRACTL], vdelay = mem[VDELAY];
    if (!(dmactl & 0x0C)) return;
    const bool single = dmactl & 0x10;
    const unsigned base = (mem[PMBASE] & (single ? 0xF8 : 0xFC)) << 8;
    const unsigned row = single ? line : line >> 1;
    const uint8_t held = line & 1 ? 0 : vdelay;
    if (gractl & 0x01) {
        uint8_t keep = 0;
        for (int n = 0; n < 4; ++n)
            if (held & (1 << n)) keep |= 3 << (2 * n);
        const uint8_t fresh = mem[static_cast<uint16_t>(base + (single ? 0x300 : 0x180) + row)];
        mem[GRAFM] = static_cast<uint8_t>((mem[GRAFM] & keep) | (fresh & ~keep));
    }
    if ((dmactl & 0x08) && (gractl & 0x02))
        for (int n = 0; n < 4; ++n)
            if (!(held & (0x10 << n)))
                mem[GRAFP0 + n] =
                    mem[static_cast<uint16_t>(base + (single ? 0x400 + 0x100 * n : 0x200 + 0x80 * n) + row)];
}

// A trigger GRACTL latches stays pressed until bit 2 is cleared.
uint8_t trigger(Machine &m, int n) {
    const uint8_t live = n < 2 && m.input.controller[n].trigger ? 0 : 1;
    uint8_t &t = m.gtia.trig[n];
    t = m.mem[GRACTL] & 0x04 ? t & live : live;
    return t;
}

void start_line(Machine &m) {
    Antic &a = m.antic;
    Beam &b = m.video.beam;
    antic_console_line_step(m);
    const int line = a.vcount;
    const bool display = line >= first_display_line && line <= last_display_line;
    int list = 0;
    if (display && (m.mem[DMACTL] & 0x20) && !a.finished && line >= a.next_mode_line) {
        const uint8_t d = m.mem[a.dladdr];
        const int mode = d & 0x0F;
        // A jump, or a mode line that loads its screen address, reads two address bytes more.
        list = mode == 1 || (mode >= 2 && (d & 0x40)) ? 3 : 1;
        antic_dl_step_console(m);
    } else {
        // A mode line that is never ended counts on for good; wrap rather than overflow.
        a.mode_y = static_cast<int>(static_cast<unsigned>(a.mode_y) + 1u);
    }
    settle_dma(m, display, list, settle_shape(m, display, list != 0));
    if (display) take_sprites(m, line);
    if (line == vblank_line)
        for (int n = 0; n < 2; ++n) trigger(m, n);
    b.nmi = static_cast<uint8_t>((line == a.next_dli && line <= vblank_line ? nmi_dli : 0) |
                                 (line == vblank_line ? nmi_vbi : 0));
    b.drawn_to = line >= 0 && line < vblank_line ? object_first_clock : frame_end_clock;
    for (int16_t &s : b.object_start) s = -1;
    b.splits[0] = {0, m.mem[CHBASE], m.mem[CHACTL]};
    b.split_count = 1;
    a.tickstilldraw = 99999;
}

// The line ends: it is drawn to its end and the next begins, the processor `carry` cycles into it:
// its own cycles when an instruction ran on past the line's end, or a halt's wall-clock cycles.
void next_line(Machine &m, int carry, bool halted) {
    Antic &a = m.antic;
    beam_render_to(m, frame_end_clock);
    const int64_t start = m.cpu.totalticks - (cycles_per_line - a.tickstoHSYNC) + cycles_per_line;
    start_line(m);
    const int pos = halted || !carry ? carry : beam_after(m.video.beam_cache, 0, carry);
    a.tickstoHSYNC = cycles_per_line - pos;
    m.cpu.totalticks = start + pos;
}

void move_to(Machine &m, int cycle) {
    Antic &a = m.antic;
    m.cpu.totalticks += cycle - (cycles_per_line - a.tickstoHSYNC);
    a.tickstoHSYNC = cycles_per_line - cycle;
}

// A CHBASE or CHACTL write reaches the glyph bytes ANTIC fetches after it.
void split_glyphs(Machine &m, unsigned reg, uint8_t value) {
    Beam &b = m.video.beam;
    const LineShape &s = b.shape;
    if (!character_mode(s.mode)) return;
    const int c = beam_access_cycle(m), step = fetch_step(s.mode), glyph = s.fetch_start + 1;
    const int from = c < glyph ? 0 : (c - glyph) / step + 1;
    if (from >= s.bytes) return;
    GlyphSplit split = b.splits[b.split_count - 1];
    if (split.from != from && b.split_count < max_glyph_splits) ++b.split_count;
    split.from = static_cast<uint8_t>(from);
    (reg == reg_CHBASE ? split.chbase : split.chactl) = value;
    b.splits[b.split_count - 1] = split;
}

} // namespace

void beam_events(Machine &m) {
    Antic &a = m.antic;
    Beam &b = m.video.beam;
    for (;;) {
        const int pos = cycles_per_line - a.tickstoHSYNC;
        if (b.halt_until >= 0) {
            const int until = b.halt_until;
            b.halt_until = -1;
            if (until >= cycles_per_line)
                next_line(m, until - cycles_per_line, true);
            else if (pos < until)
                move_to(m, until);
        } else if (pos >= cycles_per_line) {
            next_line(m, pos - cycles_per_line, false);
        } else if (b.nmi && pos >= nmi_taken_cycle) {
            const uint8_t due = b.nmi;
            b.nmi = 0;
            // Both on one line: the VBI's entry last, so its handler runs first.
            if (due & nmi_dli) antic_raise_dli(m);
            if (due & nmi_vbi) antic_raise_vbi(m);
        } else {
            break;
        }
    }
    set_event_left(m);
}

int beam_access_cycle(const Machine &m) {
    const int pos = cycles_per_line - m.antic.tickstoHSYNC;
    // The counts the table reaches: a processor's access comes at most 8 cycles into its instruction.
    const int cycles = m.cpu.clockticks6502 < 1 ? 1 : m.cpu.clockticks6502 > 16 ? 16 : m.cpu.clockticks6502;
    return beam_after(m.video.beam_cache, pos, cycles) - 1;
}

// VCOUNT counts on from colour clock 222, ahead of the line's start.
uint8_t beam_antic_read(Machine &m, uint16_t address) {
    if ((address & 0x0F) != reg_VCOUNT) return ANTICread(m, address);
    return vcount_of_line(m.antic.vcount + (beam_access_cycle(m) >= vcount_change_cycle));
}

// A WSYNC write halts the processor from its next cycle until this line's release point, or the next
// line's when it comes at or after it.
void beam_antic_write(Machine &m, uint16_t address, uint8_t value) {
    const unsigned reg = address & 0x0F;
    if (reg == reg_WSYNC) {
        const int c = beam_access_cycle(m);
        m.video.beam.halt_until = static_cast<int16_t>(
            c < wsync_release_cycle ? wsync_release_cycle : wsync_release_cycle + cycles_per_line);
        set_event_left(m);
        return;
    }
    if (reg == reg_CHBASE || reg == reg_CHACTL) split_glyphs(m, reg, value);
    ANTICwrite(m, address, value);
}

// Collisions read as far as the beam has drawn.
uint8_t beam_gtia_read(Machine &m, uint16_t address) {
    const unsigned reg = address & 0x1F;
    if (reg < reg_TRIG0)
        beam_render_to(m, 2 * beam_access_cycle(m));
    else if (reg < reg_TRIG0 + 4)
        return trigger(m, reg - reg_TRIG0);
    return GTIAread(m, address);
}

// The line is drawn up to where a picture register's new value shows; a write that changes nothing
// splits nothing.
void beam_gtia_write(Machine &m, uint16_t address, uint8_t value) {
    const unsigned reg = address & 0x1F;
    if (reg == reg_HITCLR || (reg <= reg_PRIOR && m.mem[GTIA + reg] != value))
        beam_render_to(m, 2 * beam_access_cycle(m) + gtia_delay);
    if (reg == reg_GRACTL && !(value & 0x04)) std::memset(m.gtia.trig, 1, sizeof m.gtia.trig);
    GTIAwrite(m, address, value);
}

void beam_loaded(Machine &m) {
    BeamCache &c = m.video.beam_cache;
    c = BeamCache{};
    keep_timing(c, 0, m.video.beam.dma);
    set_event_left(m);
}
