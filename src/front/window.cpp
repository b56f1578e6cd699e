// The window's main loop between the menu and runs of the console, and its exit paths.
#include "front/front.h"

#include "monitor/monitor.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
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

std::string parse_window(const std::vector<std::string> &args, WindowOptions &options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const bool takes_value = a == "--bios" || a == "--layout" || a == "--model";
        if (takes_value && (i + 1 == args.size() || args[i + 1].empty())) return a + " needs a value";
        if (a == "--bios") {
            options.bios = args[++i];
        } else if (a == "--layout" || a == "--model") {
            Model model{};
            if (std::string why = machine_option(a, args[++i], model, options.layout); !why.empty())
                return why;
            if (a == "--model") options.model = model;
        } else if (a.starts_with("-")) {
            return "unknown option " + a;
        } else if (!options.cart.empty()) {
            return "one cartridge at a time: " + options.cart + ", then " + a;
        } else {
            options.cart = a;
        }
    }
    return "";
}

namespace {
[[noreturn]] void quit() {
    write_settings(settings_file);
    if (caught_signal()) end_on_signal(nullptr);
    std::exit(0);
}

// The close button quits; a signal ends the program with its own status. Either keeps the settings.
void leave_if_asked(Machine &m) {
    if (caught_signal()) {
        write_settings(settings_file);
        end_on_signal(&m);
    }
    if (host_close_requested()) quit();
}

std::unique_ptr<Machine> fresh_machine() {
    auto m = std::make_unique<Machine>();
    m->log.sink = log_to_file;
    return m;
}

// A file's name as an alert can show it: its last part, shortened to fit the smallest screen.
std::string shown_name(const char *path) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) name = path;
    constexpr size_t longest = 36;
    return name.size() > longest ? "..." + name.substr(name.size() - (longest - 3)) : name;
}

// After the menu: the settings from it, kept in the file, and the view they ask for.
void settings_from_menu() {
    apply_menu_settings();
    write_settings(settings_file);
    bool refused = false;
    set_view(&refused);
    if (refused) message_box("Fullscreen is not available here:", "staying in the window.");
    clear_to_color(buffer, 0);
    clear_to_color(sndgfx, 0);
}
} // namespace

int run_window(const WindowOptions &options) {
    startup(true);
    if (options.model) menu_model = *options.model;
    menu_from_settings();
    start_joystick();
    std::unique_ptr<Machine> machine = fresh_machine();
    const char *cart = options.cart.empty() ? nullptr : options.cart.c_str();
    const char *bios = options.bios.empty() ? nullptr : options.bios.c_str();
    // A BIOS named on the command line is an error there, before any menu.
    if (bios) load_or_exit(load_bios(*machine, bios), bios);
    // The file selector edits this in place, so each Load ROM starts where the last one ended.
    char rom_path[128] = "";
    if (cart && std::strlen(cart) < sizeof rom_path) std::strcpy(rom_path, cart);
    bool new_cartridge = false, loaded = false;

    for (bool first = true;; first = false) {
        leave_if_asked(*machine);
        const bool from_command_line = first && cart;
        int choice = from_command_line ? menu_load_rom : show_menu();
        leave_if_asked(*machine);
        switch (choice) {
        case menu_calibrate: cal_joy(); break;
        case menu_load_rom: {
            // A new machine is loaded beside the old one, which runs on when the files are refused.
            if (!from_command_line && !select_cartridge(rom_path, sizeof rom_path)) {
                leave_if_asked(*machine);
                choice = -1;
                break;
            }
            const char *path = from_command_line ? cart : rom_path;
            std::unique_ptr<Machine> next = fresh_machine();
            int status = load_bios(*next, bios);
            const char *failed = bios_path(bios);
            if (status == 0) {
                status = load_cartridge_file(*next, path, options.layout);
                failed = path;
            }
            if (status != 0) {
                if (from_command_line) load_or_exit(status, failed);
                message_box(shown_name(failed).c_str(), load_failure(status, failed));
                leave_if_asked(*machine);
                choice = -1;
                break;
            }
            machine = std::move(next);
            new_cartridge = loaded = true;
            break;
        }
        case menu_quit: apply_menu_settings(); quit();
        default: break;
        }
        settings_from_menu();
        if (choice != menu_load_rom && choice != menu_ok) continue;
        if (!loaded) {
            message_box("No cartridge is loaded.", "Choose Load ROM first.");
            continue;
        }
        // Another model is another machine: the cartridge starts again on it.
        if (machine->model != menu_model) {
            machine->model = menu_model;
            new_cartridge = true;
        }
        if (new_cartridge) {
            reset_machine(*machine);
            new_cartridge = false;
        }
        run_console(*machine);
    }
}
