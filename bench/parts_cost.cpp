// The parts of a frame that bench/parts_cost.sh counts under callgrind, each in a function of its
// own: a line of 40-column text drawn (its screen bytes changed since it was last drawn) and left as
// it was (nothing changed), both as the standard run loop draws them, and a frame's silent sound.
#include "machine/machine.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int lines = 100000;
constexpr uint16_t dlist = 0x1000, screen = 0x2000, charset = 0x3000;

// A display list of one mode 2 line after the three blank ones, on the first scan line of the row.
void build(Machine &m) {
    const uint8_t list[] = {0x70,        0x70, 0x70,         0x42,      screen & 0xFF,
                            screen >> 8, 0x41, dlist & 0xFF, dlist >> 8};
    std::memcpy(m.mem.memory5200 + dlist, list, sizeof list);
    for (int i = 0; i < 40; ++i) m.mem[static_cast<uint16_t>(screen + i)] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < 1024; ++i) m.mem[static_cast<uint16_t>(charset + i)] = static_cast<uint8_t>(i * 91);
    m.mem[0xD400] = 0x22;
    m.mem[0xD402] = dlist & 0xFF;
    m.mem[0xD403] = dlist >> 8;
    m.mem[0xD409] = charset >> 8;
    m.mem[0xC017] = 0x0E;
    m.mem[0xC01A] = 0x94;
    m.antic.dladdr = dlist + 3;
    m.antic.next_mode_line = 32;
}

// Row 32 drawn again and again, as the standard run loop draws it.
void draw_row(Machine &m) {
    Antic &a = m.antic;
    a.vcount = 32;
    a.next_mode_line = 40;
    a.mode_y = 0;
    m.video.tracked = true;
    pf_line_render(m);
    m.video.tracked = false;
}

[[gnu::noinline]] void text_lines_drawn(Machine &m) {
    for (int i = 0; i < lines; ++i) {
        m.mem[screen] = static_cast<uint8_t>(i);
        draw_row(m);
    }
}

[[gnu::noinline]] void text_lines_kept(Machine &m) {
    for (int i = 0; i < lines; ++i) draw_row(m);
}

[[gnu::noinline]] void silent_frames(Machine &m) {
    for (int i = 0; i < lines; ++i) generate_frame_sound(m);
}

} // namespace

int main() {
    auto machine = std::make_unique<Machine>();
    Machine &m = *machine;
    reset_machine(m);
    build(m);
    // The first line fetches the instruction; the ones after draw its row.
    m.antic.vcount = 32;
    m.video.tracked = true;
    pf_line_render(m);
    m.video.tracked = false;
    text_lines_drawn(m);
    text_lines_kept(m);
    silent_frames(m);
    std::printf("lines=%d frames=%d\n", lines, lines);
    return 0;
}
