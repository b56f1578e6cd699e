// Host input: the keyboard poll with the keypad and hot keys, the mouse poll, joystick calibration.
#include "front/front.h"
#include "front/internal.h"

#include "cpu/cpu.h"
#include "memory/memory.h"
#include "pokey/pokey.h"
#include "video/video.h"

// Turns host key presses into keypad codes, interrupts and front-end actions, and also polls the
// mouse, calibrates the joystick and saves the screen. do_keys takes at most one key a call, looks
// it up in key_table and runs the row's action. Keypad actions just leave a code in kbcode or
// kbcode2; do_keys then delivers the one for the controller that CONSOL selects. The other actions
// work at once, and those that show a message hold up the caller until it is cleared.
uint8_t kbcode, kbcode2;
int mdx, mdy;

namespace {
constexpr uint16_t KBCODE = 0xE809, CONSOL = 0xC01F, RTC_LO = 0x0002;
constexpr uint8_t irq_break = 0x80, irq_keyboard = 0x40;

// Draws a message on the screen, keeps it there for `ms`, then clears the screen.
void show_message(int x, int y, const char *message, unsigned ms) {
    if (host_screen) textout_ex(host_screen, font, message, x, y, 15, 0);
    host_rest(ms);
    if (host_screen) clear_to_color(host_screen, 0);
}

// A pending interrupt is a 0 bit in irqst, so raising one clears its bit. That happens even when
// irqen masks the interrupt; the processor is interrupted only when the same bit is set in irqen.
void raise_irq(uint8_t bit) {
    irqst &= static_cast<uint8_t>(~bit);
    if (irqen & bit) irq6502();
}

void key_break(int) { raise_irq(irq_break); }

void pause(int) {
    if (host_screen) textout_ex(host_screen, font, "*PAUSED*", 128, 100, 15, 0);
    // Gives the user half a second to let go of the P that started the pause. The loop below reads
    // the key's present state, so a P still down would end the pause at once.
    host_rest(500);
    while (!key[KEY_P] && !key[KEY_ENTER] && !key[KEY_SPACE] && host_wait_input()) {
    }
    host_rest(200);
    if (host_screen) clear_to_color(host_screen, 0);
}

void halt(int) {
    std::fprintf(logfile, "Halt pressed!\n");
    timerTicks = 20;
    // The same flag ends a scripted run, in frame_done.
    running = 0;
}

void first_keypad(int code) { kbcode = static_cast<uint8_t>(code); }
void second_keypad(int code) { kbcode2 = static_cast<uint8_t>(code); }

void toggle_visualiser(int) {
    visualise_sound ^= 1;
    host_rest(200);
}

void toggle_fps(int) {
    fps_on ^= 1;
    host_rest(500);
}

void next_controller(int) {
    static const char *const names[3] = {"Controller is now Keyboard.", "Controller is now Joystick.",
                                         "Controller is now Mouse."};
    // Cycles 0, 1, 2 and back to 0, in the order of `names`, which is indexed with the result.
    whichcon = (whichcon + 1) % 3;
    show_message(4, 4, names[whichcon], 1000);
}

void save_snapshot(int) {
    show_message(128, 100, SaveState("state") == 0 ? "Saved State" : "Save failed", 1000);
}
void load_snapshot(int) {
    show_message(128, 100, LoadState("state") == 0 ? "Loaded State" : "Load failed", 1000);
}

void dump_screen(int) {
    // The dump comes before the message, which would otherwise be in the picture.
    save_screen_dump("5200dump.pcx");
    show_message(4, 4, "Screen dump saved as 5200dump.pcx", 1000);
}

void set_rtc(int) { gameImage[RTC_LO] = 0xFD; }

// A row binds one host key to an action. `argument` is the keypad code for the two keypad actions,
// and 0 for the others, which ignore it. Keypad codes run from 1 to 15, since 0 means that no key
// is down.
struct KeyAction {
    int scancode;
    void (*act)(int argument);
    int argument;
};

// clang-format off
const KeyAction key_table[] = {
    {KEY_M,         key_break,         0},
    {KEY_P,         pause,             0},
    {KEY_0,         first_keypad,      2},
    {KEY_1,         first_keypad,      15},
    {KEY_2,         first_keypad,      14},
    {KEY_3,         first_keypad,      13},
    {KEY_4,         first_keypad,      11},
    {KEY_5,         first_keypad,      10},
    {KEY_6,         first_keypad,      9},
    {KEY_7,         first_keypad,      7},
    {KEY_8,         first_keypad,      6},
    {KEY_9,         first_keypad,      5},
    {KEY_F1,        first_keypad,      12}, // Start
    {KEY_F2,        first_keypad,      8},  // Pause
    {KEY_F3,        first_keypad,      4},  // Reset
    {KEY_F4,        halt,              0},
    {KEY_F5,        first_keypad,      3},  // *
    {KEY_F6,        first_keypad,      1},  // #
    {KEY_F7,        toggle_visualiser, 0},
    {KEY_F8,        next_controller,   0},
    {KEY_F9,        save_snapshot,     0},
    {KEY_F10,       load_snapshot,     0},
    {KEY_F11,       toggle_fps,        0},
    {KEY_F12,       dump_screen,       0},
    {KEY_ESC,       halt,              0},
    {KEY_TILDE,     set_rtc,           0},
    {KEY_MINUS,     first_keypad,      3},  // *
    {KEY_EQUALS,    first_keypad,      1},  // #
    {KEY_ENTER,     second_keypad,     1},  // #
    {KEY_SLASH,     second_keypad,     12}, // Start
    {KEY_DEL,       second_keypad,     3},  // *
    {KEY_ASTERISK,  second_keypad,     8},  // Pause
    {KEY_MINUS_PAD, second_keypad,     4},  // Reset
    {KEY_PAUSE,     first_keypad,      8},  // Pause
};
// clang-format on

void deliver_keypad(uint8_t code) {
    // The code sits above bit 0, which is always set: key 1 has code 15 and is stored as 31.
    // Without a key the register becomes 1 and no interrupt is raised.
    gameImage[KBCODE] = static_cast<uint8_t>(code * 2 + 1);
    if (code) raise_irq(irq_keyboard);
}
} // namespace

void do_keys() {
    // Clearing both codes makes a press last for a single poll; a code for the controller not
    // selected now is dropped, not kept for later.
    kbcode = 0;
    kbcode2 = 0;
    if (host_keypressed()) {
        // The scancode is in the bits above the low byte, which holds the character.
        int scancode = host_readkey() >> 8;
        for (const KeyAction &k : key_table) {
            if (k.scancode == scancode) {
                k.act(k.argument);
                break;
            }
        }
    }
    // The low two bits of CONSOL choose the controller: 0 the first, 1 the second. With 2 or 3 the
    // keyboard register keeps its old value.
    switch (gameImage[CONSOL] & 3) {
    case 0: deliver_keypad(kbcode); break;
    case 1: deliver_keypad(kbcode2); break;
    default: break; // neither controller is being scanned
    }
}

void do_mouse() { host_get_mouse_mickeys(&mdx, &mdy); }

int cal_joy() {
    if (host_screen) {
        clear_to_color(host_screen, 0);
        textout_ex(host_screen, font, "Joystick Calibration", 8, 8, 15, 0);
    }
    // install_joystick does nothing while a driver is installed, so the old one has to go first.
    // The stick must be centred before the new one is installed, because its position at that
    // moment is taken as the centre.
    remove_joystick();
    alert("Centre joystick.", "Then click OK.", "", "OK", "OK", ctrl_o, ctrl_o);
    if (install_joystick(JOY_TYPE_AUTODETECT) != 0) {
        std::fprintf(logfile, "Joystick error - not installed\n");
        return 1;
    }
    if (host_screen) {
        textprintf_ex(host_screen, font, 8, 16, 15, 0, "%d joysticks installed.", num_joysticks);
        textprintf_ex(host_screen, font, 8, 24, 15, 0, "Sticks: %d,  Buttons: %d", joy[0].num_sticks,
                      joy[0].num_buttons);
        textprintf_ex(host_screen, font, 8, 32, 15, 0, "Stick 0 num_axis: %d", joy[0].stick[0].num_axis);
    }
    alert(calibrate_joystick_name(0), "Then click OK.", "", "OK", "OK", ctrl_o, ctrl_o);
    if (calibrate_joystick(0) != 0 && host_screen)
        textout_ex(host_screen, font, "Joystick calibration failed!", 8, 200, 15, 0);
    save_joystick_data("joy.ini");
    return 0;
}

int save_screen_dump(const char *path) {
    if (!host_screen || !buffer) return -1;
    // The picture is the 320 by 240 area at the top left of host_screen. It goes through `buffer`,
    // whose contents are overwritten; the palette is saved along with it because the pixels are
    // 8-bit palette indices.
    blit(host_screen, buffer, 0, 0, 0, 0, 320, 240);
    return save_pcx(path, buffer, pal5200);
}
