// Joystick calibration, at start-up without joy.ini and from the menu.
#include "front/front.h"

int cal_joy() {
    if (host_screen) {
        clear_to_color(host_screen, 0);
        textout_ex(host_screen, font, "Joystick Calibration", 8, 8, 15, 0);
    }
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
