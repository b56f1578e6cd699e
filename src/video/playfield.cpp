#include "machine/machine.h"
#include "video/columns.h"
#include "video/video.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint16_t DMACTL = 0xD400, HSCROL = 0xD404, CHBASE = 0xD409;
constexpr uint16_t COLPF0 = 0xC016, COLPF1 = 0xC017, COLPF2 = 0xC018, COLPF3 = 0xC019, COLBK = 0xC01A,
                   PRIOR = 0xC01B;
constexpr int playfield_columns = 320;
constexpr int widest_data = 48;
// The vertical blank begins on the next line: a fetch there would be a JVB that blanks the next frame.
constexpr int last_fetch_line = 247;

const int modebytes[12] = {0, 8, 10, 12, 0, 16, 20, 24, 0, 32, 40, 48};
const int pfw_start[4] = {0, 32, 0, -32};
const int hscroll_data_adjust[4] = {0, 2, 3, 3};

enum class Draw : uint8_t {
    nothing,
    solid,       // a line of colour 15, no data
    text,        // 1-bit glyphs in COLPF1, bit 7 of the code inverts
    text_fields, // glyphs of four 2-bit fields
    text_colour, // 1-bit glyphs, colour from bits 7-6 of the code
    fields,      // four 2-bit fields per byte
    bits,        // one colour per set bit
    mode15,      // by PRIOR bits 7-6
};

struct Mode {
    int8_t bytes; // first of the four modebytes counts, or -1 when no screen data is read
    bool fill;    // columns 0-319 take COLBK first
    Draw draw;
    uint8_t columns; // per bit, or per 2-bit field
    uint8_t colour;  // pfcol index of a set bit in the 1-bit bitmap modes
    bool tall;       // sixteen-line characters: each glyph row shows twice
    uint8_t span;    // columns per screen byte
};

const Mode mode_table[16] = {
    /*  0 */ {-1, true, Draw::nothing, 0, 0, false, 0},
    /*  1 */ {-1, false, Draw::nothing, 0, 0, false, 0},
    /*  2 */ {8, true, Draw::text, 1, 2, false, 8},
    /*  3 */ {8, false, Draw::solid, 0, 0, false, 0},
    /*  4 */ {8, false, Draw::text_fields, 2, 0, false, 8},
    /*  5 */ {8, false, Draw::text_fields, 2, 0, true, 8},
    /*  6 */ {4, true, Draw::text_colour, 2, 0, false, 16},
    /*  7 */ {4, true, Draw::text_colour, 2, 0, true, 16},
    /*  8 */ {0, false, Draw::fields, 8, 0, false, 32},
    /*  9 */ {0, true, Draw::bits, 4, 2, false, 32},
    /* 10 */ {4, false, Draw::fields, 4, 0, false, 16},
    /* 11 */ {4, true, Draw::bits, 2, 1, false, 16},
    /* 12 */ {4, true, Draw::bits, 2, 1, false, 16},
    /* 13 */ {8, false, Draw::fields, 2, 0, false, 8},
    /* 14 */ {8, false, Draw::fields, 2, 0, false, 8},
    /* 15 */ {8, false, Draw::mode15, 1, 2, false, 8},
};

// Each set bit is C columns of the foreground, clear bits the background.
template <int C> void expand_bits(uint8_t *out, const uint8_t *data, int n, uint8_t fg, uint8_t bg) {
    const uint64_t back = spread8(bg), diff = back ^ spread8(fg);
    for (int i = 0; i < n; ++i) {
        const unsigned b = data[i];
        for (int k = C - 1; k >= 0; --k) {
            put8(out, back ^ (diff & column_masks<C>[(b >> (k * 8 / C)) & ((1 << (8 / C)) - 1)]));
            out += 8;
        }
    }
}

const FieldColumns &fields_for(FieldColumns &f, const uint8_t *latch) {
    uint32_t colours;
    std::memcpy(&colours, latch, 4);
    if (f.built && colours == f.colours) return f;
    for (int v = 0; v < 16; ++v) {
        const uint8_t a = latch[v >> 2], b = latch[v & 3];
        const uint8_t narrow[4] = {a, a, b, b}, wide[8] = {a, a, a, a, b, b, b, b};
        std::memcpy(&f.narrow[v], narrow, 4);
        std::memcpy(&f.wide[v], wide, 8);
    }
    for (int v = 0; v < 4; ++v) f.spread[v] = spread8(latch[v]);
    f.colours = colours;
    f.built = true;
    return f;
}

// Four 2-bit fields per byte, each C columns in the colour latch entry the field names.
template <int C>
void expand_fields(uint8_t *out, const uint8_t *data, int n, const uint8_t *latch, FieldColumns &cache) {
    const FieldColumns &f = fields_for(cache, latch);
    for (int i = 0; i < n; ++i) {
        const unsigned b = data[i];
        if constexpr (C == 2) {
            put4(out, f.narrow[b >> 4]);
            put4(out + 4, f.narrow[b & 15]);
            out += 8;
        } else if constexpr (C == 4) {
            put8(out, f.wide[b >> 4]);
            put8(out + 8, f.wide[b & 15]);
            out += 16;
        } else {
            put8(out, f.spread[b >> 6]);
            put8(out + 8, f.spread[(b >> 4) & 3]);
            put8(out + 16, f.spread[(b >> 2) & 3]);
            put8(out + 24, f.spread[b & 3]);
            out += 32;
        }
    }
}

// Each nibble ORed into COLBK without its bit 0, four columns each.
void expand_luminance(uint8_t *out, const uint8_t *data, int n, uint8_t colbk) {
    const uint8_t back = colbk & 0xFE;
    for (int i = 0; i < n; ++i, out += 8) {
        put4(out, static_cast<uint32_t>(spread8(back | data[i] >> 4)));
        put4(out + 4, static_cast<uint32_t>(spread8(back | (data[i] & 15))));
    }
}

// A line of characters: each screen byte's glyph row, from glyphs[code * 8]. Mode 2 inverts the
// glyph when bit 7 is set, modes 6 and 7 take the colour from bits 7-6.
template <Draw D>
void expand_text(uint8_t *out, const uint8_t *screen, int n, const uint8_t *glyphs, const uint8_t *latch,
                 FieldColumns &cache) {
    const uint64_t back = spread8(latch[0]), mono = back ^ spread8(latch[2]);
    const FieldColumns *f = D == Draw::text_fields ? &fields_for(cache, latch) : nullptr;
    for (int i = 0; i < n; ++i) {
        const unsigned b = screen[i];
        if constexpr (D == Draw::text) {
            const unsigned g = glyphs[(b & 0x7F) * 8] ^ (b & 0x80 ? 0xFF : 0x00);
            put8(out, back ^ (mono & column_masks<1>[g]));
            out += 8;
        } else if constexpr (D == Draw::text_fields) {
            const unsigned g = glyphs[(b & 0x7F) * 8];
            put4(out, f->narrow[g >> 4]);
            put4(out + 4, f->narrow[g & 15]);
            out += 8;
        } else {
            const unsigned g = glyphs[(b & 0x3F) * 8];
            const uint64_t diff = back ^ spread8(latch[1 + (b >> 6)]);
            put8(out, back ^ (diff & column_masks<2>[g >> 4]));
            put8(out + 8, back ^ (diff & column_masks<2>[g & 15]));
            out += 16;
        }
    }
}

void fill_row(uint8_t *row, uint8_t colour) { std::memset(row, colour, playfield_columns); }

// The line's screen bytes, in place unless they run on past $FFFF.
const uint8_t *screen_bytes(const Memory &mem, uint16_t base, int n, uint8_t *copy) {
    if (base + n <= 0x10000) return mem.memory5200 + base;
    for (int i = 0; i < n; ++i) copy[i] = mem[base + i];
    return copy;
}

// Glyph row `row` of the 128 characters at glyphs[code * 8], in place unless some run on past $FFFF.
const uint8_t *glyph_rows(const Memory &mem, unsigned row, uint8_t *copy) {
    const unsigned first = (((mem[CHBASE] & 0xFE) << 8) + row) & 0xFFFF;
    if (first + 127 * 8 < 0x10000) return mem.memory5200 + first;
    for (unsigned code = 0; code < 128; ++code) copy[code * 8] = mem[first + code * 8];
    return copy;
}

int line_bytes(int mode, int width) {
    const Mode &m = mode_table[mode];
    return m.bytes < 0 ? 0 : modebytes[m.bytes + width];
}

int fetch_width(int width) { return hscroll_data_adjust[width]; }

void render_mode(Machine &machine, uint8_t *row, int x, int w) {
    Antic &a = machine.antic;
    Video &v = machine.video;
    const Mode &m = mode_table[a.current_mode];
    const int n = line_bytes(a.current_mode, w);
    a.bytes_per_line = n;

    bool fill = m.fill;
    if (m.draw == Draw::nothing) {
        if (fill) fill_row(row, v.pfcol[0]);
        return;
    }
    if (m.draw == Draw::solid) {
        fill_row(row, 15);
        return;
    }
    const uint8_t prior = machine.mem[PRIOR] & 0xC0;
    if (m.draw == Draw::mode15) {
        if (prior & 0x80) return;
        fill = prior == 0x00;
    }

    // The line's screen bytes and, for characters, the glyph row they show.
    uint8_t latch[5], screen_copy[widest_data], glyph_copy[128 * 8];
    std::memcpy(latch, v.pfcol, 5);
    const uint8_t *data = screen_bytes(machine.mem, a.scanaddr, n, screen_copy);
    const bool text = m.draw == Draw::text || m.draw == Draw::text_fields || m.draw == Draw::text_colour;
    const uint8_t *glyphs =
        text ? glyph_rows(machine.mem, m.tall ? a.mode_y / 2 + a.sl / 2 : a.sl + a.mode_y, glyph_copy)
             : nullptr;
    FieldColumns &cache = v.field_columns;

    // Fill first, unless the data covers columns 0-319 anyway. A span that reaches past an edge
    // of the row is built in a local line and copied into the row clipped, so no pixel can land
    // outside it: the playfield starts at most 64 columns left of column 0 and is at most 384
    // columns wide.
    const int columns = n * m.span;
    if (fill && (x > 0 || x + columns < playfield_columns)) fill_row(row, latch[0]);
    constexpr int left_margin = 64;
    uint8_t line[left_margin + 448];
    const bool inside = x >= 0 && x + columns <= frame_width;
    uint8_t *span = inside ? row + x : line + left_margin + x;
    switch (m.draw) {
    case Draw::text: expand_text<Draw::text>(span, data, n, glyphs, latch, cache); break;
    case Draw::text_colour: expand_text<Draw::text_colour>(span, data, n, glyphs, latch, cache); break;
    case Draw::text_fields: expand_text<Draw::text_fields>(span, data, n, glyphs, latch, cache); break;
    case Draw::fields:
        if (m.columns == 2)
            expand_fields<2>(span, data, n, latch, cache);
        else if (m.columns == 4)
            expand_fields<4>(span, data, n, latch, cache);
        else
            expand_fields<8>(span, data, n, latch, cache);
        break;
    case Draw::bits:
        if (m.columns == 2)
            expand_bits<2>(span, data, n, latch[m.colour], latch[0]);
        else
            expand_bits<4>(span, data, n, latch[m.colour], latch[0]);
        break;
    case Draw::mode15:
        if (prior == 0x40)
            expand_luminance(span, data, n, latch[0]);
        else
            expand_bits<1>(span, data, n, latch[m.colour], latch[0]);
        break;
    default: break;
    }

    if (inside) return;
    const int from = std::max(x, 0), to = std::min(x + columns, frame_width);
    if (to > from) std::memcpy(row + from, line + left_margin + from, to - from);
}

} // namespace

int mode_line_bytes(int mode, int width) { return line_bytes(mode, width); }

int scrolled_width(int width) { return fetch_width(width); }

void pf_fill_background(Machine &m) {
    const int line = m.antic.vcount;
    if (line < 0 || line >= frame_height) return;
    fill_row(m.video.gfxdest[line], m.video.pfcol[0]);
}

int pf_line_render(Machine &m) {
    Antic &a = m.antic;
    Video &v = m.video;
    const uint8_t dmactl = m.mem[DMACTL];
    if (!(dmactl & 0x20)) return 0;
    // After a JVB the rest of the frame is background in the colour latched last.
    if (a.finished == -1 && a.vcount <= 248) {
        pf_fill_background(m);
        return 0;
    }
    if (a.vcount < 0 || a.vcount >= frame_height) return 0;

    uint8_t *row = v.gfxdest[a.vcount];
    v.pfcol[0] = m.mem[COLBK];
    v.pfcol[1] = m.mem[COLPF0];
    v.pfcol[2] = m.mem[COLPF1];
    v.pfcol[3] = m.mem[COLPF2];
    v.pfcol[4] = m.mem[COLPF3];

    int w = dmactl & 3;
    int x = pfw_start[w];
    if (a.vcount == a.next_mode_line && a.vcount <= last_fetch_line) antic_dl_step(m);
    if (a.hscroll) {
        x += 2 * (m.mem[HSCROL] & 0x0F) - 32;
        w = fetch_width(w);
    }
    render_mode(m, row, x, w);
    // A mode line that is never ended counts on for good; wrap rather than overflow after 38 hours.
    a.mode_y = static_cast<int>(static_cast<unsigned>(a.mode_y) + 1u);
    return 0;
}
