// The palette and the presentation of each frame: overlay, throttle, frame-rate measurement, and the
// copy to the screen.
#include "host/host.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
constexpr uint16_t KBCODE_mailbox = 0xE809;
constexpr int shown_width = 384, shown_height = 240;
constexpr int shown_picture_width = 320; // of the 384 columns, those a screen shows
// The machine's frame, 262 lines of 114 cycles of the clock that also drives the sound generator:
// 59.847 frames a second, at which the sound fills its rate exactly, as in RetroArch.
constexpr auto frame_period = std::chrono::nanoseconds(cycles_per_frame * 1'000'000'000LL / pokey_clock);
constexpr int notice_frames = 120;

// The frames of a fast-forward and when it began, for its figures in the log, which come when it ends:
// its key let go, or the run halted.
struct FastRun {
    long frames = 0;
    std::chrono::steady_clock::time_point start;
};
FastRun fast_run;

void count_fast_frames() {
    if (host.fast_forward && !host.halt_requested) {
        if (fast_run.frames++ == 0) fast_run.start = std::chrono::steady_clock::now();
        return;
    }
    if (fast_run.frames == 0) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - fast_run.start).count();
    std::fprintf(logfile, "Fast-forward: %ld frames in %.2f s, %.0f a second\n", fast_run.frames, seconds,
                 seconds > 0 ? fast_run.frames / seconds : 0.0);
    fast_run.frames = 0;
}

// What the run is doing and the last notice, at the top left of the screen: not on the presented
// frame, so that screenshots leave them out.
void draw_notices(BITMAP *on) {
    const char *doing = host.rewinding ? "<< Rewind" : host.fast_forward ? ">> Fast-forward" : nullptr;
    if (doing) textout_ex(on, font, doing, 4, 4, 15, 0);
    if (host.notice_frames > 0) {
        --host.notice_frames;
        textout_ex(on, font, host.notice, 4, doing ? 14 : 4, 15, 0);
    }
}

// The throttle's wait, to the frame's deadline on the clock: one sleep a frame. A frame that comes
// more than a period late starts the count again from now, so that the time lost is not made up by
// running fast.
void throttle() {
    using clock = std::chrono::steady_clock;
    if (settings.throttle == 0) return;
    const auto period = frame_period * settings.throttle;
    const auto now = clock::now();
    if (now > host.frame_due + period)
        host.frame_due = now;
    else
        host_sleep_until(host.frame_due);
    host.frame_due += period;
}

// The frames drawn in the last second or so, as a rate.
void measure_rate() {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    const duration<double> since = now - host.fps_since;
    if (since < seconds(1)) return;
    host.fps = static_cast<int>(host.framesdrawn / since.count() + 0.5);
    host.framesdrawn = 0;
    host.fps_since = now;
}
} // namespace

void notify(const std::string &text) {
    std::snprintf(host.notice, sizeof host.notice, "%s", text.c_str());
    host.notice_frames = notice_frames;
}

int display_colour(uint8_t colour, int depth) {
    if (depth == 0) depth = screen ? bitmap_color_depth(screen) : 32;
    const uint32_t rgb = colour_rgb(colour);
    return makecol_depth(depth, rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF);
}

void set5200palette() {
    for (int n = 0; n < 256; ++n) {
        const auto colour = static_cast<uint8_t>(n);
        RGB c = {palette6(colour, 0), palette6(colour, 1), palette6(colour, 2), 0};
        set_color(n, &c);
        host.display_pixels[n] = static_cast<uint32_t>(display_colour(colour, 32));
    }
    if (host.screen)
        for (int n = 0; n < 256; ++n) vline(host.screen, n, 256, 264, n);
    get_palette(host.palette);
}

// The visualiser lies over the picture's bottom left corner, where it can be seen on any screen.
void blit_frame(BITMAP *frame, BITMAP *screen_bitmap) {
    blit(frame, screen_bitmap, 0, 0, 0, 0, shown_width, shown_height);
    if (host.visualise_sound && host.sndgfx)
        blit(host.sndgfx, screen_bitmap, 0, 0, 0, screen_bitmap->h - host.sndgfx->h, host.sndgfx->w,
             host.sndgfx->h);
}

void copy_frame(const Machine &m) {
    if (!host.frame_bitmap) return;
    const int rows = std::min(shown_height, host.frame_bitmap->h),
              columns = std::min(shown_width, host.frame_bitmap->w);
    for (int r = 0; r < rows; ++r) std::memcpy(host.frame_bitmap->line[r], m.video.gfxdest[r], columns);
}

void present_frame(const Machine &m) {
    copy_frame(m);
    // Drawn on the presented copy only: the machine's own frame stays as the renderers left it.
    // The frame rate and the key code the game reads, each named, at the picture's right edge however
    // long the rate.
    if (host.fps_on && host.frame_bitmap) {
        char text[40];
        const int n = std::snprintf(text, sizeof text, "%d fps  key %02X", host.fps, m.mem[KBCODE_mailbox]);
        textout_ex(host.frame_bitmap, font, text, shown_picture_width - 8 * n, 24, 15, 0);
    }
    throttle();
    measure_rate();
    if (host.screen && host.frame_bitmap) {
        blit_frame(host.frame_bitmap, host.screen);
        if (host.over_frame) host.over_frame(m);
        draw_notices(host.screen);
        show_screen();
    }
    ++host.framesdrawn;
}

void between_frames(Machine &m) {
    // The sound stands still while frames run fast or go back.
    const bool quiet = host.fast_forward || host.rewinding;
    hold_sound(quiet);
    if (!quiet) stream_pokey(m);
    // Going fast, only every fast_forward_speed-th frame is shown, and waits for the throttle.
    if (!host.fast_forward || fast_run.frames % fast_forward_speed == 0) present_frame(m);
    do_keys(m);
    count_fast_frames();
}
