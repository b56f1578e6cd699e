// The window program: start-up, the menu, the main loop between the menu and runs of the console,
// and the joystick calibration.
#pragma once
#include "host/host.h"

constexpr int ctrl_o = 15; // the shortcut of the alerts' OK buttons

// Menu settings, kept in the dialog's flags and slider for the process's life.
extern DIALOG dlg_main[27];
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
};
void apply_menu_settings();
// The model the menu has chosen, for the next run; a model from the command line selects its entry.
extern Model menu_model;
void choose_menu_model(Model model);

int cal_joy();

// One run of the console, from the sound's start until the halt key or the monitor's quit.
void run_console(Machine &m);

// The window program, with a cartridge from the command line or none. `layout` forces the layout of
// every 16 KB cartridge the window loads; `model` is the machine to start with.
int run_window(const char *cart, CartLayout layout, Model model);
