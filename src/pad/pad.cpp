/*
 * Turns a gamepad's state into the console controller's keypad bits, pots and buttons, and
 * stretches short keyboard taps over several frames. pad_controller keeps no state: it merges the
 * bound buttons and the right stick into the keypad, then reads either L2's digits or the left
 * stick and d-pad. KeypadTaps holds a countdown per key, set by tap and run down by take, so take
 * belongs once a frame for each controller.
 */
#include "pad/pad.h"

#include <cmath>
#include <cstdlib>

const PadBinding pad_keypad[] = {
    {pad_start, key_start}, {pad_select, key_pause}, {pad_l3, key_reset},
    {pad_l, key_star},      {pad_r, key_hash},       {pad_x, 0},
};
const int pad_keypad_count = sizeof pad_keypad / sizeof pad_keypad[0];

namespace {

constexpr uint16_t bit(unsigned key) { return static_cast<uint16_t>(1u << key); }

const uint8_t keypad_grid[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};

// The grid's row or column for an axis: 0, 1 or 2.
int grid_place(bool low, bool high) { return low ? 0 : high ? 2 : 1; }

// The digit where the right stick points, by eighths of a turn (tan 22.5 degrees is 0.414); 5 when
// it is not pushed far enough.
uint8_t right_stick_digit(int x, int y) {
    const long ax = std::labs(x), ay = std::labs(y);
    if (ax * ax + ay * ay < long(right_stick_threshold) * right_stick_threshold) return 5;
    // Both hold on a diagonal. For x 20000, y -10000, 10,000,000 exceeds 8,280,000, giving 3; at y
    // -8000 the row stays in the middle, giving 6.
    const bool across = 1000 * ay > 414 * ax, along = 1000 * ax > 414 * ay;
    return keypad_grid[grid_place(across && y < 0, across && y > 0)]
                      [grid_place(along && x < 0, along && x > 0)];
}

} // namespace

void KeypadTaps::tap(int controller, int key) {
    if (key < 0 || key >= keypad_keys) return;
    for (int &frames : left[controller & 1]) frames = 0;
    left[controller & 1][key] = tap_frames;
}

uint16_t KeypadTaps::take(int controller) {
    uint16_t keys = 0;
    for (int n = 0; n < keypad_keys; ++n)
        if (left[controller & 1][n] > 0) {
            keys |= bit(static_cast<unsigned>(n));
            --left[controller & 1][n];
        }
    return keys;
}

void KeypadTaps::release() { *this = {}; }

void stick_offset(int x, int y, const StickFeel &feel, int &dx, int &dy) {
    dx = dy = 0;
    const double throw_ = std::hypot(double(x), double(y)), dead = feel.deadzone * axis_full / 100.0;
    // Also keeps both divisors below from being zero, even with no deadzone and a centred stick.
    if (throw_ <= dead || dead >= axis_full) return;
    // One factor for both axes keeps the stick's direction. Full throw along one axis at 100
    // percent gives pot_max - pot_centre; diagonals or a higher sensitivity can exceed that, as
    // nothing is clamped here.
    const double scale =
        (throw_ - dead) / (axis_full - dead) * feel.sensitivity / 100.0 * (pot_max - pot_centre) / throw_;
    dx = static_cast<int>(std::lround(x * scale));
    dy = static_cast<int>(std::lround(y * scale));
}

ControllerInput pad_controller(const PadState &pad, const StickFeel &feel) {
    const bool up = pad.held(pad_up), down = pad.held(pad_down), left = pad.held(pad_left),
               right = pad.held(pad_right);
    ControllerInput c;
    for (const PadBinding &b : pad_keypad)
        if (pad.held(b.button)) c.keypad |= bit(b.key);
    // Pressing the stick overrides its lean, so only 5 is typed.
    if (pad.held(pad_r3))
        c.keypad |= bit(5);
    else if (const uint8_t digit = right_stick_digit(pad.right_x, pad.right_y); digit != 5)
        c.keypad |= bit(digit);
    // With L2 held the stick stays centred and the buttons type digits: B the d-pad's place on the
    // grid, A 0.
    if (pad.held(pad_l2)) {
        // Up and left together type 1; no direction types 5.
        if (pad.held(pad_b)) c.keypad |= bit(keypad_grid[grid_place(up, down)][grid_place(left, right)]);
        if (pad.held(pad_a)) c.keypad |= bit(0);
        return c;
    }
    int dx, dy;
    stick_offset(pad.left_x, pad.left_y, feel, dx, dy);
    // The d-pad wins on its axis.
    c.pot_x = left || right ? digital_pot(left, right) : analogue_pot(dx);
    c.pot_y = up || down ? digital_pot(up, down) : analogue_pot(dy);
    c.trigger = pad.held(pad_b);
    c.top_button = pad.held(pad_a);
    return c;
}
