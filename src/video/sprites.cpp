#include "front/front.h"
#include "memory/memory.h"
#include "video/video.h"

namespace {

constexpr uint16_t DMACTL = 0xD400, PMBASE = 0xD407;
constexpr uint16_t HPOSP0 = 0xC000, HPOSM0 = 0xC004, SIZEP0 = 0xC008, SIZEM = 0xC00C, GRAFP0 = 0xC00D,
                   GRAFM = 0xC011, COLPM0 = 0xC012, COLPF3 = 0xC019, PRIOR = 0xC01B, GRACTL = 0xC01D;
constexpr int first_sprite_line = 8;
constexpr int rightmost_player = 475;

const int pm_size_table[4] = {1, 2, 1, 4};
uint8_t pcol[4];

// DMA areas by resolution: base mask and offsets of missiles and players 0-3, and the line shift.
struct PmLayout {
    uint8_t base_mask;
    uint16_t missiles, players[4];
    int line_shift;
};
const PmLayout pm_single = {0xF8, 0x300, {0x400, 0x500, 0x600, 0x700}, 0};
const PmLayout pm_double = {0xFC, 0x180, {0x200, 0x280, 0x300, 0x380}, 1};

struct Row {
    uint8_t *pixels;
    int width;
    // The value under column x, or -1 outside the row, which matches no colour.
    int at(int x) const { return x >= 0 && x < width ? pixels[x] : -1; }
    void put(int x, uint8_t colour) const {
        if (x >= 0 && x < width) pixels[x] = colour;
        if (x + 1 >= 0 && x + 1 < width) pixels[x + 1] = colour;
    }
};

// The first of the four colours that matches c sets its bit; COLBK under the sprite never collides.
uint8_t collision_bits(int c, const uint8_t *colours) {
    if (c == pfcol[0]) return 0;
    for (int k = 0; k < 4; ++k)
        if (c == colours[k]) return static_cast<uint8_t>(1 << k);
    return 0;
}

// Calls unit(x) for each width unit of the set bits of `bits` (the top `count` bits), left to right.
template <typename Unit> void for_each_unit(uint8_t bits, int count, int x, int size, Unit unit) {
    for (int b = 7; b > 7 - count; --b) {
        if (bits >> b & 1)
            for (int u = 0; u < size; ++u) unit(x + 2 * u);
        x += 2 * size;
    }
}

} // namespace

void pm_line_render(int line) {
    uint8_t *mem = gameImage;
    if (line >= first_sprite_line && gfxdest && line < gfxdest->h) {
        const Row row{gfxdest->line[line], gfxdest->w};
        ppix8 = row.pixels;
        const uint8_t dmactl = mem[DMACTL];
        const uint8_t gractl = mem[GRACTL];
        const PmLayout &pm = dmactl & 0x10 ? pm_single : pm_double;
        const unsigned base = (mem[PMBASE] & pm.base_mask) << 8;
        const unsigned offset = line >> pm.line_shift;
        const int origin = (dmactl & 3) == 3 ? 64 : 48;
        const uint8_t *colpm = mem + COLPM0;
        for (int n = 0; n < 4; ++n) pcol[n] = colpm[n];
        uint8_t mcol[4];
        for (int n = 0; n < 4; ++n) mcol[n] = mem[PRIOR] & 0x10 ? mem[COLPF3] : colpm[n];

        uint8_t m = 0;
        if (dmactl & 0x04) {
            if (gractl & 0x01) mem[GRAFM] = mem[static_cast<uint16_t>(base + pm.missiles + offset)];
            m = mem[GRAFM];
        }
        // Missile n's two bits are m's bits 2n+1 and 2n.
        auto for_each_missile_unit = [&](auto unit) {
            for (int n = 0; n < 4; ++n) {
                const int x = (mem[HPOSM0 + n] - origin) * 2;
                const int size = pm_size_table[(mem[SIZEM] >> (2 * n)) & 3];
                for_each_unit(static_cast<uint8_t>(m << (6 - 2 * n)), 2, x, size,
                              [&](int ux) { unit(n, ux); });
            }
        };
        if (m) {
            for_each_missile_unit([&](int n, int x) {
                M2PF[n] |= collision_bits(row.at(x), pfcol + 1);
                row.put(x, mcol[n]);
            });
        }
        if (dmactl & 0x08) {
            for (int n = 3; n >= 0; --n) {
                const int x = (mem[HPOSP0 + n] - origin) * 2;
                if (x < 0 || x > rightmost_player) continue;
                if (gractl & 0x02)
                    mem[GRAFP0 + n] = mem[static_cast<uint16_t>(base + pm.players[n] + offset)];
                const uint8_t p = mem[GRAFP0 + n];
                if (!p) continue;
                const int size = pm_size_table[mem[SIZEP0 + n] & 3];
                for_each_unit(p, 8, x, size, [&](int ux) {
                    const int c = row.at(ux);
                    P2PF[n] |= collision_bits(c, pfcol + 1);
                    P2PL[n] |= collision_bits(c, colpm);
                    row.put(ux, pcol[n]);
                });
            }
        }
        // After the players, so that a missile sees the players drawn over it.
        if (m) for_each_missile_unit([&](int n, int x) { M2PL[n] |= collision_bits(row.at(x), colpm); });
    }
    for (int n = 0; n < 4; ++n) P2PL[n] &= static_cast<uint8_t>(0x0F & ~(1 << n));
}
