// Host input: the keyboard poll with the keypad and hot keys, the controllers' sticks and buttons
// from the keyboard, joystick and mouse, and the screen dump.
#include "host/host.h"

int mdx, mdy;
bool halt_requested;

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
    bool top_button = false;
};

// Draws a message on the screen, keeps it there for `ms`, then clears the screen.
void show_message(int x, int y, const char *message, unsigned ms) {
    if (host_screen) textout_ex(host_screen, font, message, x, y, 15, 0);
    host_rest(ms);
    if (host_screen) clear_to_color(host_screen, 0);
}

void key_break(Poll &p, int) { p.top_button = true; }

void pause(Poll &, int) {
    if (host_screen) textout_ex(host_screen, font, "*PAUSED*", 128, 100, 15, 0);
    host_rest(500);
    while (!key[KEY_P] && !key[KEY_ENTER] && !key[KEY_SPACE] && host_wait_input()) {
    }
    host_rest(200);
    if (host_screen) clear_to_color(host_screen, 0);
}

void halt(Poll &p, int) {
    log_flush(p.m); // the count of a repeated line belongs before this one
    std::fprintf(logfile, "Halt pressed!\n");
    halt_requested = true;
}

void tap(int controller, int key_number) {
    for (int &left : tap_left[controller]) left = 0;
    tap_left[controller][key_number] = tap_frames;
}
void first_keypad(Poll &, int key_number) { tap(0, key_number); }
void second_keypad(Poll &, int key_number) { tap(1, key_number); }

void toggle_visualiser(Poll &, int) {
    visualise_sound ^= 1;
    host_rest(200);
}

void toggle_fps(Poll &, int) {
    fps_on ^= 1;
    host_rest(500);
}

void next_controller(Poll &, int) {
    static const char *const names[3] = {"Controller is now Keyboard.", "Controller is now Joystick.",
                                         "Controller is now Mouse."};
    whichcon = (whichcon + 1) % 3;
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

struct KeyAction {
    int scancode;
    void (*act)(Poll &poll, int argument);
    int argument;
};

// clang-format off
const KeyAction key_table[] = {
    {KEY_M,         key_break,         0},
    {KEY_P,         pause,             0},
    {KEY_0,         first_keypad,      0},
    {KEY_1,         first_keypad,      1},
    {KEY_2,         first_keypad,      2},
    {KEY_3,         first_keypad,      3},
    {KEY_4,         first_keypad,      4},
    {KEY_5,         first_keypad,      5},
    {KEY_6,         first_keypad,      6},
    {KEY_7,         first_keypad,      7},
    {KEY_8,         first_keypad,      8},
    {KEY_9,         first_keypad,      9},
    {KEY_F1,        first_keypad,      key_start},
    {KEY_F2,        first_keypad,      key_pause},
    {KEY_F3,        first_keypad,      key_reset},
    {KEY_F4,        halt,              0},
    {KEY_F5,        first_keypad,      key_star},
    {KEY_F6,        first_keypad,      key_hash},
    {KEY_F7,        toggle_visualiser, 0},
    {KEY_F8,        next_controller,   0},
    {KEY_F9,        save_snapshot,     0},
    {KEY_F10,       load_snapshot,     0},
    {KEY_F11,       toggle_fps,        0},
    {KEY_F12,       dump_screen,       0},
    {KEY_ESC,       halt,              0},
    {KEY_TILDE,     set_rtc,           0},
    {KEY_MINUS,     first_keypad,      key_star},
    {KEY_EQUALS,    first_keypad,      key_hash},
    {KEY_ENTER,     second_keypad,     key_hash},
    {KEY_SLASH,     second_keypad,     key_start},
    {KEY_DEL,       second_keypad,     key_star},
    {KEY_ASTERISK,  second_keypad,     key_pause},
    {KEY_MINUS_PAD, second_keypad,     key_reset},
    {KEY_PAUSE,     first_keypad,      key_pause},
};
// clang-format on

// The keys a controller's keypad holds this frame: those held down on the host's keyboard and
// those still down from a tap.
uint16_t keypad_held(int controller) {
    void (*const act)(Poll &, int) = controller == 0 ? first_keypad : second_keypad;
    unsigned keys = 0;
    for (const KeyAction &k : key_table)
        if (k.act == act && key[k.scancode]) keys |= 1u << k.argument;
    for (int n = 0; n < keypad_keys; ++n) {
        if (tap_left[controller][n] == 0) continue;
        keys |= 1u << n;
        --tap_left[controller][n];
    }
    return static_cast<uint16_t>(keys);
}

// A pair of keys standing in for one axis.
uint8_t key_pot(int low_key, int high_key) { return digital_pot(key[low_key], key[high_key]); }

// The first controller's stick by whichcon: keyboard, joystick, mouse (movement since the last frame).
void first_stick(ControllerInput &c) {
    switch (whichcon) {
    case 1:
        c.pot_x = analogue_pot(joy[0].stick[0].axis[0].pos);
        c.pot_y = analogue_pot(joy[0].stick[0].axis[1].pos);
        break;
    case 2:
        c.pot_x = analogue_pot(mdx / 2);
        c.pot_y = analogue_pot(mdy / 2);
        break;
    default: c.pot_x = key_pot(KEY_LEFT, KEY_RIGHT); c.pot_y = key_pot(KEY_UP, KEY_DOWN);
    }
}
} // namespace

void do_keys(Machine &m) {
    Poll poll{m};
    if (host_keypressed()) {
        int scancode = host_readkey() >> 8;
        for (const KeyAction &k : key_table) {
            if (k.scancode == scancode) {
                k.act(poll, k.argument);
                break;
            }
        }
    }
    if (whichcon == 1) host_poll_joystick();
    if (whichcon == 2) do_mouse();
    ControllerInput &first = m.input.controller[0], &second = m.input.controller[1];
    first.keypad = keypad_held(0);
    second.keypad = keypad_held(1);
    first_stick(first);
    second.pot_x = key_pot(KEY_S, KEY_D);
    second.pot_y = key_pot(KEY_E, KEY_X);
    // Every device's button fires, whichever controller type is chosen.
    first.trigger = joy[0].button[0].b || (mouse_b & 1) || key[KEY_SPACE];
    second.trigger = key[KEY_BACKSPACE];
    first.top_button = poll.top_button || joy[0].button[1].b;
    second.top_button = false;
}

void release_keypad() {
    for (auto &controller : tap_left)
        for (int &left : controller) left = 0;
}

void do_mouse() { host_get_mouse_mickeys(&mdx, &mdy); }

int save_screen_dump(const char *path) {
    if (!host_screen || !buffer) return -1;
    blit(host_screen, buffer, 0, 0, 0, 0, 320, 240);
    return save_pcx_file(path, buffer, pal5200);
}
