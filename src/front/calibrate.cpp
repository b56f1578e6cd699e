// The joystick: found and calibrated at the first start and from the menu, its data kept in joy.ini.
#include "front/front.h"

namespace {
const char joystick_file[] = "joy.ini";

// The library's data for the joystick installed, or for none after a line that says so.
bool write_joystick_data(bool found) {
    const char *note = found ? "" : "# No joystick was found. Calibrate in the menu looks again.\n";
    return write_through_memory(joystick_file, note, [](const char *file) { save_joystick_data(file); }) ==
           WriteResult::written;
}

// Keeps the joystick's data; a failure is logged and said for a second.
bool save_joystick(bool found) {
    if (write_joystick_data(found)) return true;
    report_unwritten(joystick_file);
    show_message(8, 208, "Saving joy.ini failed!", 1000);
    return false;
}

// True when a joystick is there; otherwise the library is left with its driver for none.
bool install() {
    remove_joystick();
    if (install_joystick(JOY_TYPE_AUTODETECT) == 0 && num_joysticks > 0) {
        std::fprintf(logfile, "%d joysticks installed. Sticks: %d,  Buttons: %d\n", num_joysticks,
                     joy[0].num_sticks, joy[0].num_buttons);
        return true;
    }
    remove_joystick();
    install_joystick(JOY_TYPE_NONE);
    return false;
}

// One alert for each step the library asks for; a driver that needs none asks nothing.
void calibrate() {
    while (joy[0].flags & JOYFLAG_CALIBRATE) {
        message_box(calibrate_joystick_name(0), "Then press Enter.");
        if (caught_signal()) return;
        if (calibrate_joystick(0) != 0) {
            message_box("Joystick calibration failed!", "");
            return;
        }
    }
}
} // namespace

void start_joystick() {
    const bool loaded = load_joystick_data(joystick_file) == 0;
    if (loaded) std::fprintf(logfile, "Joystick config loaded\n");
    if (loaded && num_joysticks > 0) return;
    if (!install()) {
        std::fprintf(logfile, "No joystick found.\n");
        if (!loaded) save_joystick(false);
        return;
    }
    calibrate();
    if (!caught_signal()) save_joystick(true);
}

int cal_joy() {
    if (!install()) {
        std::fprintf(logfile, "Joystick error - not installed\n");
        message_box("No joystick was found.", "");
        if (!caught_signal()) save_joystick(false);
        return 1;
    }
    calibrate();
    // Alerts that a signal closed calibrated nothing worth keeping.
    if (caught_signal()) return 1;
    if (!save_joystick(true)) return 1;
    return 0;
}
