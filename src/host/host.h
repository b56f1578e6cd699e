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
// keyboard, mouse, sound, window and timer.
void startup(bool window);

// Settings, from the menu in a window.
extern int whichcon; // 0 keyboard, 1 joystick, 2 mouse
extern int debug_mode, sound_on, sound_vol;
extern bool scanlines; // the scan-line look
extern int framespeed, fps, fps_on, framesdrawn;
extern std::atomic<int> frame, fcounter; // timer ticks, counted by the window's 16 ms timer
extern int visualise_sound;
void mytimerhandler();

// Files (and files/files.h: opening and reading them).
// The BIOS and cartridge from files into the machine, with the log lines of a load. Each returns 0
// or the exit status its failure calls for: 1 BIOS, 2 cartridge not opened, 4 cartridge of the
// wrong size. `layout` forces a 16 KB cartridge's layout.
int load_bios_file(Machine &m, const char *path);
int load_cartridge_file(Machine &m, const char *path, CartLayout layout = CartLayout::automatic);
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
// A bitmap as a PCX file, written whole or not at all; 0 when written.
int save_pcx_file(const char *path, BITMAP *bitmap, const RGB *palette);

// Controllers and hot keys, between frames.
extern int mdx, mdy;        // mouse movement at the last poll
extern bool halt_requested; // set by the halt key: the run ends before the next frame
// The keyboard poll: takes at most one key from the host's queue and acts on it (keypad, BREAK,
// hot keys), then fills the machine's input for the next frame from the held keys, the joystick
// and the mouse. A keypad key is down while its host key is held, and for 6 frames after it was
// taken from the queue.
void do_keys(Machine &m);
// Lets go of the keypad keys still down from a tap, as a run starts.
void release_keypad();
void do_mouse();
// Saves the top-left 320 x 240 of the screen as PCX with the console palette; 0 when written.
int save_screen_dump(const char *path);

// Snapshots: the registers, POKEY's interrupt bytes and the whole address space in one file.
int SaveState(const Machine &m, const char *path);
int LoadState(Machine &m, const char *path);

// Presentation.
extern PALETTE pal5200;
void set5200palette();
// The shown part of the machine's frame, 384 x 240, to frame_bitmap.
void copy_frame(const Machine &m);
// The machine's frame to frame_bitmap, the overlay, the throttle, the measurement, the screen.
void present_frame(const Machine &m);
void blit_frame(BITMAP *frame, BITMAP *screen);
void blit_frame_scanlines(BITMAP *frame, BITMAP *screen);

// Sound. Where the frames' samples go: the library's audio stream in a window, a file or nothing
// headless. open() once per run with the volume (0-255), then frame() with each frame's samples;
// close() only after a successful open().
struct SoundSink {
    bool (*open)(int volume); // true when the output is ready
    void (*frame)(const uint8_t *samples, int count);
    void (*close)();
};
// The library's stream takes blocks of this many samples; a frame's samples wait until a block is
// full and the stream has room for it.
constexpr int sound_block_samples = 2048;
extern const SoundSink allegro_sound_sink;
extern const SoundSink *sound_sink; // allegro_sound_sink unless the host chose another
// At the start of a run: the sound's way out with sound on, or the line saying it is off. Exits
// with status 1 when the output cannot be opened.
void start_sound();
// The frame's samples to the open sink.
void stream_pokey(const Machine &m);
void kill5200sound();
// The sound visualiser from a block of samples: every eighth sample, drawn at the screen's bottom left.
void draw_visualiser(const uint8_t *block);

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
int host_readkey(); // scancode << 8 | character; scripted with an empty queue it reads Esc
void host_clear_keybuf();
void host_push_key(int scancode, int character); // scripted only
void host_drop_scripted_keys();                  // a script starts afresh
void host_move_mouse(int dx, int dy);            // scripted only: movement for the next mouse poll
void host_rest(unsigned ms);
extern void (*host_rest_hook)(unsigned ms); // scripted waits call it, so a test can look at the screen
// Waits a moment for the user; false when the input cannot change while emulation stands still.
bool host_wait_input();
// The window's close button asks the program to quit: from then on every wait for a key reads Esc,
// which leaves the run, the monitor or the menu, and the main loop exits with status 0.
void host_request_close();
bool host_close_requested();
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
