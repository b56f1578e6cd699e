// The window program: start-up, the menu, the main loop between the menu and runs of the console,
// and the joystick calibration.
#pragma once
#include "host/host.h"

constexpr int ctrl_o = 15; // the shortcut of the alerts' OK buttons

// Menu settings, kept in the dialog's flags and slider for the process's life.
extern DIALOG dlg_main[24];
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
};
void apply_menu_settings();

int cal_joy();

// One run of the console, from the sound's start until the halt key or the monitor's quit.
void run_console(Machine &m);

// `layout` forces the layout of every 16 KB cartridge the window loads.
int run_window(const char *cart, CartLayout layout);
