// Start-up up to the menu: the log, the library, the bitmaps, the palette.
#include "host/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

const char emu_version[] = "Wex's 5200 Emulator V0.51PIa";

namespace {
void log_flush(const char *format, int value) {
    std::fprintf(logfile, format, value);
    std::fflush(logfile);
}

[[noreturn]] void no_display() {
    const char *display = std::getenv("DISPLAY");
    std::string why = display && *display ? std::string("the X display ") + display + " cannot be opened"
                                          : std::string("DISPLAY is not set");
    if (*allegro_error) why += std::string(" (") + allegro_error + ")";
    std::fprintf(stderr, "wex5200: no display: %s; without a display, use --headless.\n", why.c_str());
    std::fflush(logfile);
    std::exit(1);
}

// The sound system's own complaints, eight lines from ALSA when there is no sound card, give way to
// one line of ours.
int install_sound_quietly() {
    std::fflush(stderr);
    const int saved = dup(2), null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0) dup2(null, 2);
    // The library's ALSA driver reads its buffer's shape from the configuration as it starts; 48 kHz
    // is most outputs' own rate, and its periods are shorter than at 44.1 kHz.
    const std::string alsa = "[sound]\nalsa_fragsize = " + std::to_string(settings.alsa_fragsize) +
                             "\nalsa_numfrags = " + std::to_string(settings.alsa_numfrags) +
                             "\nsound_freq = 48000\n";
    override_config_data(alsa.c_str(), static_cast<int>(alsa.size()));
    background_adds_sound(true);
    const int result = install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
    background_adds_sound(false);
    override_config_file(nullptr); // clears the override; an empty one would take every later write
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    if (null >= 0) close(null);
    if (result != 0 || !digi_driver || digi_driver->id == DIGI_NONE) {
        std::fprintf(stderr, "wex5200: no sound card found: running silent.\n");
        std::fprintf(logfile, "No sound card found: running silent.\n");
    }
    return result;
}
} // namespace

void startup(bool window) {
    catch_signals();
    open_log();
    std::fprintf(logfile, "%s\n\n", emu_version);
    std::fflush(logfile);
    std::fprintf(logfile, "Initialising %s\n", allegro_id);
    std::fflush(logfile);
    // One byte a character, so that the file selector's 128-byte path holds 127 characters, not 31.
    set_uformat(U_ASCII);
    if (window) use_own_background_thread();
    int system = install_allegro(window ? SYSTEM_AUTODETECT : SYSTEM_NONE, &errno, atexit);
    catch_signals();
    log_flush("install_allegro() returned %d\n", system);
    // The host's own screens are 8-bit; the display is true colour, to show the console's colours
    // exactly.
    set_color_depth(window ? 32 : 8);
    if (window) {
        if (system != 0) no_display();
        read_settings(settings_file);
        // For the dialogs and the keys' repeat: the frames keep time by the clock.
        install_timer();
        install_keyboard();
        wake_waits_on_signal();
        install_mouse();
        log_flush("install_sound() returned %d\n", install_sound_quietly());
        bool refused = false;
        int mode = set_view(&refused);
        set_close_button_callback(host_request_close);
        log_flush("set_gfx_mode() returned %d\n", mode);
        if (mode != 0) no_display();
        watch_display();
        if (refused)
            std::fprintf(stderr, "wex5200: fullscreen is not available here: staying in the window.\n");
    }

    host.buffer = create_bitmap_ex(8, 320, 240);
    host.frame_bitmap = create_bitmap_ex(8, frame_width, frame_height);
    host.sndgfx = create_bitmap_ex(8, 256, 64);
    if (!window) host.screen = create_bitmap_ex(8, 320, 240);
    if (!host.buffer || !host.frame_bitmap || !host.sndgfx || !host.screen) {
        std::fprintf(logfile, "Error creating one of the bitmaps! Exiting...\n");
        std::exit(1);
    }
    std::fprintf(logfile, "Bitmaps created OK.\n");
    std::fflush(logfile);

    std::fprintf(logfile, "NTSC mode (60 Hz)\n");
    std::fflush(logfile);
    host.fps = 0;
    host.fps_on = 0;
    clear_to_color(host.buffer, 0);
    clear_to_color(host.frame_bitmap, 0);
    clear_to_color(host.screen, 0);

    set5200palette();
    std::fprintf(logfile, "5200 palette set.\n");
    std::fflush(logfile);
}
