// Host input: the keyboard poll with the keypad and hot keys, the controllers' sticks and buttons
// from the keyboard, joystick and mouse, and the on-screen messages.
#include "host/host.h"
#include "pad/pad.h"

namespace {
constexpr uint16_t RTC_LO = 0x0002;

// A keypad key taken from the key buffer (a tap, or a scripted press) is tapped; a key held on the
// host's keyboard stays down for as long as it is held.
KeypadTaps taps;

// Whether the window had the keyboard at the last poll: the log says when that changes, which tells
// why a game paused, or that it ran on.
bool had_keyboard = true;

// What the key taken this frame asks for, beside the hot keys' own work.
struct Poll {
    Machine &m;
    bool top_button[2] = {};
};

void halt(Poll &p, int) {
    log_flush(p.m); // the count of a repeated line belongs before this one
    std::fprintf(logfile, "Halt pressed!\n");
    host.halt_requested = true;
}

// The game stands still until P, Enter or Space, or for a pause of a window that lost the keyboard
// until it has it again; the keys typed meanwhile are the pause's, and Esc or F4 ends the run from it.
void pause(Poll &p, int until_focused) {
    const bool sound_held = hold_sound(true);
    auto draw = [] {
        if (host.screen) textout_ex(host.screen, font, "*PAUSED*", 128, 100, 15, 0);
    };
    draw();
    show_screen();
    host_rest(500);
    while (host_keypressed() || host_wait_input()) {
        if (until_focused && window_focused()) break;
        if (!host_keypressed()) continue;
        const int scancode = host_readkey() >> 8;
        if (take_view_key(scancode)) {
            if (host.screen && host.frame_bitmap) blit_frame(host.frame_bitmap, host.screen);
            draw();
            show_screen();
        } else if (scancode == KEY_ESC || scancode == KEY_F4) {
            halt(p, 0);
            break;
        } else if (scancode == KEY_P || scancode == KEY_ENTER || scancode == KEY_SPACE) {
            break;
        }
    }
    if (host.screen) clear_to_color(host.screen, 0);
    hold_sound(sound_held);
}

void toggle_visualiser(Poll &, int) {
    host.visualise_sound ^= 1;
    host_rest(200);
}

void toggle_fps(Poll &, int) {
    host.fps_on ^= 1;
    host_rest(500);
}

// Without a joystick the joystick is skipped.
void next_controller(Poll &, int) {
    static const char *const names[3] = {"Controller is now Keyboard.", "Controller is now Joystick.",
                                         "Controller is now Mouse."};
    do settings.controller = (settings.controller + 1) % 3;
    while (settings.controller == 1 && num_joysticks == 0);
    show_message(4, 4, names[settings.controller], 1000);
}

void save_snapshot(Poll &p, int) { show_message(128, 100, save_slot(p.m, host.slot).c_str(), 1000); }
void load_snapshot(Poll &p, int) { show_message(128, 100, load_slot(p.m, host.slot).c_str(), 1000); }

void choose_slot(Poll &, int step) {
    host.slot = (host.slot + step + state_slots) % state_slots;
    notify("Slot " + std::to_string(host.slot));
}

// Shift+Tab; Tab alone goes fast only while it is held.
void toggle_fast_forward(Poll &, int) {
    if (!(key_shifts & KB_SHIFT_FLAG)) return;
    host.fast_toggle = !host.fast_toggle;
    notify(host.fast_toggle ? "Fast-forward on" : "Fast-forward off");
}

void dump_screen(Poll &, int) {
    const std::string name = next_screenshot_name(settings.screenshot);
    const bool saved = save_screen_dump(name.c_str()) == 0;
    if (!saved) report_unwritten(name.c_str());
    show_message(4, 4, saved ? ("Screen dump saved as " + name).c_str() : "Screen dump failed", 1000);
}

void nothing(Poll &, int) {}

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
    {KEY_OPENBRACE, choose_slot,       -1},
    {KEY_CLOSEBRACE, choose_slot,      1},
    {KEY_TAB,       toggle_fast_forward, 0},
    {KEY_R,         nothing,           0}, // rewinds while held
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
            if (settings.keys[c].keypad[n] == scancode) return {c, n};
    for (const auto &k : second_keys)
        if (k.scancode == scancode) return {0, k.number};
    return {};
}

void take_key(Poll &poll, int scancode) {
    for (const KeyAction &k : key_table)
        if (k.scancode == scancode) return k.act(poll, k.argument);
    if (scancode == 0) return;
    if (const KeypadKey k = keypad_key(scancode); k.controller >= 0) return taps.tap(k.controller, k.number);
    for (int c = 0; c < 2; ++c)
        if (settings.keys[c].top == scancode) poll.top_button[c] = true;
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
    for (const ControllerKeys &c : settings.keys)
        for (int scancode : c.keypad) add_held(scancode);
    for (const auto &k : second_keys) add_held(k.scancode);
    return static_cast<uint16_t>(keys | taps.take(controller));
}

// A pair of keys standing in for one axis.
uint8_t key_pot(int low_key, int high_key) { return digital_pot(held(low_key), held(high_key)); }

// The first controller's stick from the device chosen: keyboard, joystick or mouse (its movement
// since the last frame).
void first_stick(ControllerInput &c) {
    const ControllerKeys &keys = settings.keys[0];
    switch (settings.controller) {
    case 1:
        c.pot_x = analogue_pot(joy[0].stick[0].axis[0].pos);
        c.pot_y = analogue_pot(joy[0].stick[0].axis[1].pos);
        break;
    case 2:
        c.pot_x = analogue_pot(host.mdx / 2);
        c.pot_y = analogue_pot(host.mdy / 2);
        break;
    default: c.pot_x = key_pot(keys.left, keys.right); c.pot_y = key_pot(keys.up, keys.down);
    }
}
} // namespace

void do_keys(Machine &m) {
    Poll poll{m};
    host_take_events();
    if (const bool has = window_focused(); has != had_keyboard) {
        had_keyboard = has;
        log_flush(m);
        std::fprintf(logfile,
                     has ? "The window has the keyboard again.\n" : "The window lost the keyboard.\n");
    }
    // The monitor waits at its prompt anyway.
    if (settings.pause_on_focus_loss && !settings.debug_mode && !window_focused()) pause(poll, 1);
    if (host_keypressed()) {
        const int scancode = host_readkey() >> 8;
        if (!take_view_key(scancode)) take_key(poll, scancode);
    }
    if (settings.controller == 1) host_poll_joystick();
    if (settings.controller == 2) do_mouse();
    ControllerInput &first = m.input.controller[0], &second = m.input.controller[1];
    const ControllerKeys &keys2 = settings.keys[1];
    first.keypad = keypad_held(0);
    second.keypad = keypad_held(1);
    first_stick(first);
    second.pot_x = key_pot(keys2.left, keys2.right);
    second.pot_y = key_pot(keys2.up, keys2.down);
    // Every device's button fires, whichever controller type is chosen.
    first.trigger = joy[0].button[0].b || (mouse_b & 1) || held(settings.keys[0].fire);
    second.trigger = held(keys2.fire);
    first.top_button = poll.top_button[0] || joy[0].button[1].b;
    second.top_button = poll.top_button[1];
    host.rewinding = held(KEY_R);
    host.fast_forward = !host.rewinding && (host.fast_toggle || held(KEY_TAB));
}

void release_keypad() { taps.release(); }

void do_mouse() { host_get_mouse_mickeys(&host.mdx, &host.mdy); }

void show_message(int x, int y, const char *message, unsigned ms) {
    if (host.screen) textout_ex(host.screen, font, message, x, y, 15, 0);
    show_screen();
    host_rest(ms);
    if (host.screen) clear_to_color(host.screen, 0);
}
