// What the hosts share about the console's controllers: the keypad's taps (the window and the web
// page), and a gamepad's layout (the libretro core and the web page). Every key a player needs has a
// button of its own, so no chord is needed; holding L2 still types the keypad's digits on the d-pad,
// as earlier versions did.
#pragma once
#include "machine/machine.h"

#include <cstdint>

// The pad's buttons, numbered as the libretro API numbers the RetroPad's.
enum PadButton : uint8_t {
    pad_b, // the bottom face button
    pad_y, // the left one
    pad_select,
    pad_start,
    pad_up,
    pad_down,
    pad_left,
    pad_right,
    pad_a, // the right face button
    pad_x, // the top one
    pad_l,
    pad_r,
    pad_l2,
    pad_r2,
    pad_l3,
    pad_r3,
    pad_buttons
};

// A keypad key pressed on the host's keyboard stays down for at least tap_frames, so that a press
// shorter than a frame still reaches a program that scans the two keypads in turn, one a frame. A
// new press on a controller lets go of its last.
constexpr int tap_frames = 6;
struct KeypadTaps {
    int left[2][keypad_keys] = {};
    void tap(int controller, int key);
    // The keys of a controller still down from a tap, for this frame.
    uint16_t take(int controller);
    void release();
};

// An axis reads -32,768 to 32,767, left and up negative.
constexpr int axis_full = 32767;

struct PadState {
    uint16_t buttons = 0; // bit n held for PadButton n
    int left_x = 0, left_y = 0, right_x = 0, right_y = 0;
    bool held(PadButton b) const { return buttons >> b & 1; }
};

// How an analogue stick turns into the pots: within the deadzone (a share of the full throw, in
// percent) it is centred; beyond it the rest of the throw covers the pots' whole range, scaled by the
// sensitivity (percent).
struct StickFeel {
    int deadzone = 10;
    int sensitivity = 100;
};

// The console's controller for a pad held so.
ControllerInput pad_controller(const PadState &pad, const StickFeel &feel);
// A stick's offset from the pots' centre on each axis, after the deadzone and the sensitivity.
void stick_offset(int x, int y, const StickFeel &feel, int &dx, int &dy);

// What the pad's buttons do, for the hosts' own descriptions of the layout.
struct PadBinding {
    PadButton button;
    uint8_t key; // a keypad key number (pokey.h)
};
extern const PadBinding pad_keypad[];
extern const int pad_keypad_count;
// The right stick types the keypad digit at its direction on the keypad's 3 x 3 grid: up-left 1, up 2,
// up-right 3, left 4, right 6, down-left 7, down 8, down-right 9; pressed in (R3), 5.
constexpr int right_stick_threshold = axis_full / 2;
