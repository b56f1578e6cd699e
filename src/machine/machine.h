// The emulated console as one value, driven a frame at a time. A host loads the BIOS and a cartridge
// from bytes, resets, and then for each frame fills `input`, calls run_frame, and takes the frame's
// picture (`video.gfxdest` as colour bytes, with colourtable) and sound (`frame_sound`). The core
// never sleeps, never polls a device and knows no host; its diagnostic lines reach the host through
// the log sink.
#pragma once
#include "cpu/cpu.h"
#include "memory/memory.h"
#include "pokey/pokey.h"
#include "video/video.h"

#include <cstddef>
#include <cstdint>

// One controller as the host holds it during a frame.
struct ControllerInput {
    uint16_t keypad = 0;              // keys held: bit n for key number n (pokey.h)
    uint8_t pot_x = 114, pot_y = 114; // the stick as the pots read it: 114 centre
    bool trigger = false;             // the lower fire button
    bool top_button = false;          // the upper fire buttons, which are the BREAK key
};

struct Input {
    ControllerInput controller[2];
};

// How a host's sticks read on the pots: a digital direction at pot_low or pot_high, an analogue
// stick as an offset from the centre, within the range a real stick reaches.
constexpr uint8_t pot_centre = 114, pot_low = 20, pot_high = 220, pot_min = 1, pot_max = 227;
// The pot for a pair of opposite directions; the low one wins when both are held.
uint8_t digital_pot(bool low, bool high);
uint8_t analogue_pot(int offset);

// The samples one frame's emulated time produced, at sound_sample_rate.
struct FrameSound {
    uint8_t samples[max_frame_samples] = {};
    int count = 0;
};

// Takes one line, ending with its line feed; returns false when it wants no more lines.
using LogSink = bool (*)(void *context, const char *line);

// The most bytes of lines a machine sends its sink. Then one line says that later ones are dropped
// and the log is muted, so that a cartridge hammering a logged address can neither fill a disk nor
// flood a frontend, whatever the host.
constexpr size_t log_limit = 1 << 20;

struct LogState {
    LogSink sink = nullptr;
    void *context = nullptr;
    // The last line of log_event and how many times it came again since.
    const char *format = nullptr;
    unsigned a = 0, b = 0;
    uint64_t repeats = 0;
    size_t bytes = 0;   // sent to the sink so far
    bool muted = false; // the limit is reached, or the sink wants no more
};

struct Machine {
    Cpu cpu;
    Memory mem;
    Cartridge cart;
    Antic antic;
    Gtia gtia;
    Video video;
    Pokey pokey;
    Sound sound;

    Input input;            // the current frame's controllers, set by the host
    FrameSound frame_sound; // the last frame's samples
    LogState log;
    Model model = Model::standard; // kept by clear and reset; a host sets it before reset
};

// Empties the address space, for a new BIOS and cartridge.
void clear_machine(Machine &m);
// Processor, ANTIC, GTIA and POKEY to their power-on state, from the reset vector.
void reset_machine(Machine &m);
// Runs until the next vertical blank has been stepped: one frame, with the input the host set for it.
void run_frame(Machine &m);
// Writes out a pending count of repeated log lines.
void log_flush(Machine &m);
// The log for a new machine that goes on with `last`'s run: the same sink, and the bytes sent so far
// still counted against the limit, so that a reset or a new game never renews the allowance.
LogState continued_log(Machine &last);

// The whole machine saved and restored: save_state, load_state.
#include "machine/state.h"
