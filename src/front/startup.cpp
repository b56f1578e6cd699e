// Start-up, the window's main loop between the menu and runs of the console, and the exit paths.
#include "front/front.h"
#include "front/internal.h"

#include "cpu/cpu.h"
#include "memory/memory.h"
#include "monitor/monitor.h"
#include "pokey/pokey.h"
#include "video/video.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Brings up the library, log, bitmaps and palette, then runs the loop that alternates between the
// menu and the console. startup comes first, with or without a window, because the later steps
// draw to host_screen and write to logfile. run_window then takes a menu choice, loads a cartridge
// if asked, applies the settings, sets the video mode and calls run_console, which returns to the
// menu when the game is halted. Errors in loading end the process through load_or_exit.
FILE *logfile = stderr;
BITMAP *buffer, *gfxdest, *sndgfx;

// Installed by startup for window runs at 16 ms, so both counters advance about 62.5 times a
// second, independently of the emulation.
void mytimerhandler() {
    frame++;
    fcounter++;
}

namespace {
// `format` must hold exactly one int conversion. The flush keeps the line on disk should the next
// start-up step crash.
void log_flush(const char *format, int value) {
    std::fprintf(logfile, format, value);
    std::fflush(logfile);
}

[[noreturn]] void no_display() {
    std::fprintf(stderr, "wex5200: cannot open a 640 x 480 window (%s); without a display, use --headless.\n",
                 allegro_error);
    std::exit(1);
}
} // namespace

void startup(bool window) {
    logfile = std::fopen("5200.log", "w");
    if (!logfile) {
        std::fprintf(stderr, "Cannot create 5200.log; logging to the standard error stream.\n");
        logfile = stderr;
    }
    std::fprintf(logfile, "%s\n\n", emu_version);
    std::fflush(logfile);
    std::fprintf(logfile, "Initialising %s\n", allegro_id);
    std::fflush(logfile);
    // One byte a character, so that the file selector's 128-byte path holds 127 characters, not 31.
    set_uformat(U_ASCII);
    // SYSTEM_NONE lets a headless run use the library's bitmaps without a display. The result is
    // fatal for a window alone.
    int system = install_allegro(window ? SYSTEM_AUTODETECT : SYSTEM_NONE, &errno, atexit);
    log_flush("install_allegro() returned %d\n", system);
    set_color_depth(8);
    if (window) {
        if (system != 0) no_display();
        install_timer();
        install_keyboard();
        install_mouse();
        log_flush("install_sound() returned %d\n", install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr));
        int mode = set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0);
        // Keeps the program running while another window has the focus.
        set_display_switch_mode(SWITCH_BACKGROUND);
        set_close_button_callback(host_request_close);
        log_flush("set_gfx_mode() returned %d\n", mode);
        if (mode != 0) no_display();
        host_screen = screen;
    }

    buffer = create_bitmap_ex(8, 320, 240);
    gfxdest = create_bitmap_ex(8, 384, 300);
    sndgfx = create_bitmap_ex(8, 256, 64);
    // Stands in for the window, so that the drawing code and save_screen_dump find a host_screen
    // in headless runs too.
    if (!window) host_screen = create_bitmap_ex(8, 320, 240);
    if (!buffer || !gfxdest || !sndgfx || !host_screen) {
        std::fprintf(logfile, "Error creating one of the bitmaps! Exiting...\n");
        std::exit(1);
    }
    std::fprintf(logfile, "Bitmaps created OK.\n");
    std::fflush(logfile);

    videomode = 15;
    std::fprintf(logfile, "NTSC mode (60 Hz)\n");
    if (window) install_int(mytimerhandler, 16);
    std::fflush(logfile);
    frame = 0;
    framespeed = 1;
    fps = 0;
    fps_on = 0;
    clear_to_color(buffer, 0);
    clear_to_color(gfxdest, 0);
    clear_to_color(host_screen, 0);

    set5200palette();
    std::fprintf(logfile, "5200 palette set.\n");
    std::fflush(logfile);

    if (window) {
        // A nonzero result means joy.ini could not be loaded, as on a first start; cal_joy then
        // writes it. This comes after the mode, bitmaps and palette because cal_joy draws on the
        // screen and shows alerts.
        if (load_joystick_data("joy.ini") != 0)
            cal_joy();
        else
            std::fprintf(logfile, "Joystick config loaded\n");
    }
    initmapper();
}

void load_or_exit(int status, const char *path) {
    if (status == 0) return;
    // The loader's status is used twice, to choose the text and as the exit status, so a script
    // can tell a bad BIOS (1) from a cartridge of the wrong length (4).
    const char *cause = status == 1   ? "cannot be opened or is not a 2048-byte BIOS image"
                        : status == 2 ? "cannot be opened"
                        : status == 4 ? "is neither 16 KB nor 32 KB long"
                                      : "cannot be loaded";
    std::fprintf(stderr, "wex5200: %s %s (see 5200.log)\n", path, cause);
    std::exit(status);
}

// The BIOS and cartridge must be in memory before this call, since a 6502 takes its start address
// from the reset vector at $FFFC.
void reset_machine() {
    init6502();
    reset6502();
    initANTIC();
    initGTIA(); // the four trigger latches to "not pressed"
}

void run_console() {
    initPOKEY();
    if (debug_mode)
        monitor();
    else
        exec6502fast(2000000000);
    kill5200sound();
}

namespace {
void switch_mode() {
    set_gfx_mode(GFX_AUTODETECT_WINDOWED, debug_mode ? 640 : 320, debug_mode ? 480 : 240, 0, 0);
    // set_gfx_mode replaces the library's screen bitmap, so the old pointer is dead after each
    // mode change and has to be fetched again.
    host_screen = screen;
    if (scanlines_selected()) {
        set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0);
        host_screen = screen;
    }
    // Follows the last mode change, so that the palette goes to the mode in use.
    set5200palette();
    clear_to_color(gfxdest, 0);
    clear_to_color(buffer, 0);
    clear_to_color(sndgfx, 0);
    if (host_screen) clear_to_color(host_screen, 0);
}
} // namespace

int run_window(const char *cart) {
    startup(true);
    // The file selector edits this in place, so each Load ROM starts where the last one ended.
    char rom_path[128] = "";
    // The test leaves room for the terminating zero: 127 characters fit, 128 do not. A longer path
    // is still loaded, straight from `cart`; it just does not become the selector's starting
    // point.
    if (cart && std::strlen(cart) < sizeof rom_path) std::strcpy(rom_path, cart);
    bool new_cartridge = false, loaded = false;

    for (bool first = true;; first = false) {
        if (host_close_requested()) std::exit(0);
        bool from_command_line = first && cart;
        std::fflush(logfile); // the log is complete whenever the user is asked
        int choice = from_command_line ? menu_load_rom : popup_dialog(dlg_main, menu_keyboard);
        switch (choice) {
        case menu_calibrate: cal_joy(); break;
        case menu_load_rom: {
            new_cartridge = true;
            // Clears the memory image first, then the BIOS and the cartridge are loaded into it,
            // so nothing of the previous game remains.
            initimage();
            load_or_exit(loadROM("5200.bin"), "5200.bin");
            std::fflush(logfile);
            if (!from_command_line &&
                !file_select_ex("LOAD A 5200 GAME ROM", rom_path, "BIN;A52", sizeof rom_path, -1, -1)) {
                if (host_close_requested()) std::exit(0);
                allegro_exit();
                std::exit(5);
            }
            const char *path = from_command_line ? cart : rom_path;
            load_or_exit(loadCART(path), path);
            loaded = true;
            break;
        }
        case menu_quit: std::exit(0);
        default: break;
        }
        apply_menu_settings();
        switch_mode();
        // The settings and the mode have been applied by now, but calibration and other choices go
        // back to the menu without running the console.
        if (choice != menu_load_rom && choice != menu_ok) continue;
        if (!loaded) {
            alert("No cartridge is loaded.", "Choose Load ROM first.", "", "OK", nullptr, ctrl_o, 0);
            continue;
        }
        // OK after a halt skips the reset and continues the same game where it stopped; only a
        // cartridge loaded since the last run starts from power-on.
        if (new_cartridge) {
            reset_machine();
            new_cartridge = false;
        }
        run_console();
    }
}
