#include "machine/machine.h"
#include "video/video.h"

#include <cstring>

namespace {

constexpr uint16_t DMACTL = 0xD400, PMBASE = 0xD407;
constexpr uint16_t HPOSP0 = 0xC000, HPOSM0 = 0xC004, SIZEP0 = 0xC008, SIZEM = 0xC00C, GRAFP0 = 0xC00D,
                   GRAFM = 0xC011, COLPM0 = 0xC012, COLPF3 = 0xC019, PRIOR = 0xC01B, GRACTL = 0xC01D;
constexpr int first_sprite_line = 8;
constexpr int rightmost_player = 475;

const int pm_size_table[4] = {1, 2, 1, 4};

// DMA areas by resolution: base mask and offsets of missiles and players 0-3, and the line shift.
struct PmLayout {
    uint8_t base_mask;
    uint16_t missiles, players[4];
    int line_shift;
};
const PmLayout pm_single = {0xF8, 0x300, {0x400, 0x500, 0x600, 0x700}, 0};
const PmLayout pm_double = {0xFC, 0x180, {0x200, 0x280, 0x300, 0x380}, 1};

// Rebuilt only when the line's colours change.
void update_hit_table(HitTable &hit, const uint8_t *pfcol, const uint8_t *colpm) {
    uint8_t now[9];
    std::memcpy(now, pfcol, 5);
    std::memcpy(now + 5, colpm, 4);
    if (hit.built && std::memcmp(now, hit.colours, sizeof now) == 0) return;
    for (uint8_t c : hit.colours) hit.bits[c] = 0;
    std::memcpy(hit.colours, now, sizeof now);
    // Counting down, so that of two equal colours the lower-numbered register's bit stays.
    for (int k = 3; k >= 0; --k) {
        uint16_t &b = hit.bits[pfcol[1 + k]];
        b = static_cast<uint16_t>((b & 0xFF00) | 1 << k);
    }
    for (int k = 3; k >= 0; --k) {
        uint16_t &b = hit.bits[colpm[k]];
        b = static_cast<uint16_t>((b & 0x00FF) | 1 << (8 + k));
    }
    hit.bits[pfcol[0]] = 0;
    hit.built = true;
}

struct Hits {
    uint8_t playfield = 0, player = 0;
};

// One sprite's set bits among `bits` (bit 7 leftmost), each Size units of two columns from
// column x. Each unit is tested against the colour under it and then, when Paint, painted.
template <bool Paint, bool Clipped, int Size>
Hits units(const HitTable &hit, uint8_t *row, int width, unsigned bits, int x, uint8_t colour) {
    unsigned found = 0;
    const uint16_t pair = static_cast<uint16_t>(colour * 0x0101);
    for (unsigned bit = 0x80; bits; bit >>= 1, x += 2 * Size) {
        if (!(bits & bit)) continue;
        bits &= ~bit;
        for (int u = 0; u < 2 * Size; u += 2) {
            const int ux = x + u;
            if (Clipped && static_cast<unsigned>(ux) >= static_cast<unsigned>(width)) continue;
            found |= hit.bits[row[ux]];
            if (Paint) std::memcpy(row + ux, &pair, 2);
        }
    }
    return {static_cast<uint8_t>(found), static_cast<uint8_t>(found >> 8)};
}

template <bool Paint, int Size>
Hits units(const HitTable &hit, uint8_t *row, int width, unsigned bits, int x, uint8_t colour) {
    // Sprite columns are always even and the width is even, so a unit lies either wholly inside
    // the row or wholly outside it; only sprites that reach past an edge are clipped.
    if (x >= 0 && x + 16 * Size <= width) return units<Paint, false, Size>(hit, row, width, bits, x, colour);
    return units<Paint, true, Size>(hit, row, width, bits, x, colour);
}

// The units of one sprite `size` units wide per bit (1, 2 or 4).
template <bool Paint>
Hits sprite_units(const HitTable &hit, uint8_t *row, unsigned bits, int x, int size, uint8_t colour = 0) {
    constexpr int width = frame_width;
    bits &= 0xFF;
    if (!bits) return {};
    switch (size) {
    case 1: return units<Paint, 1>(hit, row, width, bits, x, colour);
    case 2: return units<Paint, 2>(hit, row, width, bits, x, colour);
    default: return units<Paint, 4>(hit, row, width, bits, x, colour);
    }
}

} // namespace

namespace {

void draw_sprites(Machine &machine, int line, uint8_t dmactl) {
    uint8_t *mem = machine.mem.memory5200;
    Gtia &g = machine.gtia;
    Video &v = machine.video;
    const uint8_t gractl = mem[GRACTL];
    const PmLayout &pm = dmactl & 0x10 ? pm_single : pm_double;
    // This line's byte in the DMA areas is at area + the area's offset.
    const unsigned area = ((mem[PMBASE] & pm.base_mask) << 8) + (line >> pm.line_shift);
    const int origin = (dmactl & 3) == 3 ? 64 : 48;

    // The line's graphics first: DMA stores them in GRAFM and GRAFP0-3 whether or not they show.
    uint8_t m = 0;
    if (dmactl & 0x04) {
        m = gractl & 0x01 ? mem[static_cast<uint16_t>(area + pm.missiles)] : mem[GRAFM];
        mem[GRAFM] = m;
    }
    uint8_t p[4] = {};
    int px[4];
    if (dmactl & 0x08) {
        for (int n = 3; n >= 0; --n) {
            px[n] = (mem[HPOSP0 + n] - origin) * 2;
            if (px[n] < 0 || px[n] > rightmost_player) continue;
            p[n] = gractl & 0x02 ? mem[static_cast<uint16_t>(area + pm.players[n])] : mem[GRAFP0 + n];
            mem[GRAFP0 + n] = p[n];
        }
    }
    if (!(m | p[0] | p[1] | p[2] | p[3])) return;

    uint8_t *row = v.gfxdest[line];
    const uint8_t *colpm = mem + COLPM0;
    for (int n = 0; n < 4; ++n) v.pcol[n] = colpm[n];
    update_hit_table(v.hit, v.pfcol, colpm);

    // Missile n's two bits are m's bits 2n+1 and 2n.
    int mx[4], msize[4];
    for (int n = 0; n < 4; ++n) {
        mx[n] = (mem[HPOSM0 + n] - origin) * 2;
        msize[n] = pm_size_table[(mem[SIZEM] >> (2 * n)) & 3];
    }
    if (m) {
        const bool in_pf3 = mem[PRIOR] & 0x10;
        for (int n = 0; n < 4; ++n)
            g.M2PF[n] |= sprite_units<true>(v.hit, row, (m << (6 - 2 * n)) & 0xC0, mx[n], msize[n],
                                            in_pf3 ? mem[COLPF3] : colpm[n])
                             .playfield;
    }
    for (int n = 3; n >= 0; --n) {
        if (!p[n]) continue;
        const Hits hits =
            sprite_units<true>(v.hit, row, p[n], px[n], pm_size_table[mem[SIZEP0 + n] & 3], v.pcol[n]);
        g.P2PF[n] |= hits.playfield;
        g.P2PL[n] |= hits.player;
    }
    // After the players, so that a missile sees the players drawn over it.
    if (m)
        for (int n = 0; n < 4; ++n)
            g.M2PL[n] |= sprite_units<false>(v.hit, row, (m << (6 - 2 * n)) & 0xC0, mx[n], msize[n]).player;
}

} // namespace

void pm_line_render(Machine &m, int line) {
    const uint8_t dmactl = m.mem[DMACTL];
    if (line >= first_sprite_line && line < frame_height && (dmactl & 0x0C)) draw_sprites(m, line, dmactl);
    // A player's own bit is never a collision.
    static constexpr uint8_t others[4] = {0x0E, 0x0D, 0x0B, 0x07};
    for (int n = 0; n < 4; ++n) m.gtia.P2PL[n] &= others[n];
}
