// Host input: the keyboard poll with the keypad and hot keys, the controllers' sticks and buttons
// from the keyboard, joystick and mouse, and the on-screen messages.
#include "host/host.h"

int mdx, mdy;
bool halt_requested;

// clang-format off
const ControllerKeys default_controller_keys[2] = {
    {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_SPACE, KEY_M,
     {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_F5, KEY_F6, KEY_F1, KEY_F2, KEY_F3}},
    {KEY_E, KEY_X, KEY_S, KEY_D, KEY_BACKSPACE, 0,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, KEY_DEL, KEY_ENTER, KEY_SLASH, KEY_ASTERISK, KEY_MINUS_PAD}},
};
// clang-format on
ControllerKeys controller_keys[2] = {default_controller_keys[0], default_controller_keys[1]};

namespace {
constexpr uint16_t RTC_LO = 0x0002;

// A keypad key taken from the key buffer (a tap, or a scripted press) stays down for this many
// frames, so that a tap shorter than a frame still reaches a program that scans the two keypads
// in turn; a key held on the host's keyboard stays down for as long as it is held.
constexpr int tap_frames = 6;
// The frames each controller's tapped key stays down: a new tap on a controller lets go of the last.
int tap_left[2][keypad_keys];

// What the key taken this frame asks for, beside the hot keys' own work.
struct Poll {
    Machine &m;
    bool top_button[2] = {};
};

void halt(Poll &p, int) {
    log_flush(p.m); // the count of a repeated line belongs before this one
    std::fprintf(logfile, "Halt pressed!\n");
    halt_requested = true;
}

// The game stands still until P, Enter or Space; the keys typed meanwhile are the pause's, and Esc
// or F4 ends the run from it.
void pause(Poll &p, int) {
    const bool sound_held = hold_sound(true);
    auto draw = [] {
        if (host_screen) textout_ex(host_screen, font, "*PAUSED*", 128, 100, 15, 0);
    };
    draw();
    show_screen();
    host_rest(500);
    while (host_keypressed() || host_wait_input()) {
        if (!host_keypressed()) continue;
        const int scancode = host_readkey() >> 8;
        if (take_view_key(scancode)) {
            if (host_screen && frame_bitmap) blit_frame(frame_bitmap, host_screen);
            draw();
            show_screen();
        } else if (scancode == KEY_ESC || scancode == KEY_F4) {
            halt(p, 0);
            break;
        } else if (scancode == KEY_P || scancode == KEY_ENTER || scancode == KEY_SPACE) {
            break;
        }
    }
    if (host_screen) clear_to_color(host_screen, 0);
    hold_sound(sound_held);
}

void tap(int controller, int key_number) {
    for (int &left : tap_left[controller]) left = 0;
    tap_left[controller][key_number] = tap_frames;
}

void toggle_visualiser(Poll &, int) {
    visualise_sound ^= 1;
    host_rest(200);
}

void toggle_fps(Poll &, int) {
    fps_on ^= 1;
    host_rest(500);
}

// Without a joystick the joystick is skipped.
void next_controller(Poll &, int) {
    static const char *const names[3] = {"Controller is now Keyboard.", "Controller is now Joystick.",
                                         "Controller is now Mouse."};
    do whichcon = (whichcon + 1) % 3;
    while (whichcon == 1 && num_joysticks == 0);
    show_message(4, 4, names[whichcon], 1000);
}

void save_snapshot(Poll &p, int) {
    show_message(128, 100, SaveState(p.m, "state") == 0 ? "Saved State" : "Save failed", 1000);
}
void load_snapshot(Poll &p, int) {
    show_message(128, 100, LoadState(p.m, "state") == 0 ? "Loaded State" : "Load failed", 1000);
}

void dump_screen(Poll &, int) {
    show_message(4, 4,
                 save_screen_dump("5200dump.pcx") == 0 ? "Screen dump saved as 5200dump.pcx"
                                                       : "Screen dump failed",
                 1000);
}

void set_rtc(Poll &p, int) { p.m.mem[RTC_LO] = 0xFD; }

// Whether a controller's key is down on the host's keyboard; 0 is no key.
bool held(int scancode) { return scancode != 0 && key[scancode]; }

struct KeyAction {
    int scancode;
    void (*act)(Poll &poll, int argument);
    int argument;
};

// The hot keys come before the controllers' keys, which the settings file may remap; the first
// keypad's second keys come last.
// clang-format off
const KeyAction key_table[] = {
    {KEY_P,         pause,             0},
    {KEY_F4,        halt,              0},
    {KEY_F7,        toggle_visualiser, 0},
    {KEY_F8,        next_controller,   0},
    {KEY_F9,        save_snapshot,     0},
    {KEY_F10,       load_snapshot,     0},
    {KEY_F11,       toggle_fps,        0},
    {KEY_F12,       dump_screen,       0},
    {KEY_ESC,       halt,              0},
    {KEY_TILDE,     set_rtc,           0},
};
const struct {
    int scancode, number;
} second_keys[] = {
    {KEY_MINUS, key_star},
    {KEY_EQUALS, key_hash},
    {KEY_PAUSE, key_pause},
};
// clang-format on

// The keypad key a host key types: a controller's own keys first, then the first keypad's second
// keys.
struct KeypadKey {
    int controller = -1, number = 0;
};
KeypadKey keypad_key(int scancode) {
    if (scancode == 0) return {};
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < keypad_keys; ++n)
            if (controller_keys[c].keypad[n] == scancode) return {c, n};
    for (const auto &k : second_keys)
        if (k.scancode == scancode) return {0, k.number};
    return {};
}

void take_key(Poll &poll, int scancode) {
    for (const KeyAction &k : key_table)
        if (k.scancode == scancode) return k.act(poll, k.argument);
    if (scancode == 0) return;
    if (const KeypadKey k = keypad_key(scancode); k.controller >= 0) return tap(k.controller, k.number);
    for (int c = 0; c < 2; ++c)
        if (controller_keys[c].top == scancode) poll.top_button[c] = true;
}

// The keys a controller's keypad holds this frame: those held down on the host's keyboard (not
// while they are a view key's) and those still down from a tap.
uint16_t keypad_held(int controller) {
    unsigned keys = 0;
    auto add_held = [&](int scancode) {
        if (!held(scancode) || is_view_key(scancode)) return;
        const KeypadKey k = keypad_key(scancode);
        if (k.controller == controller) keys |= 1u << k.number;
    };
    for (const ControllerKeys &c : controller_keys)
        for (int scancode : c.keypad) add_held(scancode);
    for (const auto &k : second_keys) add_held(k.scancode);
    for (int n = 0; n < keypad_keys; ++n) {
        if (tap_left[controller][n] == 0) continue;
        keys |= 1u << n;
        --tap_left[controller][n];
    }
    return static_cast<uint16_t>(keys);
}

// A pair of keys standing in for one axis.
uint8_t key_pot(int low_key, int high_key) { return digital_pot(held(low_key), held(high_key)); }

// The first controller's stick by whichcon: keyboard, joystick, mouse (movement since the last frame).
void first_stick(ControllerInput &c) {
    const ControllerKeys &keys = controller_keys[0];
    switch (whichcon) {
    case 1:
        c.pot_x = analogue_pot(joy[0].stick[0].axis[0].pos);
        c.pot_y = analogue_pot(joy[0].stick[0].axis[1].pos);
        break;
    case 2:
        c.pot_x = analogue_pot(mdx / 2);
        c.pot_y = analogue_pot(mdy / 2);
        break;
    default: c.pot_x = key_pot(keys.left, keys.right); c.pot_y = key_pot(keys.up, keys.down);
    }
}
} // namespace

void do_keys(Machine &m) {
    Poll poll{m};
    host_take_events();
    if (host_keypressed()) {
        const int scancode = host_readkey() >> 8;
        if (!take_view_key(scancode)) take_key(poll, scancode);
    }
    if (whichcon == 1) host_poll_joystick();
    if (whichcon == 2) do_mouse();
    ControllerInput &first = m.input.controller[0], &second = m.input.controller[1];
    const ControllerKeys &keys2 = controller_keys[1];
    first.keypad = keypad_held(0);
    second.keypad = keypad_held(1);
    first_stick(first);
    second.pot_x = key_pot(keys2.left, keys2.right);
    second.pot_y = key_pot(keys2.up, keys2.down);
    // Every device's button fires, whichever controller type is chosen.
    first.trigger = joy[0].button[0].b || (mouse_b & 1) || held(controller_keys[0].fire);
    second.trigger = held(keys2.fire);
    first.top_button = poll.top_button[0] || joy[0].button[1].b;
    second.top_button = poll.top_button[1];
}

void release_keypad() {
    for (auto &controller : tap_left)
        for (int &left : controller) left = 0;
}

void do_mouse() { host_get_mouse_mickeys(&mdx, &mdy); }

void show_message(int x, int y, const char *message, unsigned ms) {
    if (host_screen) textout_ex(host_screen, font, message, x, y, 15, 0);
    show_screen();
    host_rest(ms);
    if (host_screen) clear_to_color(host_screen, 0);
}
