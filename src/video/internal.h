// Shared by the video files and their tests; the other subsystems use video.h.
#pragma once
#include <allegro.h>

// The display-list step: fetches the next instruction when a new mode line begins on row vcount.
void antic_dl_step();

// Columns 0-319 of row vcount in the latched background colour.
void pf_fill_background();

// The two ways a finished frame reaches the screen.
void blit_frame(BITMAP *frame, BITMAP *screen);
void blit_frame_scanlines(BITMAP *frame, BITMAP *screen);
