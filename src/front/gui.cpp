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

// The keyboard's focus as a player sees it from across the room: a solid yellow frame a scaled pixel
// out from the object, where the library's own mark is a dotted one-pixel rectangle.
constexpr uint8_t focus_colour = 0x1C;
// A pixel of the 8 x 8 font at the dialogs' scale.
int scaled_pixel() { return std::max(1, text_height(font) / 8); }

void frame_focus(const DIALOG *d) {
    const int m = scaled_pixel();
    const int colour = display_colour(focus_colour, bitmap_color_depth(gui_get_screen()));
    for (int i = 1; i <= m; ++i)
        rect(gui_get_screen(), d->x - i, d->y - i, d->x + d->w - 1 + i, d->y + d->h - 1 + i, colour);
}

// The object drawn with its frame when it has the focus, and without it (the frame's place cleared)
// when it has not. A radio button's label is in the focus's colour too.
template <int (*base)(int, DIALOG *, int)> int with_focus(int msg, DIALOG *d, int c) {
    if (msg != MSG_DRAW) return base(msg, d, c);
    const int m = scaled_pixel();
    BITMAP *bmp = gui_get_screen();
    const bool focused = d->flags & D_GOTFOCUS;
    for (int i = 1; i <= m; ++i)
        rect(bmp, d->x - i, d->y - i, d->x + d->w - 1 + i, d->y + d->h - 1 + i, gui_bg_color);
    const int fg = d->fg;
    if (focused && base == d_radio_proc) d->fg = display_colour(focus_colour, bitmap_color_depth(bmp));
    const int result = base(msg, d, c);
    d->fg = fg;
    if (focused) frame_focus(d);
    return result;
}

// The file selector's list as the library draws it, but for its selected row: the library's bar
// there has a dotted rectangle on its first and last rows, over the name's top, so that the bar
// looks off its row; here it is solid over the whole row, the name on it whole. The rows lie from
// the list's third pixel row, text_height(font) apart, the names 10 pixels in, the bar from the
// second pixel column to the third last, less the 12 of the scroll bar when there is one.
int list_with_focus(int msg, DIALOG *d, int c) {
    if (msg != MSG_DRAW) return d_text_list_proc(msg, d, c);
    const int result = d_text_list_proc(msg, d, c);
    auto *names = reinterpret_cast<const char *(*)(int, int *)>(d->dp);
    int count = 0;
    names(-1, &count);
    const int row_h = text_height(font), rows = (d->h - 4) / row_h, row = d->d1 - d->d2;
    BITMAP *bmp = gui_get_screen();
    if (d->d1 >= 0 && d->d1 < count && row >= 0 && row < rows) {
        const int x0 = d->x + 2, x1 = d->x + d->w - 3 - (count > rows ? 12 : 0);
        const int y = d->y + 2 + row * row_h;
        rectfill(bmp, x0, y, x1, y + row_h - 1, d->fg);
        const int cl = bmp->cl, ct = bmp->ct, cr = bmp->cr, cb = bmp->cb;
        set_clip_rect(bmp, x0, y, x1, y + row_h - 1);
        textout_ex(bmp, font, names(d->d1, nullptr), d->x + 10, y, d->bg, -1);
        set_clip_rect(bmp, cl, ct, cr - 1, cb - 1);
    }
    if (d->flags & D_GOTFOCUS) {
        const int colour = display_colour(focus_colour, bitmap_color_depth(bmp));
        rect(bmp, d->x, d->y, d->x + d->w - 1, d->y + d->h - 1, colour);
        rect(bmp, d->x + 1, d->y + 1, d->x + d->w - 2, d->y + d->h - 2, colour);
    }
    return result;
}

// While it lives, the dialogs have the font and colours of the menu at the display's scale, over the
// last frame. The log is complete whenever the user is asked.
class DialogLook {
  public:
    DialogLook()
        : placement(place(SCREEN_W, SCREEN_H, menu_w, menu_h)), saved_font(font), saved_fg(gui_fg_color),
          saved_mg(gui_mg_color), saved_bg(gui_bg_color), saved_button(gui_button_proc),
          saved_edit(gui_edit_proc), saved_list(gui_text_list_proc), saved_mouse_focus(gui_mouse_focus) {
        std::fflush(logfile);
        show_last_frame();
        font = scaled_font(placement.factor);
        gui_fg_color = display_colour(15);
        gui_mg_color = display_colour(6); // what cannot be chosen, readable but dimmer
        gui_bg_color = display_colour(2);
        gui_button_proc = with_focus<d_button_proc>;
        gui_edit_proc = with_focus<d_edit_proc>;
        gui_text_list_proc = list_with_focus;
        // The keyboard's focus stays where the keys or a click put it. Following the pointer, it went
        // to whatever the pointer lay on as the dialog opened, and nowhere once the pointer left it.
        gui_mouse_focus = FALSE;
    }
    ~DialogLook() {
        font = saved_font;
        gui_fg_color = saved_fg;
        gui_mg_color = saved_mg;
        gui_bg_color = saved_bg;
        gui_button_proc = saved_button;
        gui_edit_proc = saved_edit;
        gui_text_list_proc = saved_list;
        gui_mouse_focus = saved_mouse_focus;
        redraw_view();
    }
    DialogLook(const DialogLook &) = delete;
    DialogLook &operator=(const DialogLook &) = delete;
    const Placement placement;

  private:
    FONT *saved_font;
    int saved_fg, saved_mg, saved_bg;
    DIALOG_PROC saved_button, saved_edit, saved_list;
    int saved_mouse_focus;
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
        d.fg = display_colour(static_cast<uint8_t>(d.fg));
        d.bg = display_colour(static_cast<uint8_t>(d.bg));
        // A radio button answers a click on its label as on its circle; each shows the focus.
        if (d.proc == d_radio_proc) {
            d.w = d.h + text_height(font) + gui_strlen(static_cast<const char *>(d.dp));
            d.proc = with_focus<d_radio_proc>;
        } else if (d.proc == d_button_proc) {
            d.proc = with_focus<d_button_proc>;
        } else if (d.proc == d_slider_proc) {
            d.proc = with_focus<d_slider_proc>;
        }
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
