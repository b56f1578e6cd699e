// What the window program and the headless runner share over the core: the log file, the files they
// load, the keyboard, joystick and mouse as the console's controllers with the hot keys, snapshots,
// the presentation of each frame and the sound's way out. The window reaches the library's devices;
// a scripted host (headless runs and tests) takes keys from a queue, has no joystick or mouse, and
// waits return at once. The library's key-state array `key` is plain memory in both.
#pragma once
#include "files/files.h"
#include "machine/machine.h"

#include <allegro.h>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The diagnostic log, "5200.log"; the standard error stream when it cannot be created.
extern FILE *logfile;
// Creates "5200.log" in the working directory as a new file that takes the place of any earlier one
// (a link standing there is replaced, not written through) and makes it logfile. Its lines are
// written one by one, so that a killed run keeps every line; a log that cannot be written (a full
// disk) is said once on the standard error stream and takes no more lines.
void open_log();
// Makes `f` the log, with a fresh allowance for the machine's lines.
void set_log(FILE *f);
// The machine's log sink: its lines go to logfile with their control characters escaped, until they
// add up to machine_log_limit bytes; then one line says that later ones are dropped, and the machine
// is told to stop sending them. It stops too when the log cannot be written.
constexpr size_t machine_log_limit = 1 << 20;
bool log_to_file(void *context, const char *line);
// A file name or other outside text as one harmless line: control characters, bytes that are not
// UTF-8 and backslashes escaped in C's way (\n, \x1B, \\).
std::string printable(const std::string &text);

extern const char emu_version[]; // "Wex's 5200 Emulator V0.51PIa"

// Bitmaps, created once at start-up.
extern BITMAP *buffer;       // 320 x 240: screen dumps and monitor panels
extern BITMAP *frame_bitmap; // 384 x 300: the machine's last frame, as presented
extern BITMAP *sndgfx;       // 256 x 64: sound visualiser

// Start-up up to the menu: the log, the library, the bitmaps, the palette. `window` adds the
// settings file, the keyboard, mouse, sound, window and timer.
void startup(bool window);
// The library's background thread replaced by one that wakes only when its handlers are due; before
// the library starts.
void use_own_background_thread();

// Settings, from the menu and the settings file in a window.
extern int whichcon; // 0 keyboard, 1 joystick, 2 mouse
extern int debug_mode, sound_on, sound_vol;
extern bool scanlines; // the scan-line look
extern int framespeed, fps, fps_on, framesdrawn;
extern int window_scale; // the window is this many times the picture's 320 x 240, 1-4
extern bool fullscreen;
constexpr int max_window_scale = 4;
extern Model menu_model; // the machine the next run starts on: another one restarts the cartridge

// The window's settings file: the menu's choices (the model too), the view, the sound's block length
// and the keyboard controllers' keys, as "name = value ; comment" lines in sections.
extern const char settings_file[]; // "wex5200.cfg"
// Reads the file into the settings; entries it cannot use are reported and left at their defaults.
// A file over 1 MiB, or one that is no regular file or cannot be read, is reported and not used.
void read_settings(const char *path);
// Puts the settings into the file, written whole: only the values that changed, and the entries it
// lacks; every other byte stays. False when it was not written, a file that is not used included.
bool write_settings(const char *path);
extern std::atomic<int> frame, fcounter; // timer ticks, counted by the window's 16 ms timer
extern int visualise_sound;
void mytimerhandler();

// Files (and files/files.h: opening and reading them).
// The BIOS and cartridge from files into the machine, with the log lines of a load. Each returns 0
// or the exit status its failure calls for: 1 BIOS, 2 cartridge not opened, 4 cartridge of the
// wrong size. `layout` forces a 16 KB cartridge's layout.
int load_bios_file(Machine &m, const char *path);
int load_cartridge_file(Machine &m, const char *path, CartLayout layout = CartLayout::automatic);
// The BIOS for a cartridge: the file given, else "5200.bin" when the working directory has one,
// else our own built into the program. Returns 0 or 1, as load_bios_file.
int load_bios(Machine &m, const char *path);
// The name load_bios reads: the file given, "5200.bin", or null for our own.
const char *bios_path(const char *path);
// Why a loader failed on `path`, by the status it returned: "cannot be opened" ...
const char *load_failure(int status, const char *path);
// The value of --model or --layout, which both command lines take, into `model` or `layout`: an
// error naming the option when the value is neither's, or empty.
std::string machine_option(const std::string &option, const std::string &value, Model &model,
                           CartLayout &layout);
// Exits with `status` and a line on the standard error stream when a loader failed.
void load_or_exit(int status, const char *path);
// Files written whole or not at all. A PendingFile is a new file beside `path` under a temporary
// name of its own, so no file or link already there is written through; commit() flushes it to the
// disk, closes it and renames it over `path` only when every write went well. On any failure, or
// when the object goes without a commit, the temporary file is removed and whatever stood at `path`
// is left as it was. Failures leave errno saying why.
enum class WriteResult { written, cannot_create, cannot_write };
class PendingFile {
  public:
    explicit PendingFile(const char *path);
    ~PendingFile() { discard(); }
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;
    FILE *stream() const { return file_; } // null when the temporary file could not be created
    const char *temp_path() const { return temp_.c_str(); }
    // `written` is false when one of the caller's writes failed.
    WriteResult commit(bool written);
    void discard();

  private:
    std::string path_, temp_;
    FILE *file_ = nullptr;
};
// `write` fills the new file, given as an open stream and by its name (for library functions that
// take a file name), and returns false when a write failed.
WriteResult write_file_atomically(const char *path, const std::function<bool(FILE *, const char *)> &write);
// For the library's functions that write only to a file they name and check none of their writes:
// `write` writes to a file in memory, given by name, that holds `start` at first; what it then holds
// is written to `path` as write_file_atomically writes. Nothing there at all is a failed write.
WriteResult write_through_memory(const char *path, const std::string &start,
                                 const std::function<void(const char *)> &write);
// A bitmap as a PCX file, written whole or not at all; 0 when written.
int save_pcx_file(const char *path, BITMAP *bitmap, const RGB *palette);

// Controllers and hot keys, between frames.
extern int mdx, mdy; // mouse movement at the last poll
// The keyboard's keys of each controller, by the library's scancodes, 0 for none; the settings
// file remaps them.
struct ControllerKeys {
    int up, down, left, right;
    int fire, top;           // the lower button, and the upper one, which is BREAK
    int keypad[keypad_keys]; // by key number: 0-9, *, #, Start, Pause, Reset
};
extern ControllerKeys controller_keys[2];
extern const ControllerKeys default_controller_keys[2];
extern bool halt_requested; // set by the halt key: the run ends before the next frame
// The keyboard poll: takes at most one key from the host's queue and acts on it (keypad, BREAK,
// hot keys), then fills the machine's input for the next frame from the held keys, the joystick
// and the mouse. A keypad key is down while its host key is held, and for 6 frames after it was
// taken from the queue.
void do_keys(Machine &m);
// Lets go of the keypad keys still down from a tap, as a run starts.
void release_keypad();
void do_mouse();
// Saves the picture, the top-left 320 x 240 of the frame as presented, whole or not at all: PNG
// when the name ends in ".png", else PCX with the console palette. 0 when written.
int save_screen_dump(const char *path);
// Draws a message on the screen, shows it for `ms`, then clears the screen.
void show_message(int x, int y, const char *message, unsigned ms);

// Snapshots: the registers, POKEY's interrupt bytes and the whole address space in one file.
int SaveState(const Machine &m, const char *path);
int LoadState(Machine &m, const char *path);

// Presentation. The host's screens hold the console's colour bytes; the display shows them as
// colourtable has them, 8 bits a component, through display_pixels.
extern PALETTE pal5200;
// The console's colours as 32-bit pixels in the display's order of components.
extern uint32_t display_pixels[256];
// pal5200 and display_pixels for the graphics mode set, and the strip of all colours.
void set5200palette();
// A console colour as a colour of the display's, for what the library draws there (the dialogs).
int display_colour(uint8_t colour);
// The shown part of the machine's frame, 384 x 240, to frame_bitmap.
void copy_frame(const Machine &m);
// The machine's frame to frame_bitmap, the overlay, the throttle, the measurement, the screen.
void present_frame(const Machine &m);
// The frame's shown 384 x 240 to the top left of the screen, and the sound visualiser when it is on.
void blit_frame(BITMAP *frame, BITMAP *screen);

// The view. The host draws on a screen of its own, 320 x 240 for the picture or 640 x 480 for the
// monitor; in a window it is shown scaled on the display.
struct Placement {
    int factor, x, y;
};
// The largest whole multiple of a w x h screen that fits the display, centred on it.
Placement place(int display_w, int display_h, int w, int h);
// The 8-bit `from` `p.factor` times its size onto the 32-bit memory bitmap `to` at (p.x, p.y), in
// display_pixels. With `scanlines` the lower half of each row's copies is black, or at 1x every
// other row is drawn darker.
void blit_scaled(BITMAP *from, BITMAP *to, const Placement &p, bool scanlines);
// The graphics mode for the view, set only when it changes: a window of the scale's size, at least
// 640 x 480 for the monitor, or the whole display. Returns the library's result; when fullscreen
// is refused, logs why, stays in a window and sets *refused.
int set_view(bool *refused = nullptr);
// Puts the host's screen on the display: the rows that changed since it was last put there.
void show_screen();
// The display was drawn on by something else (a dialog): the next show_screen puts all of it there.
void redraw_view();
// The last frame on the host's picture screen, shown: behind the menu and the dialogs.
void show_last_frame();
// Alt+1 to Alt+4 choose the scale, Alt+Enter switches between window and fullscreen; true when
// `scancode` with the keys held now is one of them (is_view_key), and then view_key has changed the
// view settings.
bool is_view_key(int scancode);
bool view_key(int scancode);
// A view key during a run: the new view is set at once, or a message says why not.
bool take_view_key(int scancode);

// Sound. Where the frames' samples go: a voice of the library's in a window, a file or nothing
// headless. open() once per run with the volume (0-255), then frame() with each frame's samples;
// close() only after a successful open().
struct SoundSink {
    bool (*open)(int volume); // true when the output is ready
    void (*frame)(const uint8_t *samples, int count);
    void (*close)();
};
// The voice is kept this many milliseconds of sound ahead of the library's mixer, beyond a frame's
// and what the mixer takes at a time, for frames that come late; a setting.
extern int sound_margin;
constexpr int default_sound_margin = 8, max_sound_margin = 100;
// The library's ALSA output: frames in each of its periods and periods in its buffer, settings
// that take effect when the sound is installed.
extern int alsa_fragsize, alsa_numfrags;
constexpr int default_alsa_fragsize = 512, min_alsa_fragsize = 32, max_alsa_fragsize = 8192;
constexpr int default_alsa_numfrags = 2, min_alsa_numfrags = 2, max_alsa_numfrags = 16;
extern const SoundSink allegro_sound_sink;
// How the library's voice has done since it opened, in samples: what was written for it (the
// silence it starts on included), what it played, how often it ran dry, and the samples between a
// frame's last one and its playing at the frames after the voice had settled: the least, the most
// and their sum.
struct SoundStats {
    long long given, played;
    int underruns;
    int least_queued, most_queued;
    long long queued_total;
    int settled_frames;
};
const SoundStats &sound_stats();
extern const SoundSink *sound_sink; // allegro_sound_sink unless the host chose another
// At the start of a run: the sound's way out with sound on, or the line saying it is off. Exits
// with status 1 when the output cannot be opened.
void start_sound();
// The frame's samples to the open sink.
void stream_pokey(const Machine &m);
void kill5200sound();
// The sound visualiser from the last 2,048 samples the frames made: every eighth sample, into
// sndgfx, which the frames show at the screen's bottom left while visualise_sound is on.
void draw_visualiser(const uint8_t *samples);
// Stops the library's voice for a wait, so that it does not play its buffer over and over, or starts
// it again; returns whether it was stopped before.
bool hold_sound(bool hold);

// Ending on a signal. SIGTERM, SIGINT and SIGHUP only note the signal (one ignored when the program
// started, as nohup and a script's background jobs have them, stays ignored); every loop and wait
// looks at it, and the program ends with 128 + the signal's number.
// Installs the handlers: at start-up, and again after the library's start-up, which sets its own.
void catch_signals();
int caught_signal(); // 0 while none has come
// In a window: from the first signal on, a thread types Esc into the library's own loops (dialogs,
// alerts, the file selector, key waits), which nothing else would end.
void wake_waits_on_signal();
// Writes out the machine's pending log lines and a last line naming the signal, then exits with
// 128 + its number. Temporary files are the caller's to remove first.
[[noreturn]] void end_on_signal(Machine *m);

// What the host does after each frame: its sound and picture out, then the next frame's input in.
void between_frames(Machine &m);

// The seam between the window and a scripted host.
enum class HostKind { window, scripted };
extern HostKind host_kind;
extern BITMAP *host_screen; // "the screen": the library's screen, or an off-screen bitmap

bool host_keypressed();
// scancode << 8 | character; scripted with an empty queue it reads Esc. In a window, a wait for the
// key first shows the screen.
int host_readkey();
void host_clear_keybuf();
void host_push_key(int scancode, int character); // scripted only
void host_drop_scripted_keys();                  // a script starts afresh
void host_move_mouse(int dx, int dy);            // scripted only: movement for the next mouse poll
// A wait for the user to see something, with the sound held; host_sleep is the throttle's.
void host_rest(unsigned ms);
void host_sleep(unsigned ms);
extern void (*host_rest_hook)(unsigned ms); // scripted waits call it, so a test can look at the screen
// Waits a moment for the user; false when the input cannot change while emulation stands still.
bool host_wait_input();
// The window's close button asks the program to quit: from then on every wait for a key reads Esc,
// which leaves the run, the monitor or the menu, and the main loop exits with status 0.
void host_request_close();
bool host_close_requested();
// The display's events that came since the library's thread last took them (keys, the mouse), taken
// now, so that a key pressed since counts in the next frame.
void host_take_events();
void host_vsync();
void host_poll_joystick();
void host_get_mouse_mickeys(int *dx, int *dy);

// The library's key constants by name, for scripted keys on the command line.
struct KeyName {
    const char *name; // the constant without its KEY_ prefix
    int scancode;
    char character; // what the key types, 0 for none
};
// The row for a key name, or null when the library has no such key.
const KeyName *key_by_name(const std::string &name);
// The name of a scancode, or null for none.
const char *key_name(int scancode);
