/*
 * Resets the machine chip by chip, steps it one frame per call, and turns stick positions into pot
 * values.
 */
#include "machine/machine.h"

#include "machine/log.h"

void clear_machine(Machine &m) { initimage(m); }

void reset_machine(Machine &m) {
    core_log(m, "Machine model: %s\n", model_names[static_cast<int>(m.model)]);
    init6502(m);
    reset6502(m);
    initANTIC(m);
    initGTIA(m);
    initPOKEY(m);
    m.video = Video{};
    m.frame_sound = FrameSound{};
    Pokey_sound_init(m.sound, pokey_clock, sound_sample_rate, 1);
}

void run_frame(Machine &m) {
    pokey_new_input(m);
    exec6502frame(m);
}

uint8_t digital_pot(bool low, bool high) { return low ? pot_low : high ? pot_high : pot_centre; }

uint8_t analogue_pot(int offset) {
    // The sum stays an int until it is clamped: offset 200 gives 314, held to 227, where narrowing
    // first would wrap it to 58.
    const int v = offset + pot_centre;
    return static_cast<uint8_t>(v < pot_min ? pot_min : v > pot_max ? pot_max : v);
}
