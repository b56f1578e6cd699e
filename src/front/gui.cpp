// The library's dialogs at the view's scale: the menu, the alerts and the file selector are drawn on
// the display, at the largest whole multiple of 320 x 240 that fits it, in the menu's colours and a
// font as many times the 8 x 8 one.
#include "front/front.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr int first_glyph = ' ', glyphs = 96;
constexpr int menu_w = 320, menu_h = 240;
constexpr int largest_factor = 16;
// The library's dialogs poll as fast as they can; a rest on each pass keeps a waiting menu, alert or
// file selector from taking a whole core, and is too short to feel.
constexpr unsigned poll_rest_ms = 10;

FONT *plain_font;
FONT *fonts[largest_factor + 1];

// While it lives, the dialogs have the font and colours of the menu at the display's scale. The log
// is complete whenever the user is asked.
class DialogLook {
  public:
    DialogLook()
        : placement(place(SCREEN_W, SCREEN_H, menu_w, menu_h)), saved_font(font), saved_fg(gui_fg_color),
          saved_bg(gui_bg_color) {
        std::fflush(logfile);
        font = scaled_font(placement.factor);
        gui_fg_color = 15;
        gui_bg_color = 2;
    }
    ~DialogLook() {
        font = saved_font;
        gui_fg_color = saved_fg;
        gui_bg_color = saved_bg;
    }
    DialogLook(const DialogLook &) = delete;
    DialogLook &operator=(const DialogLook &) = delete;
    const Placement placement;

  private:
    FONT *saved_font;
    int saved_fg, saved_bg;
};

// Each pass of a dialog's loop reads the mouse's buttons through this once.
int resting_mouse_b() {
    rest(poll_rest_ms);
    return mouse_b;
}
} // namespace

void rest_in_dialogs() { gui_mouse_b = resting_mouse_b; }

// Each glyph of the 8 x 8 font stretched into a cell of a grid framed in colour 255, the layout from
// which the library takes a font.
FONT *scaled_font(int factor) {
    if (!plain_font) plain_font = font;
    factor = std::clamp(factor, 1, largest_factor);
    if (factor == 1) return plain_font;
    if (fonts[factor]) return fonts[factor];
    const int cell = 8 * factor;
    BITMAP *grid = create_bitmap_ex(8, 1 + glyphs * (cell + 1), cell + 2);
    BITMAP *glyph = create_bitmap_ex(8, 8, 8);
    if (grid && glyph) {
        clear_to_color(grid, 255);
        for (int i = 0; i < glyphs; ++i) {
            const char text[2] = {static_cast<char>(first_glyph + i), '\0'};
            clear_to_color(glyph, 0);
            textout_ex(glyph, plain_font, text, 0, 0, 1, 0);
            stretch_blit(glyph, grid, 0, 0, 8, 8, 1 + i * (cell + 1), 1, cell, cell);
        }
        fonts[factor] = grab_font_from_bitmap(grid);
    }
    if (grid) destroy_bitmap(grid);
    if (glyph) destroy_bitmap(glyph);
    return fonts[factor] ? fonts[factor] : plain_font;
}

int show_menu() {
    DialogLook look;
    const Placement &p = look.placement;
    DIALOG shown[std::size(dlg_main)];
    std::copy(std::begin(dlg_main), std::end(dlg_main), shown);
    for (DIALOG &d : shown) {
        d.x = p.x + p.factor * d.x;
        d.y = p.y + p.factor * d.y;
        d.w *= p.factor;
        d.h *= p.factor;
    }
    const int result = popup_dialog(shown, menu_keyboard);
    for (size_t i = 0; i < std::size(dlg_main); ++i) {
        dlg_main[i].flags = shown[i].flags;
        dlg_main[i].d2 = shown[i].d2;
    }
    return result;
}

bool select_cartridge(char *path, int size) {
    DialogLook look;
    // The library's own size for the 8 x 8 font, times the scale.
    return file_select_ex("LOAD A 5200 GAME ROM", path, "BIN;A52", size, 305 * look.placement.factor,
                          189 * look.placement.factor);
}

void message_box(const char *line1, const char *line2) {
    DialogLook look;
    alert(line1, line2, "", "OK", nullptr, ctrl_o, 0);
}
