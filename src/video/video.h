// ANTIC and GTIA: scan-line timing, display list, interrupts, registers and the line renderers.
#pragma once
#include <cstdint>

struct Machine;

constexpr int cycles_per_line = 114, lines_per_frame = 262;
// The line whose start is the vertical blank, which counts the frames.
constexpr int vblank_line = 248;
// A WSYNC write halts the processor until this many cycles before the end of a line.
constexpr int wsync_release = 7;

// ANTIC timing and display-list state.
struct Antic {
    int vcount = -2; // -2 and -1 are the frame's last two lines, 260 and 261
    int tickstoHSYNC = cycles_per_line;
    int tickstilldraw = 9999999; // above 99: no draw pending on this line
    int tickstoVBI = 29829;      // shown by the monitor; nothing else reads it
    int next_dli = 300;          // 300: no DLI due this frame
    uint16_t dladdr = 0;
    uint16_t scanaddr = 0;
    int next_mode_line = 0;
    int current_mode = 0;
    int mode_y = 0;
    int bytes_per_line = 0;
    int hscroll = 0, vscroll = 0, sl = 0;
    int finished = 0;      // -1 from a JVB to the vertical blank
    uint8_t antic[2] = {}; // NMIEN, NMIST
    uint64_t frames = 0;   // vertical blanks since reset
};

extern const int modelines[16];

void updateANTIC(Machine &m);
void initANTIC(Machine &m);
uint16_t getaddr(const Machine &m, uint16_t address);
uint8_t ANTICread(Machine &m, uint16_t address);
// What VCOUNT reads on the current line: the line number halved, 0 to 130.
uint8_t vcount_register(const Antic &a);
// What VCOUNT reads on `line`, -2 to 260.
uint8_t vcount_of_line(int line);
void ANTICwrite(Machine &m, uint16_t address, uint8_t value);
// The display-list step: fetches the next instruction when a new mode line begins on row vcount.
void antic_dl_step(Machine &m);
// The console's: its DLI can fall on the line that fetched it, and a jump's line is the beam's.
void antic_dl_step_console(Machine &m);
// The console's line step: the line count, the keypad scan, the vertical blank's frame and the wrap;
// the NMIs come later in the line.
void antic_console_line_step(Machine &m);
// NMIST's bit for the display-list or the vertical-blank interrupt, and the NMI when NMIEN allows it.
void antic_raise_dli(Machine &m);
void antic_raise_vbi(Machine &m);

// GTIA.
struct Gtia {
    uint8_t M2PF[4] = {}, P2PF[4] = {}, M2PL[4] = {}, P2PL[4] = {};
    uint8_t trig[4] = {1, 1, 1, 1};
    int videomode = 15; // NTSC
};

uint8_t GTIAread(Machine &m, uint16_t address);
void GTIAwrite(Machine &m, uint16_t address, uint8_t value);
void clear_collision_regs(Machine &m);
void initGTIA(Machine &m);

// The frame the line renderers draw: one byte per pixel, the console's colour byte, row r for scan
// line r. Column 0 is the left edge of a normal playfield; a normal playfield is 320 columns wide.
constexpr int frame_width = 384, frame_height = 300;

// Colours of the 2-bit fields as columns, kept while COLBK and COLPF0-2 stay the same: the
// sixteen field pairs two columns a field (four columns) and four columns a field (eight).
struct FieldColumns {
    uint32_t narrow[16];
    uint64_t wide[16];
    uint64_t spread[4]; // eight columns of one field
    uint32_t colours;
    bool built;
};

// Collision bits by the colour a unit is drawn over: a playfield colour's bit in the low byte, a
// player colour's bit in the high byte, 0 for COLBK and every other colour.
struct HitTable {
    uint16_t bits[256];
    uint8_t colours[9]; // COLBK, COLPF0-3, COLPM0-3 the table was built for
    bool built;
};

// The console model's scan line as the chips live it. Line cycle c is colour clocks 2c and 2c + 1, on
// the scale of the horizontal position registers: a normal playfield spans colour clocks 48-207, frame
// column 0 is colour clock 48. ANTIC takes its DMA cycles at their places in the line and the
// processor runs in the others; GTIA draws as the beam goes, each register write showing from the
// colour clock it lands on.
constexpr int wsync_release_cycle = 104; // colour clock 208
constexpr int vcount_change_cycle = 111; // colour clock 222
constexpr int line_clocks = 2 * cycles_per_line;
// The frame shows colour clocks 48-239; objects show and collide from colour clock 32, the widest
// playfield's left edge, to the line's end.
constexpr int frame_first_clock = 48, frame_end_clock = frame_first_clock + frame_width / 2;
constexpr int object_first_clock = 32;

// A line's playfield as ANTIC settled it at the line's start; mode 0 is a line of background.
struct LineShape {
    uint8_t mode = 0;
    uint8_t bytes = 0;                        // screen bytes the line shows
    uint8_t row = 0;                          // ANTIC's row counter in the mode line
    uint8_t window_start = 0, window_end = 0; // colour clocks of the playfield's width
    uint8_t data_start = 0;                   // colour clock of the first byte's first pixel
    uint8_t fetch_start = 0;                  // cycle of the first byte's fetch
};

// From byte `from` of the line on, the glyphs come from this CHBASE and CHACTL: a write lands
// between two of ANTIC's glyph fetches.
struct GlyphSplit {
    uint8_t from = 0, chbase = 0, chactl = 0;
};
constexpr int max_glyph_splits = 8;
constexpr int object_count = 8; // players 0-3, then missiles 0-3

struct Beam {
    uint64_t dma[2] = {};    // bit c: ANTIC takes cycle c of this line
    int16_t halt_until = -1; // WSYNC: the processor waits for this line cycle (past 113: the next line's)
    uint8_t nmi = 0;         // this line's NMIs still to come: 1 the display list's, 2 the vertical blank's
    int16_t drawn_to = frame_end_clock; // colour clock the line is drawn up to
    LineShape shape;
    uint8_t data[48] = {}; // ANTIC's line buffer: a mode line's screen bytes or character names
    GlyphSplit splits[max_glyph_splits] = {};
    uint8_t split_count = 1;
    int16_t object_start[object_count] = {-1, -1, -1, -1, -1, -1, -1, -1}; // colour clock of each image
};

// Where the processor's cycles fall in a line of a given DMA pattern: place[k] is the line cycle of its
// k-th cycle, before[p - before_first] how many of the line's cycles before p are its. Past the line's
// end every cycle counts as the processor's, for the instruction that runs on into the next line. The
// tables reach over every line position a loaded state can hold and an instruction's cycles from there.
struct LineTiming {
    static constexpr int before_first = -32, before_last = 130;
    uint32_t key; // what the pattern was made from; 0 for one a loaded state brought
    uint64_t dma[2];
    uint16_t place[160];
    uint8_t before[before_last - before_first + 1];
};

// A line without DMA, which the processor starts on from reset.
constexpr LineTiming dma_free_line() {
    LineTiming t{};
    for (int k = 0; k < 160; ++k) t.place[k] = static_cast<uint16_t>(k);
    for (int p = 0; p <= LineTiming::before_last; ++p)
        t.before[p - LineTiming::before_first] = static_cast<uint8_t>(p);
    return t;
}

// Four columns of two 2-bit fields, for each pair of field values, in four colours.
struct FieldPairs {
    uint32_t colours;
    bool built;
    uint32_t pairs[16];
};

// Derived from the beam's state and rebuilt from it; nothing here is saved.
struct BeamCache {
    LineTiming line = dma_free_line();  // the current line's
    static constexpr int patterns = 32; // by a hash of their keys
    LineTiming timing[patterns] = {};
    int event_left = 0; // the processor leaves the fast path when tickstoHSYNC falls to this
    // The objects shown at a colour clock, by PRIOR's bits 0-5: index the players present (bits 0-3)
    // and the playfield colours (bits 4-7); the value names COLPM0-3 (bits 0-3) and COLPF0-3 (4-7).
    uint8_t shown[64][256] = {};
    uint64_t shown_built = 0;
    FieldPairs field_pairs[4] = {};
};

// Where `cycles` (1 to 30) of the processor's, from line cycle `pos`, leave it.
inline int beam_after(const BeamCache &c, int pos, int cycles) {
    return c.line.place[c.line.before[pos - LineTiming::before_first] + cycles - 1] + 1;
}

struct Video {
    uint8_t gfxdest[frame_height][frame_width] = {};
    uint8_t pfcol[5] = {}; // the playfield colour latch: COLBK, COLPF0-COLPF3 of the line
    uint8_t pcol[4] = {};  // player colours of the line
    Beam beam;             // the console model's line
    // Derived from the colour registers, rebuilt when they change; no state of the machine.
    FieldColumns field_columns = {};
    HitTable hit = {};
    BeamCache beam_cache;
};

// The console model's line. The processor's run loop charges each instruction's cycles with
// beam_after and calls beam_events once tickstoHSYNC has fallen to beam_cache.event_left: the halts,
// NMIs and line ends come there.
void beam_events(Machine &m);
// The line cycle of the processor's bus access under way.
int beam_access_cycle(const Machine &m);
// The chips' registers as the processor reaches them at the cycle of its access.
uint8_t beam_antic_read(Machine &m, uint16_t address);
void beam_antic_write(Machine &m, uint16_t address, uint8_t value);
uint8_t beam_gtia_read(Machine &m, uint16_t address);
void beam_gtia_write(Machine &m, uint16_t address, uint8_t value);
// Draws the current line up to `clock`, collisions included.
void beam_render_to(Machine &m, int clock);
// The derived tables again, after the beam's state was loaded.
void beam_loaded(Machine &m);

// Screen bytes a mode line of `mode` fetches at playfield width `width` (DMACTL's two low bits), and
// the width it fetches at when horizontally scrolled.
int mode_line_bytes(int mode, int width);
int scrolled_width(int width);

// Line renderers, drawing row vcount of gfxdest.
int pf_line_render(Machine &m);
void pm_line_render(Machine &m, int line);
// Columns 0-319 of row vcount in the latched background colour.
void pf_fill_background(Machine &m);

// The console's colours by colour byte, as blue, green, red, 0.
extern const uint8_t colourtable[256][4];
// A colour's component (0 red, 1 green, 2 blue) as the hosts' 6-bit palette holds it.
uint8_t palette6(uint8_t colour, int component);
// The colour as 0xRRGGBB, as every host shows it and every picture file holds it.
uint32_t colour_rgb(uint8_t colour);
