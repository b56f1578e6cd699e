#include "front/front.h"
#include "memory/memory.h"
#include "video/internal.h"
#include "video/video.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

// The console's colours by colour byte: hue in the high nibble, luminance in the low one.
#define C(rgb)                                                                                               \
    { (rgb) & 0xFF, ((rgb) >> 8) & 0xFF, (rgb) >> 16, 0 }
// clang-format off
const uint8_t colourtable[256][4] = {
    // hue 0
    C(0x000000), C(0x1C1C1C), C(0x393939), C(0x595959), C(0x797979), C(0x929292), C(0xABABAB), C(0xBCBCBC),
    C(0xCDCDCD), C(0xD9D9D9), C(0xE6E6E6), C(0xECECEC), C(0xF2F2F2), C(0xF8F8F8), C(0xFFFFFF), C(0xFFFFFF),
    // hue 1
    C(0x391701), C(0x5E2304), C(0x833008), C(0xA54716), C(0xC85F24), C(0xE37820), C(0xFF911D), C(0xFFAB1D),
    C(0xFFC51D), C(0xFFCE34), C(0xFFD84C), C(0xFFE651), C(0xFFF456), C(0xFFF977), C(0xFFFF98), C(0xFFFF98),
    // hue 2
    C(0x451904), C(0x721E11), C(0x9F241E), C(0xB33A20), C(0xC85122), C(0xE36920), C(0xFF811E), C(0xFF8C25),
    C(0xFF982C), C(0xFFAE38), C(0xFFC545), C(0xFFC559), C(0xFFC66D), C(0xFFD587), C(0xFFE4A1), C(0xFFE4A1),
    // hue 3
    C(0x4A1704), C(0x7E1A0D), C(0xB21D17), C(0xC82119), C(0xDF251C), C(0xEC3B38), C(0xFA5255), C(0xFC6161),
    C(0xFF706E), C(0xFF7F7E), C(0xFF8F8F), C(0xFF9D9E), C(0xFFABAD), C(0xFFB9BD), C(0xFFC7CE), C(0xFFC7CE),
    // hue 4
    C(0x050568), C(0x3B136D), C(0x712272), C(0x8B2A8C), C(0xA532A6), C(0xB938BA), C(0xCD3ECF), C(0xDB47DD),
    C(0xEA51EB), C(0xF45FF5), C(0xFE6DFF), C(0xFE7AFD), C(0xFF87FB), C(0xFF95FD), C(0xFFA4FF), C(0xFFA4FF),
    // hue 5
    C(0x280479), C(0x400984), C(0x590F90), C(0x70249D), C(0x8839AA), C(0xA441C3), C(0xC04ADC), C(0xD054ED),
    C(0xE05EFF), C(0xE96DFF), C(0xF27CFF), C(0xF88AFF), C(0xFF98FF), C(0xFEA1FF), C(0xFEABFF), C(0xFEABFF),
    // hue 6
    C(0x35088A), C(0x420AAD), C(0x500CD0), C(0x6428D0), C(0x7945D0), C(0x8D4BD4), C(0xA251D9), C(0xB058EC),
    C(0xBE60FF), C(0xC56BFF), C(0xCC77FF), C(0xD183FF), C(0xD790FF), C(0xDB9DFF), C(0xDFAAFF), C(0xDFAAFF),
    // hue 7
    C(0x051E81), C(0x0626A5), C(0x082FCA), C(0x263DD4), C(0x444CDE), C(0x4F5AEE), C(0x5A68FF), C(0x6575FF),
    C(0x7183FF), C(0x8091FF), C(0x90A0FF), C(0x97A9FF), C(0x9FB2FF), C(0xAFBEFF), C(0xC0CBFF), C(0xC0CBFF),
    // hue 8
    C(0x0C048B), C(0x2218A0), C(0x382DB5), C(0x483EC7), C(0x584FDA), C(0x6159EC), C(0x6B64FF), C(0x7A74FF),
    C(0x8A84FF), C(0x918EFF), C(0x9998FF), C(0xA5A3FF), C(0xB1AEFF), C(0xB8B8FF), C(0xC0C2FF), C(0xC0C2FF),
    // hue 9
    C(0x1D295A), C(0x1D3876), C(0x1D4892), C(0x1C5CAC), C(0x1C71C6), C(0x3286CF), C(0x489BD9), C(0x4EA8EC),
    C(0x55B6FF), C(0x70C7FF), C(0x8CD8FF), C(0x93DBFF), C(0x9BDFFF), C(0xAFE4FF), C(0xC3E9FF), C(0xC3E9FF),
    // hue A
    C(0x2F4302), C(0x395202), C(0x446103), C(0x417A12), C(0x3E9421), C(0x4A9F2E), C(0x57AB3B), C(0x5CBD55),
    C(0x61D070), C(0x69E27A), C(0x72F584), C(0x7CFA8D), C(0x87FF97), C(0x9AFFA6), C(0xADFFB6), C(0xADFFB6),
    // hue B
    C(0x0A4108), C(0x0D540A), C(0x10680D), C(0x137D0F), C(0x169212), C(0x19A514), C(0x1CB917), C(0x1EC919),
    C(0x21D91B), C(0x47E42D), C(0x6EF040), C(0x78F74D), C(0x83FF5B), C(0x9AFF7A), C(0xB2FF9A), C(0xB2FF9A),
    // hue C
    C(0x04410B), C(0x05530E), C(0x066611), C(0x077714), C(0x088817), C(0x099B1A), C(0x0BAF1D), C(0x48C41F),
    C(0x86D922), C(0x8FE924), C(0x99F927), C(0xA8FC41), C(0xB7FF5B), C(0xC9FF6E), C(0xDCFF81), C(0xDCFF81),
    // hue D
    C(0x02350F), C(0x073F15), C(0x0C4A1C), C(0x2D5F1E), C(0x4F7420), C(0x598324), C(0x649228), C(0x82A12E),
    C(0xA1B034), C(0xA9C13A), C(0xB2D241), C(0xC4D945), C(0xD6E149), C(0xE4F04E), C(0xF2FF53), C(0xF2FF53),
    // hue E
    C(0x263001), C(0x243803), C(0x234005), C(0x51541B), C(0x806931), C(0x978135), C(0xAF993A), C(0xC2A73E),
    C(0xD5B543), C(0xDBC03D), C(0xE1CB38), C(0xE2D836), C(0xE3E534), C(0xEFF258), C(0xFBFF7D), C(0xFBFF7D),
    // hue F
    C(0x401A02), C(0x581F05), C(0x702408), C(0x8D3A13), C(0xAB511F), C(0xB56427), C(0xBF7730), C(0xD0853A),
    C(0xE19344), C(0xEDA04E), C(0xF9AD58), C(0xFCB75C), C(0xFFC160), C(0xFFC671), C(0xFFCB83), C(0xFFCB83),
};
// clang-format on
#undef C

PALETTE pal5200;
std::atomic<int> frame, fcounter;
int framespeed, fps, fps_on, framesdrawn;

namespace {
constexpr uint16_t KBCODE_mailbox = 0xE809;
constexpr int frame_width = 384, frame_height = 240;
constexpr int scanline_rows = 230, scanline_offset = -38;
constexpr int tick_ms = 16; // the host timer's period
} // namespace

void set5200palette() {
    for (int n = 0; n < 256; ++n) {
        RGB c = {static_cast<unsigned char>(colourtable[n][2] >> 2),
                 static_cast<unsigned char>(colourtable[n][1] >> 2),
                 static_cast<unsigned char>(colourtable[n][0] >> 2), 0};
        set_color(n, &c);
    }
    if (host_screen)
        for (int n = 0; n < 256; ++n) vline(host_screen, n, 256, 264, n);
    get_palette(pal5200);
}

void blit_frame(BITMAP *frame_bitmap, BITMAP *screen_bitmap) {
    blit(frame_bitmap, screen_bitmap, 0, 0, 0, 0, frame_width, frame_height);
}

// Each row doubled in width on every other screen row; the rows between keep their black.
void blit_frame_scanlines(BITMAP *frame_bitmap, BITMAP *screen_bitmap) {
    for (int r = 0; r < scanline_rows; ++r)
        stretch_blit(frame_bitmap, screen_bitmap, 0, r, frame_width, 1, 0, 2 * r + scanline_offset,
                     2 * frame_width, 1);
}

void present_frame() {
    if (fps_on && gfxdest) {
        char text[20];
        std::snprintf(text, sizeof text, "%d %X", fps, gameImage[KBCODE_mailbox]);
        textout_ex(gfxdest, font, text, 280, 24, 15, 0);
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
        host_rest(static_cast<unsigned>(std::clamp<long long>(ms, 1, tick_ms)));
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
    if (host_screen && gfxdest) {
        if (scanlines_selected())
            blit_frame_scanlines(gfxdest, host_screen);
        else
            blit_frame(gfxdest, host_screen);
    }
    ++framesdrawn;
    host_frame_presented();
}
