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

void run_frame(Machine &m) { exec6502frame(m); }
