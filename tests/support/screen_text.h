// Reads back text drawn with the library's 8 x 8 font, so tests check what the user sees.
#pragma once
#include <allegro.h>
#include <string>

namespace wex_test {

// The text of `cells` character cells from (x, y), trailing blanks dropped. A cell that holds no
// glyph of a printable character reads as '?'.
std::string text_at(BITMAP *bmp, int x, int y, int cells);
// A whole row of the bitmap.
std::string row_text(BITMAP *bmp, int y);

} // namespace wex_test
