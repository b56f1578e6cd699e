// The console model's picture: GTIA decides each colour clock from the playfield ANTIC gives it there
// and the players and missiles present, by PRIOR, and records their collisions. A line is drawn in
// spans between the register writes that change it; objects are looked at only where they are.
#include "machine/machine.h"
#include "video/columns.h"
#include "video/video.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint16_t GTIA = 0xC000;
enum : unsigned {
    HPOSP0 = 0x00,
    HPOSM0 = 0x04,
    SIZEP0 = 0x08,
    SIZEM = 0x0C,
    GRAFP0 = 0x0D,
    GRAFM = 0x11,
    COLPM0 = 0x12,
    COLPF0 = 0x16,
    COLPF1 = 0x17,
    COLPF2 = 0x18,
    COLBK = 0x1A,
    PRIOR = 0x1B,
};

// What ANTIC gives GTIA at a frame column, as an index into a table of colours: background, PF0-PF3,
// a lit or an unlit pixel of a hi-res mode (in PF2's place), or a GTIA mode's value 0-15.
enum : uint8_t { code_bk = 0, code_pf0 = 1, code_lit = 5, code_unlit = 6, code_gtia = 8, code_count = 24 };

enum class Draw : uint8_t { none, hires_text, field_text, colour_text, fields, bits, hires_map };

struct ModeDraw {
    Draw draw;
    uint8_t clocks;  // colour clocks per screen byte
    uint8_t columns; // frame columns per bit, or per 2-bit field
};
const ModeDraw mode_draws[16] = {
    {Draw::none, 0, 0},       {Draw::none, 0, 0},       {Draw::hires_text, 4, 1},  {Draw::hires_text, 4, 1},
    {Draw::field_text, 4, 2}, {Draw::field_text, 4, 2}, {Draw::colour_text, 8, 2}, {Draw::colour_text, 8, 2},
    {Draw::fields, 16, 8},    {Draw::bits, 16, 4},      {Draw::fields, 8, 4},      {Draw::bits, 8, 2},
    {Draw::bits, 8, 2},       {Draw::fields, 4, 2},     {Draw::fields, 4, 2},      {Draw::hires_map, 4, 1},
};

constexpr std::array<uint8_t, code_count> identity = [] {
    std::array<uint8_t, code_count> t{};
    for (int i = 0; i < code_count; ++i) t[i] = static_cast<uint8_t>(i);
    return t;
}();

void fill(uint8_t *columns, int from, int to, uint8_t value) {
    if (to > from) std::memset(columns + 2 * from, value, 2 * (to - from));
}

// A byte's set bits in one colour and its clear bits in another, C columns each.
template <int C> struct Bits {
    uint64_t back, diff;
    Bits(uint8_t clear, uint8_t set) : back(spread8(clear)), diff(spread8(clear) ^ spread8(set)) {}
    void put(uint8_t *out, unsigned byte) const {
        constexpr int per = 8 / C;
        for (int k = 0; k < C; ++k)
            put8(out + 8 * k,
                 back ^ (diff & column_masks<C>[(byte >> (8 - per * (k + 1))) & ((1 << per) - 1)]));
    }
};

// Four 2-bit fields, two columns each, by a table of field pairs; the tables of the last few colour
// sets are kept.
struct NarrowFields {
    const uint32_t *pairs;
    NarrowFields(BeamCache &c, const uint8_t *colour) {
        uint32_t key;
        std::memcpy(&key, colour, 4);
        FieldPairs &f = c.field_pairs[(key * 0x9E3779B1u) >> 30];
        if (!f.built || f.colours != key) {
            for (int v = 0; v < 16; ++v) {
                const uint8_t a = colour[v >> 2], b = colour[v & 3];
                const uint8_t columns[4] = {a, a, b, b};
                std::memcpy(&f.pairs[v], columns, 4);
            }
            f.colours = key;
            f.built = true;
        }
        pairs = f.pairs;
    }
    void put(uint8_t *out, unsigned byte) const {
        put4(out, pairs[byte >> 4]);
        put4(out + 4, pairs[byte & 15]);
    }
};

// Four 2-bit fields of C columns each.
template <int C> void put_fields(uint8_t *out, unsigned byte, const uint8_t *colour) {
    for (int k = 3; k >= 0; --k, out += C) std::memset(out, colour[(byte >> (2 * k)) & 3], C);
}

// A GTIA mode: each nibble of hi-res data one pixel of two colour clocks.
struct Nibbles {
    uint32_t pixel[16];
    explicit Nibbles(const uint8_t *lut) {
        for (int v = 0; v < 16; ++v) pixel[v] = lut[code_gtia + v] * 0x01010101u;
    }
    void put(uint8_t *out, unsigned byte) const {
        put4(out, pixel[byte >> 4]);
        put4(out + 4, pixel[byte & 15]);
    }
};

// The glyph rows the line shows with one CHBASE and CHACTL: rows[code * 8] is a character's byte.
// Mode 3's characters $60-$7F show their rows 0-1 on the row's last two lines, below rows 2-7; the
// others show rows 0-7 over two blank lines.
struct Glyphs {
    unsigned mask;
    const uint8_t *rows, *low_rows; // mode 3's for the characters $00-$5F and $60-$7F; null: blank
    uint8_t keep, invert;           // for modes 2 and 3: what CHACTL does to characters with bit 7 set
    uint8_t copy[2][128 * 8];       // the rows when they run on past $FFFF

    Glyphs(const Memory &mem, const LineShape &s, const GlyphSplit &split) {
        const bool wide_set = s.mode <= 5; // 128 characters at a 1 KB boundary, else 64 at 512 bytes
        const unsigned base = (split.chbase & (wide_set ? 0xFC : 0xFE)) << 8;
        mask = wide_set ? 0x7F : 0x3F;
        const int r = s.row;
        int row = s.mode == 5 || s.mode == 7 ? r >> 1 : r, low = row;
        if (s.mode == 3) {
            row = r < 8 ? r : -1;
            low = r < 2 || r >= 10 ? -1 : r < 8 ? r : r - 8;
        }
        const int flip = split.chactl & 0x04 ? 7 : 0;
        rows = at(mem, base, row < 0 ? -1 : row ^ flip, copy[0]);
        low_rows = at(mem, base, low < 0 ? -1 : low ^ flip, copy[1]);
        keep = split.chactl & 0x01 ? 0x00 : 0xFF;
        invert = split.chactl & 0x02 ? 0xFF : 0x00;
    }
    const uint8_t *at(const Memory &mem, unsigned base, int row, uint8_t *wrapped) const {
        if (row < 0) return nullptr;
        const unsigned first = base + row;
        if (first + mask * 8 < 0x10000) return mem.memory5200 + first;
        for (unsigned code = 0; code <= mask; ++code)
            wrapped[code * 8] = mem[static_cast<uint16_t>(first + code * 8)];
        return wrapped;
    }
    uint8_t operator()(uint8_t name) const { return rows[(name & mask) * 8]; }
    // Modes 2 and 3.
    template <bool Descenders> uint8_t hires(uint8_t name) const {
        const unsigned code = name & mask;
        uint8_t g;
        if constexpr (Descenders) {
            const uint8_t *r = code >= 0x60 ? low_rows : rows;
            g = r ? r[code * 8] : 0;
        } else {
            g = rows[code * 8];
        }
        return name & 0x80 ? static_cast<uint8_t>((g & keep) ^ invert) : g;
    }
};

template <bool Descenders>
void hires_text(const Glyphs &glyph, const uint8_t *data, int first, int last, const uint8_t *lut, bool gtia,
                uint8_t *out) {
    if (gtia) {
        const Nibbles n(lut);
        for (int i = first; i < last; ++i, out += 8) n.put(out, glyph.hires<Descenders>(data[i]));
    } else {
        const Bits<1> bits(lut[code_unlit], lut[code_lit]);
        for (int i = first; i < last; ++i, out += 8) bits.put(out, glyph.hires<Descenders>(data[i]));
    }
}

// Bytes i0 to i1 of the line's data, the first at out.
void expand(Machine &m, const ModeDraw &d, int i0, int i1, const uint8_t *lut, bool gtia, uint8_t *out) {
    const Beam &b = m.video.beam;
    BeamCache &cache = m.video.beam_cache;
    const LineShape &s = b.shape;
    const uint8_t *data = b.data;
    const int step = 2 * d.clocks;
    switch (d.draw) {
    case Draw::hires_map:
        if (gtia) {
            const Nibbles n(lut);
            for (int i = i0; i < i1; ++i, out += step) n.put(out, data[i]);
        } else {
            const Bits<1> bits(lut[code_unlit], lut[code_lit]);
            for (int i = i0; i < i1; ++i, out += step) bits.put(out, data[i]);
        }
        return;
    case Draw::bits:
        if (d.columns == 2) {
            const Bits<2> bits(lut[code_bk], lut[code_pf0]);
            for (int i = i0; i < i1; ++i, out += step) bits.put(out, data[i]);
        } else {
            const Bits<4> bits(lut[code_bk], lut[code_pf0]);
            for (int i = i0; i < i1; ++i, out += step) bits.put(out, data[i]);
        }
        return;
    case Draw::fields:
        if (d.columns == 2) {
            const NarrowFields f(cache, lut);
            for (int i = i0; i < i1; ++i, out += step) f.put(out, data[i]);
        } else if (d.columns == 4) {
            for (int i = i0; i < i1; ++i, out += step) put_fields<4>(out, data[i], lut);
        } else {
            for (int i = i0; i < i1; ++i, out += step) put_fields<8>(out, data[i], lut);
        }
        return;
    default: break;
    }
    // Characters, with the CHBASE and CHACTL of each run of glyph fetches.
    for (int k = 0; k < b.split_count; ++k) {
        const int first = std::max<int>(i0, b.splits[k].from);
        const int last = std::min<int>(i1, k + 1 < b.split_count ? b.splits[k + 1].from : s.bytes);
        if (first >= last) continue;
        const Glyphs glyph(m.mem, s, b.splits[k]);
        uint8_t *at = out + (first - i0) * step;
        if (d.draw == Draw::hires_text) {
            if (s.mode == 3)
                hires_text<true>(glyph, data, first, last, lut, gtia, at);
            else
                hires_text<false>(glyph, data, first, last, lut, gtia, at);
        } else if (d.draw == Draw::field_text) {
            // Bit 7 of the name gives field value 3 PF3's colour instead of PF2's.
            const uint8_t pf3[4] = {lut[0], lut[1], lut[2], lut[4]};
            const NarrowFields plain(cache, lut), high(cache, pf3);
            for (int i = first; i < last; ++i, at += step)
                (data[i] & 0x80 ? high : plain).put(at, glyph(data[i]));
        } else {
            // Bits 7-6 of the name choose PF0-PF3.
            const Bits<2> colours[4] = {
                {lut[0], lut[1]}, {lut[0], lut[2]}, {lut[0], lut[3]}, {lut[0], lut[4]}};
            for (int i = first; i < last; ++i, at += step) colours[data[i] >> 6].put(at, glyph(data[i]));
        }
    }
}

// Colour clocks from to to of the line's playfield, through `lut`, into columns (two a colour clock,
// column 0 colour clock 0). Outside the playfield's width is background; inside, a hi-res mode's is PF2.
void draw_playfield(Machine &m, int from, int to, const uint8_t *lut, uint8_t *columns) {
    const LineShape &s = m.video.beam.shape;
    const ModeDraw &d = mode_draws[s.mode];
    if (d.draw == Draw::none) return fill(columns, from, to, lut[code_bk]);
    const bool hires = d.draw == Draw::hires_text || d.draw == Draw::hires_map;
    const bool gtia = hires && (m.mem[GTIA + PRIOR] & 0xC0);
    const int lo = std::max<int>(from, s.window_start), hi = std::min<int>(to, s.window_end);
    if (lo < hi) {
        const int x0 = s.data_start, end = x0 + s.bytes * d.clocks;
        if (lo < x0 || hi > end) fill(columns, lo, hi, hires && !gtia ? lut[code_unlit] : lut[code_bk]);
        const int i0 = lo > x0 ? (lo - x0) / d.clocks : 0;
        // No more bytes than fit the line, whatever a loaded state says.
        const int fit = (256 - x0) / d.clocks;
        const int i1 = hi > x0 ? std::min({int(s.bytes), fit, (hi - x0 + d.clocks - 1) / d.clocks}) : 0;
        if (i0 < i1) expand(m, d, i0, i1, lut, gtia, columns + 2 * (x0 + i0 * d.clocks));
    }
    // After the bytes, which may reach past the playfield's edges.
    fill(columns, from, std::min<int>(to, s.window_start), lut[code_bk]);
    fill(columns, std::max<int>(from, s.window_end), to, lut[code_bk]);
}

// The colours of the codes by the registers as they stand, a GTIA mode's only while it is on. Mode 9 ORs its
// values into COLBK's luminance and mode 11 into its hue; mode 10's values 9-11 show COLBK and 12-15 PF0-PF3
// again.
void colour_table(const uint8_t *g, uint8_t *lut) {
    lut[code_bk] = g[COLBK];
    for (int n = 0; n < 4; ++n) lut[code_pf0 + n] = g[COLPF0 + n];
    lut[code_lit] = static_cast<uint8_t>((g[COLPF2] & 0xF0) | (g[COLPF1] & 0x0F));
    lut[code_unlit] = g[COLPF2];
    lut[7] = 0;
    static constexpr uint8_t nine_colours[16] = {
        COLPM0, COLPM0 + 1, COLPM0 + 2, COLPM0 + 3, COLPF0, COLPF0 + 1, COLPF0 + 2, COLPF0 + 3,
        COLBK,  COLBK,      COLBK,      COLBK,      COLPF0, COLPF0 + 1, COLPF0 + 2, COLPF0 + 3};
    const unsigned mode = g[PRIOR] & 0xC0;
    if (!mode) return;
    for (int v = 0; v < 16; ++v)
        lut[code_gtia + v] = mode == 0x80   ? g[nine_colours[v]]
                             : mode == 0x40 ? static_cast<uint8_t>(g[COLBK] | v)
                                            : static_cast<uint8_t>(g[COLBK] | v << 4);
}

// Which objects show, by the rule that gives the hardware manual's four orders, black where the
// orders of several set bits conflict, and with no bit set the OR of a player and the playfield
// colours it meets. Index: players present in bits 0-3, playfield colours in bits 4-7.
const uint8_t *shown_table(BeamCache &c, uint8_t prior) {
    const unsigned key = prior & 0x3F;
    uint8_t *table = c.shown[key];
    if (c.shown_built >> key & 1) return table;
    const bool pri0 = prior & 1, pri1 = prior & 2, pri2 = prior & 4, pri3 = prior & 8, multi = prior & 0x20;
    for (unsigned i = 0; i < 256; ++i) {
        const bool p0 = i & 1, p1 = i & 2, p2 = i & 4, p3 = i & 8;
        const bool f0 = i & 16, f1 = i & 32, f2 = i & 64, f3 = i & 128;
        const bool p01 = p0 || p1, p23 = p2 || p3, f01 = f0 || f1, f23 = f2 || f3;
        const bool front01 = !(f01 && (pri2 || pri3)) && !(f23 && pri2);
        const bool front23 = !p01 && !(f23 && (pri1 || pri2)) && !(f01 && !pri0);
        const bool s0 = p0 && front01, s1 = p1 && front01 && (!p0 || multi);
        const bool s2 = p2 && front23, s3 = p3 && front23 && (!p2 || multi);
        const bool s7 = f3 && !(p23 && (pri0 || pri3)) && !(p01 && !pri2);
        const bool low = !(p23 && pri0) && !(p01 && (pri0 || pri1)) && !s7;
        const bool s4 = f0 && low, s5 = f1 && low;
        const bool s6 = f2 && !(p23 && (pri0 || pri3)) && !(p01 && !pri2) && !s7;
        table[i] =
            static_cast<uint8_t>(s0 | s1 << 1 | s2 << 2 | s3 << 3 | s4 << 4 | s5 << 5 | s6 << 6 | s7 << 7);
    }
    c.shown_built |= 1ull << key;
    return table;
}

// Playfield colours present at a code, for priority, and the ones a collision records: a hi-res mode's
// lit pixel collides as PF2, its unlit one not at all; GTIA modes 9 and 11 have no playfield colours,
// mode 10's values 4-7 and 12-15 are PF0-PF3.
struct CodeKinds {
    uint8_t present[code_count], hits[code_count];
};
constexpr CodeKinds code_kinds(bool nine_colours) {
    CodeKinds k{};
    for (int n = 0; n < 4; ++n) k.present[code_pf0 + n] = k.hits[code_pf0 + n] = static_cast<uint8_t>(1 << n);
    k.present[code_lit] = k.present[code_unlit] = k.hits[code_lit] = 4;
    if (nine_colours)
        for (int v = 4; v < 16; ++v)
            if (v & 4) k.present[code_gtia + v] = k.hits[code_gtia + v] = static_cast<uint8_t>(1 << (v & 3));
    return k;
}
constexpr CodeKinds plain_kinds = code_kinds(false), nine_colour_kinds = code_kinds(true);

// One player's or missile's image on part of the line.
struct Piece {
    uint8_t bit, graf, unit;
    int16_t start, from, to;
};

// The images on colour clocks from to to. An object starts an image where the beam meets its position;
// one that starts again before the last has ended begins anew.
int find_pieces(Machine &m, int from, int to, Piece *pieces) {
    static constexpr uint8_t units[4] = {1, 2, 1, 4};
    const uint8_t *g = m.mem.memory5200 + GTIA;
    Beam &b = m.video.beam;
    // Where an image begins matters to a later part of the line only.
    if (to == line_clocks && !(g[GRAFP0] | g[GRAFP0 + 1] | g[GRAFP0 + 2] | g[GRAFP0 + 3] | g[GRAFM]))
        return 0;
    int count = 0;
    for (int n = 0; n < object_count; ++n) {
        const bool missile = n >= 4;
        const int k = n & 3;
        const int h = g[missile ? HPOSM0 + k : HPOSP0 + k];
        const uint8_t unit = units[missile ? (g[SIZEM] >> (2 * k)) & 3 : g[SIZEP0 + k] & 3];
        const int width = (missile ? 2 : 8) * unit;
        const auto graf = static_cast<uint8_t>(missile ? ((g[GRAFM] >> (2 * k)) & 3) << 6 : g[GRAFP0 + k]);
        const bool starts = h >= from && h < to;
        int16_t &start = b.object_start[n];
        if (graf) {
            const auto bit = static_cast<uint8_t>(1 << n);
            if (start >= 0 && start + width > from)
                pieces[count++] = {bit,
                                   graf,
                                   unit,
                                   start,
                                   static_cast<int16_t>(from),
                                   static_cast<int16_t>(std::min(start + width, starts ? h : to))};
            if (starts)
                pieces[count++] = {bit,
                                   graf,
                                   unit,
                                   static_cast<int16_t>(h),
                                   static_cast<int16_t>(h),
                                   static_cast<int16_t>(std::min(h + width, to))};
        }
        if (starts) start = static_cast<int16_t>(h);
    }
    return count;
}

void collide(Gtia &g, unsigned players, unsigned missiles, uint8_t hit) {
    for (unsigned n = 0; n < 4; ++n) {
        if (missiles >> n & 1) {
            g.M2PF[n] |= hit;
            g.M2PL[n] |= static_cast<uint8_t>(players);
        }
        if (players >> n & 1) {
            g.P2PF[n] |= hit;
            g.P2PL[n] |= static_cast<uint8_t>(players & ~(1u << n));
        }
    }
}

// The players and missiles over colour clocks from to to, drawn over the row's playfield.
void compose_objects(Machine &m, int from, int to, uint8_t *row) {
    Piece pieces[2 * object_count];
    const int count = find_pieces(m, from, to, pieces);
    if (!count) return;
    int first = to, last = from;
    for (int i = 0; i < count; ++i) {
        first = std::min<int>(first, pieces[i].from);
        last = std::max<int>(last, pieces[i].to);
    }
    if (first >= last) return;
    uint8_t present[line_clocks];
    std::memset(present + first, 0, last - first);
    for (int i = 0; i < count; ++i) {
        const Piece &p = pieces[i];
        for (int x = p.from; x < p.to; ++x)
            if (static_cast<uint8_t>(p.graf << ((x - p.start) / p.unit)) & 0x80) present[x] |= p.bit;
    }
    uint8_t codes[2 * 256 + 64];
    draw_playfield(m, first, last, identity.data(), codes);

    const uint8_t *g = m.mem.memory5200 + GTIA;
    const uint8_t prior = g[PRIOR];
    const uint8_t *shown = shown_table(m.video.beam_cache, prior);
    const CodeKinds &kinds = (prior & 0xC0) == 0x80 ? nine_colour_kinds : plain_kinds;
    const bool fifth = prior & 0x10;
    uint8_t player_or[16], playfield_or[16];
    for (unsigned v = 0; v < 16; ++v) {
        player_or[v] = playfield_or[v] = 0;
        for (unsigned n = 0; n < 4; ++n)
            if (v >> n & 1) {
                player_or[v] |= g[COLPM0 + n];
                playfield_or[v] |= g[COLPF0 + n];
            }
    }
    const uint8_t luminance = g[COLPF1] & 0x0F;
    for (int x = first; x < last; ++x) {
        const unsigned o = present[x];
        if (!o) continue;
        const unsigned players = o & 15, missiles = o >> 4;
        const uint8_t c0 = codes[2 * x], c1 = codes[2 * x + 1];
        // Missiles count as their players, or as PF3 when they are the fifth player.
        const unsigned playfield = kinds.present[c0] | (fifth && missiles ? 8 : 0);
        const uint8_t sel = shown[(fifth ? players : players | missiles) | playfield << 4];
        const auto colour = static_cast<uint8_t>(player_or[sel & 15] | playfield_or[sel >> 4]);
        if (x >= frame_first_clock) {
            // A lit hi-res pixel keeps PF1's luminance on whatever hue shows.
            uint8_t *p = row + 2 * (x - frame_first_clock);
            p[0] = c0 == code_lit ? static_cast<uint8_t>((colour & 0xF0) | luminance) : colour;
            p[1] = c1 == code_lit ? static_cast<uint8_t>((colour & 0xF0) | luminance) : colour;
        }
        const uint8_t hit = kinds.hits[c0] | kinds.hits[c1];
        if (hit || (o & (o - 1))) collide(m.gtia, players, missiles, hit);
    }
}

void render(Machine &m, int from, int to) {
    const uint8_t *g = m.mem.memory5200 + GTIA;
    uint8_t *row = m.video.gfxdest[m.antic.vcount];
    if (const int shown_from = std::max(from, frame_first_clock); to > shown_from) {
        uint8_t *shown = row + 2 * (shown_from - frame_first_clock);
        if (!m.video.beam.shape.mode) {
            std::memset(shown, g[COLBK], 2 * (to - shown_from));
        } else {
            uint8_t lut[code_count];
            colour_table(g, lut);
            uint8_t columns[2 * 256 + 64];
            draw_playfield(m, from, to, lut, columns);
            std::memcpy(shown, columns + 2 * shown_from, 2 * (to - shown_from));
        }
    }
    if (from < line_clocks) compose_objects(m, from, std::min(to, line_clocks), row);
}

} // namespace

void beam_render_to(Machine &m, int clock) {
    Beam &b = m.video.beam;
    clock = std::min(clock, frame_end_clock);
    const int line = m.antic.vcount;
    if (clock <= b.drawn_to || line < 0 || line >= frame_height) return;
    render(m, b.drawn_to, clock);
    b.drawn_to = static_cast<int16_t>(clock);
}
