// The main menu: one dialog table whose flags and slider hold the settings for the process's life,
// starting from those of the settings file.
#include "front/front.h"

namespace {
// Holds the main menu and carries its choices to and from `settings`. menu_from_settings selects
// the entries that match the settings, the dialog lets the user change them, and
// apply_menu_settings reads them back. dlg_main is the state both share, and the menu_ constants
// are indices into it, so inserting or moving a row means changing them as well. Radio buttons
// form groups through an equal d1, which choose relies on to keep one of them selected.
void *text(const char *s) { return const_cast<char *>(s); }

// Alt+1 to Alt+4 and Alt+Enter close the menu, and the main loop sets the new view.
int d_view_keys_proc(int msg, DIALOG *, int c) {
    // MSG_XCHAR brings the scancode above the low byte, hence the shift. D_USED_CHAR claims the
    // key, and D_CLOSE ends the dialog; other messages and keys get D_O_K and pass by.
    return msg == MSG_XCHAR && view_key(c >> 8) ? D_CLOSE | D_USED_CHAR : D_O_K;
}
} // namespace

// clang-format off
DIALOG dlg_main[29] = {
    // proc            x    y    w    h    fg  bg  key flags       d1  d2  dp
    // White on dark grey, and the buttons black on light grey: 11.7:1 and 9.1:1.
    {d_box_proc,       20,  40,  280, 174, 15, 2,  0,  0,          0,  0,  nullptr,                nullptr, nullptr},
    {d_text_proc,      24,  42,  196, 16,  15, 2,  0,  0,          0,  0,  text(emu_version),      nullptr, nullptr},
    {d_text_proc,      24,  58,  32,  16,  15, 2,  0,  0,          0,  0,  text("Controller:"),    nullptr, nullptr},
    {d_radio_proc,     120, 58,  8,   8,   15, 2,  0,  D_SELECTED, 2,  0,  text("Keyboard"),       nullptr, nullptr},
    {d_radio_proc,     120, 68,  8,   8,   15, 2,  0,  0,          2,  0,  text("Joystick"),       nullptr, nullptr},
    {d_radio_proc,     120, 78,  8,   8,   15, 2,  0,  0,          2,  0,  text("Mouse"),          nullptr, nullptr},
    {d_radio_proc,     24,  94,  8,   8,   15, 2,  0,  D_SELECTED, 3,  0,  text("Normal mode"),    nullptr, nullptr},
    {d_radio_proc,     24,  104, 8,   8,   15, 2,  0,  0,          3,  0,  text("Debug mode"),     nullptr, nullptr},
    {d_radio_proc,     152, 94,  8,   8,   15, 2,  0,  D_SELECTED, 4,  0,  text("Sound On"),       nullptr, nullptr},
    {d_radio_proc,     152, 104, 8,   8,   15, 2,  0,  0,          4,  0,  text("Sound Off"),      nullptr, nullptr},
    {d_text_proc,      168, 114, 56,  8,   15, 2,  0,  0,          0,  0,  text("Volume:"),        nullptr, nullptr},
    {d_slider_proc,    232, 114, 64,  8,   15, 2,  0,  0,          63, 48, nullptr,                nullptr, nullptr},
    {d_button_proc,    216, 68,  80,  12,  0,  6,  3,  D_EXIT,     0,  0,  text("&Calibrate"),     nullptr, nullptr},
    {d_button_proc,    24,  192, 80,  16,  0,  6,  12, D_EXIT,     0,  0,  text("&Load ROM"),      nullptr, nullptr},
    {d_button_proc,    118, 192, 80,  16,  0,  6,  15, D_EXIT,     0,  0,  text("&OK"),            nullptr, nullptr},
    {d_button_proc,    216, 192, 80,  16,  0,  6,  17, D_EXIT,     0,  0,  text("&Quit"),          nullptr, nullptr},
    {d_text_proc,      24,  134, 80,  16,  15, 2,  0,  0,          0,  0,  text("Throttle:"),      nullptr, nullptr},
    {d_radio_proc,     120, 134, 8,   8,   15, 2,  0,  0,          5,  0,  text("None"),           nullptr, nullptr},
    {d_radio_proc,     120, 144, 8,   8,   15, 2,  0,  D_SELECTED, 5,  0,  text("60 fps"),         nullptr, nullptr},
    {d_radio_proc,     120, 154, 8,   8,   15, 2,  0,  0,          5,  0,  text("30 fps"),         nullptr, nullptr},
    {d_text_proc,      193, 133, 56,  8,   15, 2,  0,  0,          0,  0,  text("Video:"),         nullptr, nullptr},
    {d_radio_proc,     193, 145, 8,   8,   15, 2,  0,  0,          0,  0,  text("Scanlines"),      nullptr, nullptr},
    {d_radio_proc,     193, 155, 8,   8,   15, 2,  0,  D_SELECTED, 0,  0,  text("Normal"),         nullptr, nullptr},
    {d_text_proc,      24,  168, 80,  16,  15, 2,  0,  0,          0,  0,  text("Model:"),         nullptr, nullptr},
    {d_radio_proc,     120, 168, 8,   8,   15, 2,  0,  D_SELECTED, 6,  0,  text("Standard"),       nullptr, nullptr},
    {d_radio_proc,     120, 178, 8,   8,   15, 2,  0,  0,          6,  0,  text("Console"),        nullptr, nullptr},
    {d_view_keys_proc, 0,   0,   0,   0,   0,  0,  0,  0,          0,  0,  nullptr,                nullptr, nullptr},
    {d_text_proc,      24,  70,  88,  8,   15, 2,  0,  D_HIDDEN,   0,  0,  text("No joystick"),    nullptr, nullptr},
    {nullptr,          0,   0,   0,   0,   0,  0,  0,  0,          0,  0,  nullptr,                nullptr, nullptr},
};
// clang-format on

namespace {
bool selected(int entry) { return dlg_main[entry].flags & D_SELECTED; }

// As the library selects a radio button: the others of its group lose their selection.
void choose(int entry) {
    // The row with a null proc ends the loop. The test for d_radio_proc matters because d1 means
    // other things elsewhere: the video buttons form group 0, and text and button rows have a d1
    // of 0 too. Choosing Mouse, in group 2, clears Keyboard and Joystick.
    for (DIALOG *d = dlg_main; d->proc; ++d)
        if (d->proc == d_radio_proc && d->d1 == dlg_main[entry].d1) d->flags &= ~D_SELECTED;
    // Has to follow the loop, which clears the chosen entry along with the rest of its group.
    dlg_main[entry].flags |= D_SELECTED;
}
} // namespace

// Works without the dialog ever having been shown: run_headless calls it, and the table's initial
// flags then supply the values.
void apply_menu_settings() {
    // Keyboard is the value that stays when neither of the other two is selected, so its button
    // needs no test.
    settings.controller = 0;
    if (selected(menu_joystick)) settings.controller = 1;
    if (selected(menu_mouse)) settings.controller = 2;
    settings.debug_mode = selected(menu_normal_mode) ? 0 : 1;
    settings.sound_on = selected(menu_sound_on) ? 1 : 0;
    // The slider runs from 0 to its d1 of 63, so the volume is a multiple of volume_step, at most
    // 63 steps.
    settings.volume = dlg_main[menu_volume].d2 * volume_step;
    // 1 stands for 60 fps and is the default here; None gives 0 and 30 fps gives 2.
    settings.throttle = 1;
    if (selected(menu_throttle_none)) settings.throttle = 0;
    if (selected(menu_throttle_30)) settings.throttle = 2;
    settings.scanlines = selected(menu_scanlines);
    settings.model = selected(menu_model_console) ? Model::console : Model::standard;
}

void menu_from_settings() {
    // Without a joystick the menu says so, and its choice cannot be made.
    const bool joystick = num_joysticks > 0;
    // The settings may ask for a joystick that is not plugged in now. Falling back before the
    // buttons are set keeps choose from selecting the entry that is disabled below.
    if (!joystick && settings.controller == 1) {
        std::fprintf(logfile, "No joystick: the keyboard is the controller.\n");
        settings.controller = 0;
    }
    // Changes D_DISABLED alone, in either direction, so a joystick found later makes the entry
    // available again and its selection is kept.
    dlg_main[menu_joystick].flags =
        (dlg_main[menu_joystick].flags & ~D_DISABLED) | (joystick ? 0 : D_DISABLED);
    // Can be assigned outright, since D_HIDDEN is the one flag this label uses.
    dlg_main[menu_no_joystick].flags = joystick ? D_HIDDEN : 0;
    // Any value other than 1 or 2 selects the keyboard, so the group ends up with one button
    // selected whatever the setting holds.
    choose(settings.controller == 1 ? menu_joystick : settings.controller == 2 ? menu_mouse : menu_keyboard);
    choose(settings.debug_mode ? menu_debug_mode : menu_normal_mode);
    choose(settings.sound_on ? menu_sound_on : menu_sound_off);
    // The division rounds down to a slider position. With a step of 4, for example, a volume of
    // 194 shows as 48 and is read back as 192.
    dlg_main[menu_volume].d2 = settings.volume / volume_step;
    choose(settings.throttle == 0   ? menu_throttle_none
           : settings.throttle == 2 ? menu_throttle_30
                                    : menu_throttle_60);
    choose(settings.scanlines ? menu_scanlines : menu_normal_video);
    // As with the other groups, the test names one value and the last entry takes the rest.
    choose(settings.model == Model::console ? menu_model_console : menu_model_standard);
}
