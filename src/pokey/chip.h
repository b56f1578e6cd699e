// The console model's POKEY registers, for the register tables in pokey/registers.cpp.
#pragma once
#include <cstdint>

struct Machine;

int chip_pot(Machine &m, unsigned n);
int chip_allpot(Machine &m);
int chip_kbcode(Machine &m);
int chip_random(Machine &m);
int chip_irqst(Machine &m);
int chip_skstat(Machine &m);

// Registers 0-8: AUDF1-AUDC4 and AUDCTL.
void chip_audio(Machine &m, unsigned reg, uint8_t value);
void chip_stimer(Machine &m, uint8_t value);
void chip_skres(Machine &m, uint8_t value);
void chip_potgo(Machine &m, uint8_t value);
void chip_irqen(Machine &m, uint8_t value);
void chip_skctl(Machine &m, uint8_t value);

// The frame's samples, made as the frame ran, into the machine's frame sound.
void chip_frame_sound(Machine &m);
// The chip as at power-on, from the machine's cycle count.
void chip_reset(Machine &m);
