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

// Menu settings.
extern DIALOG dlg_main[24];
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
void host_rest(unsigned ms);
void host_vsync();
void host_poll_joystick();
void host_get_mouse_mickeys(int *dx, int *dy);
// Called by the presentation after every frame; a headless run counts frames and scripts keys here.
extern void (*host_frame_hook)();
void host_frame_presented();
