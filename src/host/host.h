// What the window program and the headless runner share over the core: the log file, the files they
// load, the keyboard, joystick and mouse as the console's controllers with the hot keys, snapshots,
// the presentation of each frame and the sound's way out. The window reaches the library's devices;
// a scripted host (headless runs and tests) takes keys from a queue, has no joystick or mouse, and
// waits return at once. The library's key-state array `key` is plain memory in both.
#pragma once
#include "debug/symbols.h"
#include "files/files.h"
#include "machine/machine.h"

#include <allegro.h>
#include <chrono>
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
// Makes `f` the log.
void set_log(FILE *f);
// The machine's log sink: its lines go to logfile with their control characters escaped (the
// machine bounds how many it sends); it wants no more once the log cannot be written.
bool log_to_file(void *context, const char *line);
// A file that could not be written, with errno's reason and what follows from it: said in the log,
// and when the log cannot take the line either (a full disk), on the standard error stream, once
// for each file.
void report_unwritten(const char *path, const char *consequence = "");

extern const char emu_version[]; // "Wex's 5200 Emulator V0.51PIa"

// Start-up up to the menu: the log, the library, the bitmaps, the palette. `window` adds the
// settings file, the keyboard, mouse, sound, window and timer.
void startup(bool window);
// The library's background thread replaced by one that wakes only when its handlers are due; before
// the library starts. Its handlers run every 10 ms: those the library adds while
// background_adds_sound is on are the sound's; the others take the display's events, and run only
// while the main thread does not take them itself (took_display_events), as it does every frame.
void use_own_background_thread();
void background_adds_sound(bool on);
void took_display_events();

// The keyboard's keys of each controller, by the library's scancodes, 0 for none; the settings
// file remaps them.
struct ControllerKeys {
    int up, down, left, right;
    int fire, top;           // the lower button, and the upper one, which is BREAK
    int keypad[keypad_keys]; // by key number: 0-9, *, #, Start, Pause, Reset
    bool operator==(const ControllerKeys &) const = default;
};
// clang-format off
inline constexpr ControllerKeys default_controller_keys[2] = {
    {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_SPACE, KEY_M,
     {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_F5, KEY_F6, KEY_F1, KEY_F2, KEY_F3}},
    {KEY_E, KEY_X, KEY_S, KEY_D, KEY_BACKSPACE, 0,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, KEY_DEL, KEY_ENTER, KEY_SLASH, KEY_ASTERISK, KEY_MINUS_PAD}},
};
// clang-format on
constexpr int max_window_scale = 4;
// The voice is kept this many milliseconds of sound ahead of the library's mixer, beyond a frame's
// and what the mixer takes at a time, for frames that come late.
constexpr int default_sound_margin = 8, max_sound_margin = 100;
// The library's ALSA output: frames in each of its periods and periods in its buffer, which take
// effect when the sound is installed.
constexpr int default_alsa_fragsize = 512, min_alsa_fragsize = 32, max_alsa_fragsize = 8192;
constexpr int default_alsa_numfrags = 2, min_alsa_numfrags = 2, max_alsa_numfrags = 16;

enum class ScreenshotFormat { png, pcx };
constexpr int volume_step = 4; // the stream's volume for each step of the menu's slider, 0-63

// What the player chooses: in the menu, in the settings file and on the command line. A headless run
// keeps the defaults but for the throttle and the sound.
struct Settings {
    int controller = 0; // 0 keyboard, 1 joystick, 2 mouse
    bool debug_mode = false;
    bool sound_on = true;
    int volume = 192;       // the stream's, 0-252: the menu's slider times volume_step
    int throttle = 1;       // the least console frames a frame takes: 0 none, 1 "60 fps", 2 "30 fps"
    bool scanlines = false; // the scan-line look
    int scale = 2;          // the window is this many times the picture's 320 x 240, 1-4
    bool fullscreen = false;
    Model model = Model::standard; // the machine the next run starts on: another restarts the cartridge
    int sound_margin = default_sound_margin;
    int alsa_fragsize = default_alsa_fragsize, alsa_numfrags = default_alsa_numfrags;
    ControllerKeys keys[2] = {default_controller_keys[0], default_controller_keys[1]};
    bool pause_on_focus_loss = true; // the game stands still while another window has the keyboard
    ScreenshotFormat screenshot = ScreenshotFormat::png; // F12's
    bool operator==(const Settings &) const = default;
};
extern Settings settings;

struct SoundSink;
extern const SoundSink allegro_sound_sink;
enum class HostKind { window, scripted };

// The host's state while the program runs: what it draws on, the frames' pace and rate,
// the overlays, the mouse, the halt, and where the sound goes.
struct HostState {
    HostKind kind = HostKind::window;
    BITMAP *screen = nullptr;          // "the screen": the view's screen, or an off-screen bitmap
    BITMAP *buffer = nullptr;          // 320 x 240: screen dumps and monitor panels
    BITMAP *frame_bitmap = nullptr;    // 384 x 300: the machine's last frame, as presented
    BITMAP *sndgfx = nullptr;          // 256 x 64: sound visualiser
    PALETTE palette = {};              // the console's colours as the library holds them
    uint32_t display_pixels[256] = {}; // ... and as 32-bit pixels in the display's order
    // When the throttle lets the next frame show, and when the frames drawn began to be counted.
    std::chrono::steady_clock::time_point frame_due, fps_since;
    int fps = 0, framesdrawn = 0; // the frame rate measured, and frames since
    bool fps_on = false, visualise_sound = false;
    int mdx = 0, mdy = 0;        // mouse movement at the last poll
    bool halt_requested = false; // set by the halt key: the run ends before the next frame
    const SoundSink *sound_sink = &allegro_sound_sink; // the library's stream unless the host chose another
    void (*rest_hook)(unsigned ms) = nullptr; // scripted waits call it, so a test can look at the screen
    int slot = 0;                             // the save-state slot of F9 and F10
    bool fast_forward = false; // frames run at fast_forward_speed times the throttle's rate ...
    bool fast_toggle = false;  // ... while its key is held or this is on
    bool rewinding = false;    // frames are taken back while the rewind key is held
    void (*over_frame)(const Machine &m) = nullptr; // drawn over each frame shown: the monitor's panel
    char notice[41] = {};  // a line over the picture, the game going on beneath it ...
    int notice_frames = 0; // ... for this many more frames
};
extern HostState host;

// The window's settings file: the menu's choices (the model too), the view, the sound's way out and
// the keyboard controllers' keys, as "name = value ; comment" lines in sections.
extern const char settings_file[]; // "wex5200.cfg"
// Reads the file into the settings; entries it cannot use are reported and left at their defaults.
// A file over 1 MiB, or one that is no regular file or cannot be read, is reported and not used.
void read_settings(const char *path);
// Puts the settings into the file, written whole: only the values that changed, and the entries it
// lacks; every other byte stays. False when it was not written, a file that is not used included.
bool write_settings(const char *path);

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
// A command line the program cannot take: the status it then ends with.
constexpr int usage_status = 64;
// The value of --model or --layout, which both command lines take, into `model` or `layout`: an
// error naming the option when the value is neither's, or empty.
std::string machine_option(const std::string &option, const std::string &value, Model &model,
                           CartLayout &layout);
// Exits with `status` and a line on the standard error stream when a loader failed.
void load_or_exit(int status, const char *path);
// A program's symbols from its label file, map file or debug info (debug/symbols.h), as a command
// line gives them: 0, or symbols_status, the status a host then ends with, after a line on the
// standard error stream saying why the file cannot be read as symbols.
int load_symbols_file(const std::string &path, Symbols &symbols);
constexpr int symbols_status = 3;
// Files written whole or not at all. A PendingFile is a new file beside `path`, named
// NAME.wex5200-XXXXXX, so no file or link already there is written through; finish() flushes it to
// the disk and closes it, place() renames it over `path` (commit() does both) only when every write
// went well. On any failure, or when the object goes without being placed, the new file is removed
// and whatever stood at `path` is left as it was. Creating one first removes the new files of
// earlier writes of `path` that a killed run left behind. A character device or FIFO at `path` (or
// a link to one), and "-" for the standard output, are written straight to instead: no new file,
// and what reached them stays there; a write that waits for a reader gives up once an ending signal
// has come. A block device or socket at `path` is refused. Failures leave errno saying why.
enum class WriteResult { written, cannot_create, cannot_write };
class PendingFile {
  public:
    explicit PendingFile(const char *path);
    ~PendingFile() { discard(); }
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;
    FILE *stream() const { return file_; } // null when the file could not be created or opened
    bool straight() const { return straight_ >= 0; }
    // Writes `bytes` again over the file's first bytes, where the output can take them there: always
    // for a new file, for one written straight only when it is a regular file (the standard output
    // sent to one). False when a write failed.
    bool overwrite_start(const void *bytes, size_t size);
    // `written` is false when one of the caller's writes failed.
    WriteResult finish(bool written);
    WriteResult place();
    WriteResult commit(bool written);
    void discard();

  private:
    void remove_temp();
    std::string path_, temp_;
    FILE *file_ = nullptr;
    int lock_ = -1;        // a copy of the new file's descriptor, holding its lock until it is placed
    int straight_ = -1;    // the descriptor written straight to
    long long start_ = -1; // where that descriptor stood when opened, when it can seek
};
// `write` fills the file, given as an open stream, and returns false when a write failed.
WriteResult write_file_atomically(const char *path, const std::function<bool(FILE *)> &write);
// For the library's functions that write only to a file they name and check none of their writes:
// `write` writes to a file in memory, given by name, that holds `start` at first; what it then holds
// is written to `path` as write_file_atomically writes. Nothing there at all is a failed write.
WriteResult write_through_memory(const char *path, const std::string &start,
                                 const std::function<void(const char *)> &write);
// A bitmap as a PCX file, written whole or not at all; 0 when written. `rgb`, when given, holds the
// 256 colours at 8 bits a component (0xRRGGBB), written in place of the library palette's 6 bits.
// write_pcx writes it to an open stream; false when it could not be made or a write failed.
int save_pcx_file(const char *path, BITMAP *bitmap, const RGB *palette, const uint32_t *rgb = nullptr);
bool write_pcx(FILE *f, BITMAP *bitmap, const RGB *palette, const uint32_t *rgb = nullptr);

// Controllers and hot keys, between frames.
// The keyboard poll: takes at most one key from the host's queue and acts on it (keypad, BREAK,
// hot keys), then fills the machine's input for the next frame from the held keys, the joystick
// and the mouse. A keypad key is down while its host key is held, and for 6 frames after it was
// taken from the queue.
void do_keys(Machine &m);
// Lets go of the keypad keys still down from a tap, as a run starts.
void release_keypad();
void do_mouse();
// Saves the picture, the top-left 320 x 240 of the frame as presented, whole or not at all: PNG
// when the name ends in ".png", else PCX with the console palette. 0 when written. write_screen_dump
// writes it to an open stream in the form `path` names; false when a write failed.
int save_screen_dump(const char *path);
bool write_screen_dump(FILE *f, const char *path);
// F12's next file in the working directory: "5200dump-0001.png" and on, the first number no file
// has, so that no earlier screenshot is written over.
std::string next_screenshot_name(ScreenshotFormat format);
// Draws a message on the screen, shows it for `ms`, then clears the screen.
void show_message(int x, int y, const char *message, unsigned ms);
// A line shown over the picture for two seconds while the game goes on.
void notify(const std::string &text);

// The whole machine's state (machine/state.h) in a file, for every host: written whole or not at
// all, errno saying why not. write_state writes it to an open stream; false when a write failed.
WriteResult save_state_file(const Machine &m, const char *path);
bool write_state(FILE *f, const Machine &m);
// Null when the file's state was loaded, else why not: the file cannot be opened, or the state is
// refused, which leaves the machine as it was.
const char *load_state_file(Machine &m, const char *path);
// The old snapshot of F9 and F10, 65,546 bytes: the registers, POKEY's interrupt bytes and the whole
// address space, its cartridge included. 0 when loaded, -1 when the file cannot be opened or is not
// one, and then nothing is changed.
int LoadState(Machine &m, const char *path);

// Save-state slots: ten for each game, each the whole machine in its own file under "states", named
// after the cartridge's hash so that a renamed image keeps its states.
constexpr int state_slots = 10;
std::string slot_path(const Machine &m, int slot);
// Each writes the machine's state to the slot, or takes it from there (in slot 0, when it is empty,
// from an old "state" snapshot), and returns the message the screen shows; the log says more.
std::string save_slot(const Machine &m, int slot);
std::string load_slot(Machine &m, int slot);

// Rewinding. After each frame the run keeps how the machine changed, in at most rewind_budget bytes,
// so that frames can be taken back one by one; the oldest are forgotten first.
constexpr size_t rewind_budget = 64'000'000;
// Forgets every frame kept; keeps none from now on when `on` is false.
void rewind_start(bool on);
void rewind_record(const Machine &m);
// Takes the last frame back; false when none is kept.
bool rewind_step(Machine &m);
struct RewindFigures {
    long frames;            // kept
    size_t bytes, capacity; // their records, and the room for them
};
RewindFigures rewind_figures();
// One frame of a run: the machine's next, kept for rewinding, or while rewinding the last one taken
// back.
void next_frame(Machine &m);
constexpr int fast_forward_speed = 8;

// Presentation. The host's screens hold the console's colour bytes; the display shows them as
// colourtable has them, 8 bits a component, through host.display_pixels.
// Sets host.palette and host.display_pixels for the graphics mode set, and draws the strip of all
// colours.
void set5200palette();
// A console colour as a colour of the display's, for what the library draws there (the dialogs), or
// of a bitmap of `depth` bits.
int display_colour(uint8_t colour, int depth = 0);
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
// Row r of the 8-bit `from`, its first w columns, `p.factor` times its size onto the 32-bit memory
// bitmap `to` at (p.x, p.y), in display_pixels. With `scanlines` the lower half of the row's copies is
// black, or at 1x every other row is drawn darker.
void scale_row(BITMAP *from, int r, BITMAP *to, const Placement &p, bool scanlines, int w);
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
// Runs `commit` with the ending signals held back, unless one has come already; whether it ran. A
// signal that comes meanwhile is noted once it is done, so what it commits is all there or none.
bool unless_signalled(const std::function<void()> &commit);
// In a window: from the first signal on, a thread types Esc into the library's own loops (dialogs,
// alerts, the file selector, key waits), which nothing else would end.
void wake_waits_on_signal();
// Writes out the machine's pending log lines and a last line naming the signal, then exits with
// 128 + its number. Temporary files are the caller's to remove first.
[[noreturn]] void end_on_signal(Machine *m);

// What the host does after each frame: its sound and picture out, then the next frame's input in.
void between_frames(Machine &m);

// The seam between the window and a scripted host.
bool host_keypressed();
// scancode << 8 | character; scripted with an empty queue it reads Esc. In a window, a wait for the
// key first shows the screen.
int host_readkey();
void host_clear_keybuf();
void host_push_key(int scancode, int character); // scripted only
void host_drop_scripted_keys();                  // a script starts afresh
void host_move_mouse(int dx, int dy);            // scripted only: movement for the next mouse poll
// A wait for the user to see something, with the sound held; host_sleep_until is the throttle's, to a
// point on the steady clock (a scripted host gives its hook the milliseconds to it, and goes on).
void host_rest(unsigned ms);
void host_sleep_until(std::chrono::steady_clock::time_point due);
// Waits a moment for the user; false when the input cannot change while emulation stands still.
bool host_wait_input();
// The window's close button asks the program to quit: from then on every wait for a key reads Esc,
// which leaves the run, the monitor or the menu, and the main loop exits with status 0.
void host_request_close();
bool host_close_requested();
// The display's events that came since the library's thread last took them (keys, the mouse), taken
// now, so that a key pressed since counts in the next frame.
void host_take_events();
// What the main thread drew, sent to the display now: the library leaves it to the next time its
// events are taken.
void host_flush_display();
// The X display under the window, watched from a thread of its own with a connection of its own:
// when it goes away, wherever the program is, a line says so, the settings are kept and the program
// exits with status 1. Started once the window is open.
void watch_display();
// Whether the window has the keyboard: true but in a window that has lost it.
bool window_focused();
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
