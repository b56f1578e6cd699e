// The dialogs' font at each scale: the library's 8 x 8 glyphs, each pixel a square of the scale.
#include "front/front.h"

#include <gtest/gtest.h>

TEST(ScaledFont, EachGlyphIsThe8By8OneGrown) {
    const char text[] = "Wex's 5200 Emulator V0.51PIa &Load ROM !~";
    // sizeof counts the closing zero, which is not drawn.
    const int length = static_cast<int>(sizeof text - 1);
    EXPECT_EQ(scaled_font(1), font) << "the library's own at 1x";
    for (int factor = 2; factor <= 4; ++factor) {
        SCOPED_TRACE(std::to_string(factor) + "x");
        FONT *big = scaled_font(factor);
        ASSERT_NE(big, font);
        EXPECT_EQ(scaled_font(factor), big) << "made once";
        EXPECT_EQ(text_height(big), 8 * factor);
        EXPECT_EQ(text_length(big, text), 8 * factor * length);
        // Both bitmaps are exactly as large as the text, so the loop below compares the whole
        // drawing.
        BITMAP *small = create_bitmap_ex(8, 8 * length, 8);
        BITMAP *drawn = create_bitmap_ex(8, 8 * factor * length, 8 * factor);
        clear_to_color(small, 0);
        clear_to_color(drawn, 0);
        textout_ex(small, font, text, 0, 0, 15, 0);
        textout_ex(drawn, big, text, 0, 0, 15, 0);
        int wrong = 0;
        // Dividing by the factor maps a square back to its source pixel: at 3x, columns 3 to 5 all
        // stand for column 1. Mismatches are counted, so a wrong font gives one failure, not
        // thousands.
        for (int y = 0; y < drawn->h; ++y)
            for (int x = 0; x < drawn->w; ++x)
                wrong += getpixel(drawn, x, y) != getpixel(small, x / factor, y / factor);
        EXPECT_EQ(wrong, 0);
        destroy_bitmap(small);
        destroy_bitmap(drawn);
    }
}
