// The window's main loop between the menu and runs of the console, and its exit paths.
#include "front/front.h"

#include "monitor/monitor.h"

#include <cstdlib>
#include <cstring>
#include <memory>

void run_console(Machine &m) {
    start_sound();
    halt_requested = false;
    release_keypad();
    if (debug_mode) {
        monitor(m);
    } else {
        do_keys(m);
        while (!halt_requested) {
            run_frame(m);
            between_frames(m);
        }
    }
    log_flush(m); // the count of a repeated line belongs before the host's lines
    kill5200sound();
}

namespace {
// The close button quits; a signal ends the program with its own status.
void leave_if_asked(Machine &m) {
    if (caught_signal()) end_on_signal(&m);
    if (host_close_requested()) std::exit(0);
}

void switch_mode() {
    set_gfx_mode(GFX_AUTODETECT_WINDOWED, debug_mode ? 640 : 320, debug_mode ? 480 : 240, 0, 0);
    host_screen = screen;
    if (scanlines) {
        set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0);
        host_screen = screen;
    }
    set5200palette();
    clear_to_color(frame_bitmap, 0);
    clear_to_color(buffer, 0);
    clear_to_color(sndgfx, 0);
    if (host_screen) clear_to_color(host_screen, 0);
}
} // namespace

int run_window(const char *cart, CartLayout layout, Model model) {
    startup(true);
    choose_menu_model(model);
    if (load_joystick_data("joy.ini") != 0)
        cal_joy();
    else
        std::fprintf(logfile, "Joystick config loaded\n");
    auto machine = std::make_unique<Machine>();
    Machine &m = *machine;
    m.log.sink = log_to_file;
    // The file selector edits this in place, so each Load ROM starts where the last one ended.
    char rom_path[128] = "";
    if (cart && std::strlen(cart) < sizeof rom_path) std::strcpy(rom_path, cart);
    bool new_cartridge = false, loaded = false;

    for (bool first = true;; first = false) {
        leave_if_asked(m);
        bool from_command_line = first && cart;
        std::fflush(logfile); // the log is complete whenever the user is asked
        int choice = from_command_line ? menu_load_rom : popup_dialog(dlg_main, menu_keyboard);
        leave_if_asked(m);
        switch (choice) {
        case menu_calibrate: cal_joy(); break;
        case menu_load_rom: {
            new_cartridge = true;
            clear_machine(m);
            load_or_exit(load_bios_file(m, "5200.bin"), "5200.bin");
            std::fflush(logfile);
            if (!from_command_line &&
                !file_select_ex("LOAD A 5200 GAME ROM", rom_path, "BIN;A52", sizeof rom_path, -1, -1)) {
                leave_if_asked(m);
                allegro_exit();
                std::exit(5);
            }
            const char *path = from_command_line ? cart : rom_path;
            load_or_exit(load_cartridge_file(m, path, layout), path);
            loaded = true;
            break;
        }
        case menu_quit: std::exit(0);
        default: break;
        }
        apply_menu_settings();
        switch_mode();
        if (choice != menu_load_rom && choice != menu_ok) continue;
        if (!loaded) {
            alert("No cartridge is loaded.", "Choose Load ROM first.", "", "OK", nullptr, ctrl_o, 0);
            continue;
        }
        // Another model is another machine: the cartridge starts again on it.
        if (m.model != menu_model) {
            m.model = menu_model;
            new_cartridge = true;
        }
        if (new_cartridge) {
            reset_machine(m);
            new_cartridge = false;
        }
        run_console(m);
    }
}
