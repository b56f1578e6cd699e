// POKEY as the processor sees it: pots, keyboard code, random numbers, interrupt bytes, and the
// sound registers handed on to the generator.
#include "front/front.h"
#include "memory/memory.h"
#include "pokey/pokey.h"

#include <cstdio>
#include <cstdlib>

uint8_t irqst = 0xFF, irqen;

namespace {

constexpr int pot_centre = 114, pot_low = 20, pot_high = 220;
constexpr int analogue_min = 1, analogue_max = 227;
constexpr uint16_t kbcode_address = 0xE809, skctl_address = 0xE80F;
// No serial device and no timers: the unemulated read registers give an idle line, all ones.
constexpr int unemulated_read = 0xFF;

// A pair of keys standing in for one axis; the low key wins when both are held.
int digital_pot(int low_key, int high_key) {
    if (key[low_key]) return pot_low;
    if (key[high_key]) return pot_high;
    return pot_centre;
}

int analogue_pot(int offset) {
    const int v = offset + pot_centre;
    if (v < analogue_min) return analogue_min;
    if (v > analogue_max) return analogue_max;
    return v;
}

// The first controller's axes by whichcon: keyboard, joystick, mouse (movement since the last frame).
int pot0() {
    switch (whichcon) {
    case 1: return analogue_pot(joy[0].stick[0].axis[0].pos);
    case 2: return analogue_pot(mdx / 2);
    default: return digital_pot(KEY_LEFT, KEY_RIGHT);
    }
}

int pot1() {
    switch (whichcon) {
    case 1: return analogue_pot(joy[0].stick[0].axis[1].pos);
    case 2: return analogue_pot(mdy / 2);
    default: return digital_pot(KEY_UP, KEY_DOWN);
    }
}

int pot_other() { return 128; }

int allpot() {
    std::fprintf(logfile, "POKEY read of ALLPOT\n");
    return 255;
}

template <int reg> int log_read() {
    std::fprintf(logfile, "POKEY read of reg %X\n", reg);
    return unemulated_read;
}

using ReadFn = int (*)();
const ReadFn read_register[16] = {
    pot0,                                          // POT0
    pot1,                                          // POT1
    [] { return digital_pot(KEY_S, KEY_D); },      // POT2
    [] { return digital_pot(KEY_E, KEY_X); },      // POT3
    pot_other,                                     // POT4
    pot_other,                                     // POT5
    pot_other,                                     // POT6
    pot_other,                                     // POT7
    allpot,                                        // ALLPOT
    [] { return int(gameImage[kbcode_address]); }, // KBCODE
    [] { return std::rand() & 0xFF; },             // RANDOM
    log_read<0xB>,
    log_read<0xC>,
    log_read<0xD>,                 // SERIN
    [] { return int(irqst); },     // IRQST
    [] { return kbcode ? 0 : 4; }, // SKSTAT
};

template <int reg> void sound_write(uint8_t value) { Update_pokey_sound(reg, value, 0, 64); }

void ignore_write(uint8_t) {}

template <int reg> void log_write(uint8_t value) {
    std::fprintf(logfile, "POKEY write to reg %X with byte %X\n", reg, value);
}

void irqen_write(uint8_t value) {
    irqen = value;
    // Disabling an interrupt also acknowledges it.
    irqst |= uint8_t(~value & 0xC0);
}

void skctl_write(uint8_t value) {
    gameImage[skctl_address] = value;
    std::fprintf(logfile, "Write to SKCTL: %X\n", value);
    if (value & 0x02) std::fprintf(logfile, "Key scan enabled.\n");
    if (value & 0x04) std::fprintf(logfile, "Fast POT scan enabled!\n");
}

using WriteFn = void (*)(uint8_t);
const WriteFn write_register[16] = {
    sound_write<0>, // AUDF1
    sound_write<1>, // AUDC1
    sound_write<2>, // AUDF2
    sound_write<3>, // AUDC2
    sound_write<4>, // AUDF3
    sound_write<5>, // AUDC3
    sound_write<6>, // AUDF4
    sound_write<7>, // AUDC4
    sound_write<8>, // AUDCTL
    ignore_write,   // STIMER
    log_write<0xA>, // SKREST
    ignore_write,   // POTGO
    log_write<0xC>,
    log_write<0xD>, // SEROUT
    irqen_write,    // IRQEN
    skctl_write,    // SKCTL
};

} // namespace

int POKEYread(uint16_t address) { return read_register[address & 0x0F](); }

void POKEYwrite(uint16_t address, uint8_t value) {
    // Only the first 16 addresses decode writes; the rest of the page is deaf.
    const uint16_t reg = uint16_t(address - 0xE800);
    if (reg < 16) write_register[reg](value);
}

void initPOKEY() {
    irqst = 0xFF;
    irqen = 0;
    if (!sound_on) {
        std::fprintf(logfile, "Sound disabled - POKEY emulation not started.\n");
        return;
    }
    if (init5200sound() != 0) {
        std::fprintf(logfile, "initPOKEY() failed. Exiting...\n");
        std::exit(1);
    }
}
