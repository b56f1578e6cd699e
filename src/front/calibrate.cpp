// The joystick: found and calibrated at the first start and from the menu, its data kept in joy.ini.
#include "front/front.h"

namespace {
const char joystick_file[] = "joy.ini";

// The library's data for the joystick installed, or for none with a line that says so.
void save_joystick(bool found) {
    const WriteResult result = write_file_atomically(joystick_file, [found](FILE *f, const char *temp) {
        if (!found && std::fputs("# No joystick was found. Calibrate in the menu looks again.\n", f) < 0)
            return false;
        return std::fflush(f) == 0 && save_joystick_data(temp) == 0 && std::fseek(f, 0, SEEK_END) == 0 &&
               std::ftell(f) > 0;
    });
    if (result != WriteResult::written) std::fprintf(logfile, "Cannot write %s.\n", joystick_file);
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
    save_joystick(true);
}

int cal_joy() {
    if (!install()) {
        std::fprintf(logfile, "Joystick error - not installed\n");
        message_box("No joystick was found.", "");
        save_joystick(false);
        return 1;
    }
    calibrate();
    save_joystick(true);
    return 0;
}
