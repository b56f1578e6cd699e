// The window's main loop between the menu and runs of the console, and its exit paths.
#include "front/front.h"

#include "debug/debugger.h"
#include "monitor/monitor.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

void run_console(Machine &m) {
    start_sound();
    host.halt_requested = false;
    release_keypad();
    rewind_start(true);
    if (settings.debug_mode) {
        monitor(m);
    } else {
        do_keys(m);
        while (!host.halt_requested) {
            next_frame(m);
            between_frames(m);
        }
    }
    log_flush(m); // the count of a repeated line belongs before the host's lines
    const RewindFigures kept = rewind_figures();
    std::fprintf(logfile, "Rewind: %ld frames kept in %zu bytes.\n", kept.frames, kept.bytes);
    kill5200sound();
}

std::string parse_window(const std::vector<std::string> &args, WindowOptions &options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const bool takes_value = a == "--bios" || a == "--layout" || a == "--model" || a == "--symbols";
        if (takes_value && (i + 1 == args.size() || args[i + 1].empty())) return a + " needs a value";
        if (a == "--bios") {
            options.bios = args[++i];
        } else if (a == "--symbols") {
            options.symbols = args[++i];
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

// The log's allowance is the run's: a new machine goes on from the last one's.
std::unique_ptr<Machine> fresh_machine(Machine *last = nullptr) {
    auto m = std::make_unique<Machine>();
    if (last) m->log = continued_log(*last);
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
    clear_to_color(host.buffer, 0);
    clear_to_color(host.sndgfx, 0);
}
} // namespace

int run_window(const WindowOptions &options) {
    // Before any window, as a command line's other errors.
    Symbols &symbols = monitor_debugger().symbols;
    if (!options.symbols.empty())
        if (const int status = load_symbols_file(options.symbols, symbols)) return status;
    startup(true);
    rest_in_dialogs();
    if (options.model) settings.model = *options.model;
    start_joystick();
    set_window_title("wex5200");
    std::unique_ptr<Machine> machine = fresh_machine();
    const char *cart = options.cart.empty() ? nullptr : options.cart.c_str();
    const char *bios = options.bios.empty() ? nullptr : options.bios.c_str();
    // A BIOS named on the command line is an error there, before any menu.
    if (bios) load_or_exit(load_bios(*machine, bios), bios);
    // The file selector edits this in place, so each Load ROM starts where the last one ended.
    char rom_path[128] = "";
    if (cart && std::strlen(cart) < sizeof rom_path) std::strcpy(rom_path, cart);
    bool new_cartridge = false, loaded = false;
    std::string game; // the loaded cartridge's file name

    for (bool first = true;; first = false) {
        leave_if_asked(*machine);
        const bool from_command_line = first && cart;
        menu_from_settings();
        int choice = from_command_line ? menu_load_rom : show_menu();
        leave_if_asked(*machine);
        // Esc closes the menu as OK does; with nothing to run the menu comes back.
        if (choice == -1 && loaded) choice = menu_ok;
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
            std::unique_ptr<Machine> next = fresh_machine(machine.get());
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
            // The symbols are the command line's cartridge's: another one has names of its own.
            std::error_code same_error;
            if (!from_command_line && !symbols.empty() &&
                (!cart || !std::filesystem::equivalent(path, cart, same_error))) {
                symbols = Symbols{};
                std::fprintf(logfile, "%s has its own names: the symbols of %s are dropped.\n",
                             printable(path).c_str(), printable(options.symbols).c_str());
            }
            machine = std::move(next);
            new_cartridge = loaded = true;
            game = std::filesystem::path(path).filename().string();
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
        if (machine->model != settings.model) {
            machine->model = settings.model;
            new_cartridge = true;
        }
        if (new_cartridge) {
            reset_machine(*machine);
            new_cartridge = false;
        }
        set_window_title(
            (game + " (" + model_names[static_cast<int>(settings.model)] + ") - wex5200").c_str());
        run_console(*machine);
    }
}
