// ANTIC and GTIA: scan-line timing, display list, interrupts, registers and the line renderers.
#pragma once
#include <cstdint>
#include <cstring>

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
void ANTICwrite(Machine &m, uint16_t address, uint8_t value);
// The display-list step: fetches the next instruction when a new mode line begins on row vcount.
void antic_dl_step(Machine &m);
// The cycles ANTIC takes from line vcount in the console model, from DMACTL and the display-list
// state as they stand at the line's start: refresh, display-list bytes, playfield bytes and
// player/missile data.
int antic_dma_cycles(const Machine &m);
// The console model's line start, after the line step: the processor loses the line's DMA cycles.
void antic_take_line_cycles(Machine &m);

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
// line r. Only the renderers write it; hosts read it. Column 0 is the left edge of a normal playfield; a
// normal playfield is 320 columns wide.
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

// What the playfield renderer drew a row from, in the standard model's runs, so that a row whose
// inputs have not changed since is left as it was drawn: the same inputs draw the same columns and
// leave the others alone. Whatever else writes the row (sprites, a fill) forgets it.
struct RowSource {
    struct Key {
        uint32_t glyphs; // the character set's version (GlyphSet), 0 for modes without characters
        int16_t x;       // the first column
        uint8_t mode, bytes, glyph_row, prior;
        uint8_t colours[5];
        uint8_t pad;
        // Byte for byte: sixteen bytes without a gap are two words.
        bool operator==(const Key &o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
    } key;
    static_assert(sizeof(Key) == 16);
    bool valid;
    uint8_t screen[48];
};

// A character set as the row sources saw it. Its bytes are compared once in each run and again
// when the processor has written one of its pages since; a new version stands for new bytes.
struct GlyphSet {
    uint16_t base;
    uint32_t version; // 0: no set
    uint32_t epoch;   // the run in which the bytes were last compared
    uint32_t writes[4];
    uint8_t bytes[1024];
};

struct Video {
    uint8_t gfxdest[frame_height][frame_width] = {};
    uint8_t pfcol[5] = {}; // the playfield colour latch: COLBK, COLPF0-COLPF3 of the line
    uint8_t pcol[4] = {};  // player colours of the line
    // Derived from the colour registers and memory, rebuilt when they change; no state of the
    // machine.
    FieldColumns field_columns = {};
    HitTable hit = {};
    RowSource rows[frame_height] = {};
    GlyphSet glyph_sets[4] = {};
    uint32_t epoch = 0, versions = 0;
    uint8_t next_set = 0;
    bool tracked = false; // inside a standard run, which counts the processor's writes
};

// The renderers' derived state forgotten, for a frame and memory that came from elsewhere.
void forget_rows(Video &v);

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
