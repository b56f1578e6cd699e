// Runs without a window: scripted keys, a WAV file, a screenshot, a summary line.
#pragma once
#include "machine/machine.h"

#include <string>
#include <vector>

struct ScriptedKey {
    int first, last; // frames, numbered from 1; a press has first == last
    int scancode;
    char character;
};

// Frames of a run, numbered from 1; last 0 runs to the end.
struct FrameRange {
    long first = 1, last = 0;
    bool holds(long frame) const { return frame >= first && (last == 0 || frame <= last); }
};

// The address space from `start` (an address as typed, labels allowed) for `length` bytes, to a file.
struct MemoryDump {
    std::string file, start;
    long length;
};

struct HeadlessOptions {
    std::string bios; // empty: 5200.bin when there is one, else our own
    Model model = Model::standard;
    std::string cart;
    long frames = 600;
    std::string screenshot, wav;
    std::string load_state, save_state; // the whole machine, at the start and the end of the run
    std::vector<ScriptedKey> presses, holds;
    CartLayout layout = CartLayout::automatic;
    // A developer's checks and records, each with the program's names when symbols are given.
    std::string symbols;
    std::string until;                // a condition that ends the run
    std::vector<std::string> expects; // conditions that must hold at the end
    std::vector<MemoryDump> dumps;
    std::string trace, profile;
    FrameRange trace_frames, profile_frames;
};

// The arguments after "--headless"; an error naming the argument at fault, or empty.
std::string parse_headless(const std::vector<std::string> &args, HeadlessOptions &options);
int run_headless(const HeadlessOptions &options);
