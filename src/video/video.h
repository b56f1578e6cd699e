// ANTIC and GTIA: scan-line timing, display list, interrupts, registers, line renderers, palette and
// presentation of each frame.
#pragma once
#include <allegro.h>
#include <atomic>
#include <cstdint>

// ANTIC timing and display-list state.
extern int vcount;
extern int tickstoHSYNC;
extern int tickstilldraw;
extern int tickstoVBI;
extern int next_dli;
extern uint16_t dladdr;
extern uint16_t scanaddr;
extern int next_mode_line;
extern int current_mode;
extern int mode_y;
extern int bytes_per_line;
extern int hscroll, vscroll, sl;
extern int finished;
extern uint8_t antic[2]; // NMIEN, NMIST
extern const int modelines[16];

void updateANTIC(int cycles);
void initANTIC();
uint16_t getaddr(uint16_t address);
uint8_t ANTICread(uint16_t address);
void ANTICwrite(uint16_t address, uint8_t value);

// GTIA.
extern uint8_t M2PF[4], P2PF[4], M2PL[4], P2PL[4];
extern uint8_t trig[4];
extern int videomode;

uint8_t GTIAread(uint16_t address);
void GTIAwrite(uint16_t address, uint8_t value);
void clear_collision_regs();
void initGTIA();

// Line renderers, drawing row vcount of gfxdest.
extern uint8_t *ppix8;
extern uint8_t pfcol[5];
int pf_line_render();
void pm_line_render(int line);

// Palette and presentation.
extern const uint8_t colourtable[256][4]; // blue, green, red, 0
extern PALETTE pal5200;
void set5200palette();

extern std::atomic<int> frame, fcounter; // timer ticks, counted by the host's 16 ms timer
extern int framespeed, fps, fps_on, framesdrawn;

// Presents the finished frame at the vertical blank: overlay, throttle, measurement, output.
void present_frame();
