// The palette and the presentation of each frame: overlay, throttle, frame-rate measurement, and the
// copy to the screen.
#include "host/host.h"

#include <algorithm>
#include <chrono>
#include <cstring>

PALETTE pal5200;
uint32_t display_pixels[256];
std::atomic<int> frame, fcounter;
int fps, fps_on, framesdrawn;

namespace {
constexpr uint16_t KBCODE_mailbox = 0xE809;
constexpr int shown_width = 384, shown_height = 240;
constexpr int tick_ms = 16; // the window timer's period
} // namespace

void set5200palette() {
    for (int n = 0; n < 256; ++n) {
        const auto colour = static_cast<uint8_t>(n);
        RGB c = {palette6(colour, 0), palette6(colour, 1), palette6(colour, 2), 0};
        set_color(n, &c);
        display_pixels[n] =
            static_cast<uint32_t>(makecol32(colourtable[n][2], colourtable[n][1], colourtable[n][0]));
    }
    if (host_screen)
        for (int n = 0; n < 256; ++n) vline(host_screen, n, 256, 264, n);
    get_palette(pal5200);
}

int display_colour(uint8_t colour) {
    const int depth = screen ? bitmap_color_depth(screen) : 32;
    return makecol_depth(depth, colourtable[colour][2], colourtable[colour][1], colourtable[colour][0]);
}

// The visualiser lies over the picture's bottom left corner, where it can be seen on any screen.
void blit_frame(BITMAP *frame, BITMAP *screen_bitmap) {
    blit(frame, screen_bitmap, 0, 0, 0, 0, shown_width, shown_height);
    if (visualise_sound && sndgfx)
        blit(sndgfx, screen_bitmap, 0, 0, 0, screen_bitmap->h - sndgfx->h, sndgfx->w, sndgfx->h);
}

void copy_frame(const Machine &m) {
    if (!frame_bitmap) return;
    const int rows = std::min(shown_height, frame_bitmap->h),
              columns = std::min(shown_width, frame_bitmap->w);
    for (int r = 0; r < rows; ++r) std::memcpy(frame_bitmap->line[r], m.video.gfxdest[r], columns);
}

void present_frame(const Machine &m) {
    copy_frame(m);
    // Drawn on the presented copy only: the machine's own frame stays as the renderers left it.
    if (fps_on && frame_bitmap) {
        char text[20];
        std::snprintf(text, sizeof text, "%d %X", fps, m.mem[KBCODE_mailbox]);
        textout_ex(frame_bitmap, font, text, 280, 24, 15, 0);
    }
    // The ticks are re-read on every pass. A retrace wait that returns at once is followed by a
    // sleep instead of spinning; one that outlasts a timer tick (as in some windowed modes) would slow
    // the frame rate below the throttle's, so from then on only sleeps are used. A sleep lasts until
    // about a millisecond before the tick is due, counted from the tick that ended the last wait, so
    // that a frame costs a few wake-ups rather than one a millisecond.
    using clock = std::chrono::steady_clock;
    static bool retrace_too_slow;
    static clock::time_point last_tick;
    bool waited_for_tick = false;
    auto sleep_towards_tick = [&] {
        auto due = last_tick + std::chrono::milliseconds(tick_ms * framespeed - 1);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - clock::now()).count();
        host_sleep(static_cast<unsigned>(std::clamp<long long>(ms, 1, tick_ms)));
    };
    while (frame < framespeed) {
        waited_for_tick = true;
        if (retrace_too_slow) {
            sleep_towards_tick();
            continue;
        }
        const auto before = clock::now();
        host_vsync();
        const auto waited = clock::now() - before;
        if (waited > std::chrono::milliseconds(tick_ms))
            retrace_too_slow = true;
        else if (waited < std::chrono::milliseconds(1) && frame < framespeed)
            sleep_towards_tick();
    }
    if (waited_for_tick) last_tick = clock::now();
    frame = 0;
    if (fcounter > 59) {
        fps = framesdrawn;
        framesdrawn = 0;
        fcounter = 0;
    }
    if (host_screen && frame_bitmap) {
        blit_frame(frame_bitmap, host_screen);
        show_screen();
    }
    ++framesdrawn;
}

void between_frames(Machine &m) {
    stream_pokey(m);
    present_frame(m);
    do_keys(m);
}
