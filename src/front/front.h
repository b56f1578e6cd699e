// The front end: start-up and main loop, menu, host input and hot keys, snapshots, and the seam
// through which the emulated machine reaches its host (a window, or nothing when headless).
#pragma once
#include <allegro.h>
#include <cstdint>
#include <cstdio>

// The diagnostic log, "5200.log"; the standard error stream when it cannot be created.
extern FILE *logfile;

// Bitmaps, created once at start-up.
extern BITMAP *buffer;  // 320 x 240: screen dumps and monitor panels
extern BITMAP *gfxdest; // 384 x 300: the frame being drawn
extern BITMAP *sndgfx;  // 256 x 64: sound visualiser

extern const char emu_version[]; // "Wex's 5200 Emulator V0.51PIa"

// Menu settings.
extern DIALOG dlg_main[24];
enum : int {
    menu_keyboard = 3,
    menu_joystick = 4,
    menu_mouse = 5,
    menu_normal_mode = 6,
    menu_debug_mode = 7,
    menu_sound_on = 8,
    menu_sound_off = 9,
    menu_volume = 11,
    menu_calibrate = 12,
    menu_load_rom = 13,
    menu_ok = 14,
    menu_quit = 15,
    menu_throttle_none = 17,
    menu_throttle_60 = 18,
    menu_throttle_30 = 19,
    menu_scanlines = 21,
    menu_normal_video = 22,
};
extern int whichcon; // 0 keyboard, 1 joystick, 2 mouse
extern int debug_mode, sound_on, sound_vol;
void apply_menu_settings();
bool scanlines_selected();

// Controllers.
extern uint8_t kbcode, kbcode2;
extern int mdx, mdy;
void do_keys();
void do_mouse();
int cal_joy();
// Saves the top-left 320 x 240 of the screen as PCX with the console palette; 0 when written.
int save_screen_dump(const char *path);

// Snapshots.
int SaveState(const char *path);
int LoadState(const char *path);

void mytimerhandler();

// The host seam. In a window these reach the library's keyboard, timer, joystick and mouse; when
// scripted (headless runs and tests) keys come from a queue, waits return at once and there is no
// joystick or mouse. The library's key-state array `key` is plain memory in both.
enum class HostKind { window, scripted };
extern HostKind host_kind;
extern BITMAP *host_screen; // "the screen": the library's screen, or an off-screen bitmap

bool host_keypressed();
int host_readkey(); // scancode << 8 | character; scripted with an empty queue it reads Esc
void host_clear_keybuf();
void host_push_key(int scancode, int character); // scripted only
void host_drop_scripted_keys();                  // a script starts afresh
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
// Called by the presentation after every frame; a headless run counts frames and scripts keys here.
extern void (*host_frame_hook)();
void host_frame_presented();

// Opens a regular file for binary reading; a directory or device counts as a file that cannot be
// opened, so that no loader takes its odd length for an image's.
FILE *open_regular_file(const char *path);
