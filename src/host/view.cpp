// The view: the host's own screen, 320 x 240 for the picture or 640 x 480 for the monitor, shown on
// the display at a whole multiple of its size, in a window of the scale's size or fullscreen.
#include "host/host.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int picture_w = 320, picture_h = 240;
constexpr int monitor_w = 640, monitor_h = 480;

// The host's screens, made with the first view, and the display's copy, the display's size in 32-bit
// pixels, from which the scaled screen reaches the display.
BITMAP *picture_screen, *monitor_screen, *view_bitmap;
// The mode set: its size and kind.
int mode_w, mode_h;
bool mode_fullscreen;

// What the display shows of the host's screen, so that only the rows that changed since are drawn
// again: each frame, scaled and converted, is the main cost of a frame in a window.
struct Shown {
    BITMAP *screen = nullptr; // none: the display shows something else, and is drawn whole
    bool scanlines = false;
    Placement placement{};
    std::vector<uint8_t> pixels;
};
Shown shown;

// Each colour a little darker: the luminance in the low four bits halved.
struct DarkerTable {
    uint8_t colour[256];
    constexpr DarkerTable() : colour() {
        for (int c = 0; c < 256; ++c) colour[c] = static_cast<uint8_t>((c & 0xF0) | (c & 0x0F) / 2);
    }
};
constexpr DarkerTable darker;

// How much of `from` fits on `to` at p: its width and rows.
void fitting(BITMAP *from, BITMAP *to, const Placement &p, int &w, int &h) {
    w = std::min(from->w, (to->w - p.x) / p.factor);
    h = std::min(from->h, (to->h - p.y) / p.factor);
}

void window_size(int &w, int &h) {
    w = picture_w * settings.scale;
    h = picture_h * settings.scale;
    if (settings.debug_mode) {
        w = std::max(w, monitor_w);
        h = std::max(h, monitor_h);
    }
}

int set_mode(bool full, int w, int h) {
    const int result = set_gfx_mode(full ? GFX_AUTODETECT_FULLSCREEN : GFX_AUTODETECT_WINDOWED, w, h, 0, 0);
    if (result != 0) return result;
    mode_w = w;
    mode_h = h;
    mode_fullscreen = full;
    set_display_switch_mode(SWITCH_BACKGROUND);
    if (view_bitmap) destroy_bitmap(view_bitmap);
    view_bitmap = create_bitmap_ex(32, SCREEN_W, SCREEN_H);
    if (view_bitmap) clear_to_color(view_bitmap, 0);
    clear_to_color(screen, 0);
    redraw_view();
    return 0;
}
} // namespace

Placement place(int display_w, int display_h, int w, int h) {
    const int factor = std::max(1, std::min(display_w / w, display_h / h));
    return {factor, std::max(0, (display_w - w * factor) / 2), std::max(0, (display_h - h * factor) / 2)};
}

void scale_row(BITMAP *from, int r, BITMAP *to, const Placement &p, bool scanlines, int w) {
    const int f = p.factor;
    const uint8_t *in = from->line[r];
    auto *out = reinterpret_cast<uint32_t *>(to->line[p.y + r * f]) + p.x;
    if (f == 1) {
        const uint8_t *tone = scanlines && r % 2 ? darker.colour : nullptr;
        for (int x = 0; x < w; ++x) out[x] = host.display_pixels[tone ? tone[in[x]] : in[x]];
        return;
    }
    for (int x = 0; x < w; ++x) std::fill_n(out + x * f, f, host.display_pixels[in[x]]);
    const int dark_rows = scanlines ? f / 2 : 0;
    const size_t bytes = static_cast<size_t>(w * f) * sizeof(uint32_t);
    for (int copy = 1; copy < f; ++copy) {
        uint8_t *row = to->line[p.y + r * f + copy] + p.x * sizeof(uint32_t);
        if (copy < f - dark_rows)
            std::memcpy(row, out, bytes);
        else
            std::memset(row, 0, bytes);
    }
}

void redraw_view() { shown.screen = nullptr; }

int set_view(bool *refused) {
    if (refused) *refused = false;
    if (host.kind != HostKind::window) return 0;
    if (!picture_screen) {
        picture_screen = create_bitmap_ex(8, picture_w, picture_h);
        monitor_screen = create_bitmap_ex(8, monitor_w, monitor_h);
        if (!picture_screen || !monitor_screen) return -1;
    }
    BITMAP *const wanted = settings.debug_mode ? monitor_screen : picture_screen;
    int w, h;
    window_size(w, h);
    if (settings.fullscreen && get_desktop_resolution(&w, &h) != 0) window_size(w, h);
    int result = 0;
    if (!screen || w != mode_w || h != mode_h || settings.fullscreen != mode_fullscreen) {
        const int old_w = mode_w, old_h = mode_h;
        const bool old_fullscreen = mode_fullscreen;
        result = set_mode(settings.fullscreen, w, h);
        if (result != 0 && settings.fullscreen) {
            std::fprintf(logfile, "Fullscreen is not available (%s); staying in the window.\n",
                         allegro_error);
            settings.fullscreen = false;
            if (refused) *refused = true;
            window_size(w, h);
            result = set_mode(false, w, h);
        }
        // A window the display refuses leaves the one there was.
        if (result != 0 && old_w > 0) {
            std::fprintf(logfile, "Cannot open a %d x %d window (%s); keeping %d x %d.\n", w, h,
                         allegro_error, old_w, old_h);
            result = set_mode(old_fullscreen, old_w, old_h);
        }
        if (result == 0) set5200palette();
    }
    if (host.screen != wanted) {
        host.screen = wanted;
        clear_to_color(host.screen, 0);
    }
    return result;
}

void show_screen() {
    if (host.kind != HostKind::window || !view_bitmap || !host.screen || !screen) return;
    const Placement p = place(view_bitmap->w, view_bitmap->h, host.screen->w, host.screen->h);
    const bool dark = settings.scanlines && host.screen == picture_screen;
    const size_t row_bytes = static_cast<size_t>(host.screen->w);
    if (shown.screen != host.screen || shown.scanlines != dark || shown.placement.factor != p.factor ||
        shown.placement.x != p.x || shown.placement.y != p.y) {
        shown = {nullptr, dark, p, std::vector<uint8_t>(row_bytes * host.screen->h)};
    }
    int w, h;
    fitting(host.screen, view_bitmap, p, w, h);
    // The rows that changed are scaled, and put on the display in one blit from the first to the
    // last of them: each blit waits for the display to take it.
    int first = h, last = -1;
    for (int r = 0; r < h; ++r) {
        uint8_t *was = &shown.pixels[r * row_bytes];
        if (shown.screen && std::memcmp(was, host.screen->line[r], row_bytes) == 0) continue;
        std::memcpy(was, host.screen->line[r], row_bytes);
        scale_row(host.screen, r, view_bitmap, p, dark, w);
        first = std::min(first, r);
        last = r;
    }
    if (last >= 0) {
        const int y = p.y + first * p.factor;
        blit(view_bitmap, screen, p.x, y, p.x, y, w * p.factor, (last - first + 1) * p.factor);
        host_flush_display();
    }
    shown.screen = host.screen;
}

void show_last_frame() {
    if (host.kind != HostKind::window || !host.screen || !host.frame_bitmap) return;
    if (host.screen == picture_screen) blit_frame(host.frame_bitmap, host.screen);
    show_screen();
}

bool is_view_key(int scancode) {
    return (key_shifts & KB_ALT_FLAG) &&
           (scancode == KEY_ENTER || (scancode >= KEY_1 && scancode < KEY_1 + max_window_scale));
}

bool view_key(int scancode) {
    if (!is_view_key(scancode)) return false;
    if (scancode == KEY_ENTER)
        settings.fullscreen = !settings.fullscreen;
    else
        settings.scale = scancode - KEY_1 + 1;
    return true;
}

bool take_view_key(int scancode) {
    if (!view_key(scancode)) return false;
    bool refused = false;
    set_view(&refused);
    if (refused) show_message(4, 4, "Fullscreen is not available here.", 1000);
    return true;
}
