// Placeholders until the video subsystem lands.
#include "video/video.h"

// Defines the video globals, all zero except modelines, and gives the functions empty bodies or
// fixed results, so callers link but nothing is drawn.
int vcount, tickstoHSYNC, tickstilldraw, tickstoVBI, next_dli;
uint16_t dladdr, scanaddr;
int next_mode_line, current_mode, mode_y, bytes_per_line, hscroll, vscroll, sl, finished;
uint8_t antic[2];
// The extern declaration in video.h gives this const external linkage; without it the table would
// be local to this file.
const int modelines[16] = {1, 1, 8, 10, 8, 16, 8, 16, 8, 4, 4, 2, 1, 2, 1, 1};
void updateANTIC(int) {}
void initANTIC() {}
uint16_t getaddr(uint16_t) { return 0; }
uint8_t ANTICread(uint16_t) { return 0xFF; }
void ANTICwrite(uint16_t, uint8_t) {}
uint8_t M2PF[4], P2PF[4], M2PL[4], P2PL[4];
uint8_t trig[4];
int videomode;
// Bit 0 is set, so a trigger read here looks released: pressed is 0.
uint8_t GTIAread(uint16_t) { return 0x0F; }
void GTIAwrite(uint16_t, uint8_t) {}
void clear_collision_regs() {}
void initGTIA() {}
uint8_t *ppix8;
uint8_t pfcol[5];
int pf_line_render() { return 0; }
void pm_line_render(int) {}
const uint8_t colourtable[256][4] = {};
PALETTE pal5200;
void set5200palette() {}
std::atomic<int> frame, fcounter;
int framespeed, fps, fps_on, framesdrawn;
// Neither waits for ticks nor resets frame, so callers run unthrottled.
void present_frame() {}
