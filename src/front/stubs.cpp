// Placeholders until the front end lands.
#include "front/front.h"

// Gives the front end's globals storage and its calls empty bodies: log output goes to stderr,
// input handlers change nothing, and SaveState and LoadState return -1 without touching a file.
FILE *logfile = stderr;
BITMAP *buffer, *gfxdest, *sndgfx;
DIALOG dlg_main[24];
int whichcon, debug_mode, sound_on, sound_vol;
void apply_menu_settings() {}
bool scanlines_selected() { return false; }
uint8_t kbcode, kbcode2;
int mdx, mdy;
void do_keys() {}
void do_mouse() {}
int cal_joy() { return 1; }
int SaveState(const char *) { return -1; }
int LoadState(const char *) { return -1; }
void mytimerhandler() {}
