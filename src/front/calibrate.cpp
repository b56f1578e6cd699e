// Joystick calibration, at start-up without joy.ini and from the menu.
#include "front/front.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The library writes its calibration only to a named file and checks none of the writes, so it
// writes into a file in memory, and the bytes reach the disk through a checked write.
bool write_joystick_data(const char *path) {
    const int fd = memfd_create("joy.ini", MFD_CLOEXEC);
    if (fd < 0) return false;
    save_joystick_data(("/proc/self/fd/" + std::to_string(fd)).c_str());
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
    close(fd);
    if (n == 0 && data.empty()) errno = EIO;
    if (n < 0 || data.empty()) return false;
    return write_file_atomically(path, [&data](FILE *f, const char *) {
               return std::fwrite(data.data(), 1, data.size(), f) == data.size();
           }) == WriteResult::written;
}
} // namespace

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
    // Alerts that a signal closed calibrated nothing worth keeping.
    if (caught_signal()) return 1;
    if (!write_joystick_data("joy.ini")) {
        std::fprintf(logfile, "Cannot write joy.ini (%s)\n", std::strerror(errno));
        if (host_screen) textout_ex(host_screen, font, "Saving joy.ini failed!", 8, 208, 15, 0);
        host_rest(1000);
        return 1;
    }
    return 0;
}
