// The window program: start-up, the menu, the main loop between the menu and runs of the console,
// the joystick calibration, and the library's dialogs at the view's scale.
#pragma once
#include "host/host.h"

#include <optional>
#include <string>
#include <vector>

constexpr int ctrl_o = 15; // the shortcut of the alerts' OK buttons

// Menu settings, kept in the dialog's flags and slider, and in the settings file.
extern DIALOG dlg_main[29];
enum : int {
    menu_keyboard = 3,
    menu_joystick = 4,
    menu_mouse = 5,
    menu_normal_mode = 6,
    menu_debug_mode = 7,
    menu_sound_on = 8,
    menu_sound_off = 9,
    menu_volume = 11,
    menu_calibrate = 12,
    menu_load_rom = 13,
    menu_ok = 14,
    menu_quit = 15,
    menu_throttle_none = 17,
    menu_throttle_60 = 18,
    menu_throttle_30 = 19,
    menu_scanlines = 21,
    menu_normal_video = 22,
    menu_model_standard = 24,
    menu_model_console = 25,
    menu_view_keys = 26, // closes the menu on Alt+1 to Alt+4 and Alt+Enter
    menu_no_joystick = 27,
};
// The settings from the menu's choices, and the choices from the settings, which F8 and the settings
// file may have changed since the menu was last shown; without a joystick, the keyboard.
void apply_menu_settings();
void menu_from_settings();

// The dialogs, drawn on the display at the largest whole multiple of 320 x 240 that fits it.
// The menu: the index of the entry that closed it, or -1 for Esc.
int show_menu();
// The file selector on `path`; false when it was cancelled.
bool select_cartridge(char *path, int size);
// An alert with one OK button (Enter, Esc or Ctrl+O).
void message_box(const char *line1, const char *line2);
// From now on the dialogs rest between their polls.
void rest_in_dialogs();
// The font `factor` times the library's 8 x 8 one (the library's own at 1).
FONT *scaled_font(int factor);

// The joystick at start-up: the one joy.ini names, or one found now, calibrated; with none found,
// nothing is asked and joy.ini says so.
void start_joystick();
// The menu's Calibrate: 0 when a joystick was calibrated, 1 when none was found.
int cal_joy();

// One run of the console, from the sound's start until the halt key or the monitor's quit.
void run_console(Machine &m);

struct WindowOptions {
    std::string bios, cart;                    // empty when not given
    CartLayout layout = CartLayout::automatic; // forces the layout of every 16 KB cartridge loaded
    std::optional<Model> model;                // the menu's model at start, over the settings file's
    std::string symbols;                       // the monitor's names for the cartridge given
};
// The window program's command line after the program's name; an error naming the argument at
// fault, or empty.
std::string parse_window(const std::vector<std::string> &args, WindowOptions &options);
int run_window(const WindowOptions &options);
