/*
 * Recognises text in a bitmap by reducing each 8 x 8 cell to one bit per pixel and searching a
 * table of glyphs for an equal pattern. The table is drawn once with the library's font and read
 * back through the same cell(), so the colour of the text makes no difference.
 */
#include "support/screen_text.h"

#include <array>
#include <cstdint>

namespace wex_test {

namespace {

using Glyph = std::array<uint8_t, 8>; // one byte per pixel row, bit 7 leftmost

Glyph cell(BITMAP *bmp, int x, int y) {
    Glyph g{};
    // getpixel gives -1 outside the bitmap, so such pixels count as blank.
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            if (getpixel(bmp, x + col, y + row) > 0) g[row] |= 0x80 >> col;
    return g;
}

const std::array<Glyph, 128> &glyphs() {
    static const std::array<Glyph, 128> table = [] {
        std::array<Glyph, 128> t{};
        BITMAP *b = create_bitmap_ex(8, 8, 8);
        for (int c = ' '; c < 127; ++c) {
            clear_to_color(b, 0);
            const char s[2] = {static_cast<char>(c), 0};
            textout_ex(b, font, s, 0, 0, 1, 0);
            t[c] = cell(b, 0, 0);
        }
        destroy_bitmap(b);
        return t;
    }();
    return table;
}

} // namespace

std::string text_at(BITMAP *bmp, int x, int y, int cells) {
    std::string text;
    for (int i = 0; i < cells; ++i) {
        const Glyph g = cell(bmp, x + 8 * i, y);
        char found = '?';
        for (int c = ' '; c < 127; ++c)
            if (glyphs()[c] == g) {
                found = static_cast<char>(c);
                break;
            }
        text += found;
    }
    // For blanks alone npos + 1 is 0, which empties the text.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string row_text(BITMAP *bmp, int y) { return text_at(bmp, 0, y, bmp->w / 8); }

} // namespace wex_test
