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

struct HeadlessOptions {
    std::string bios; // empty: 5200.bin when there is one, else our own
    Model model = Model::standard;
    std::string cart;
    long frames = 600;
    std::string screenshot, wav;
    std::string load_state, save_state; // the whole machine, at the start and the end of the run
    std::vector<ScriptedKey> presses, holds;
    CartLayout layout = CartLayout::automatic;
};

// The arguments after "--headless"; an error naming the argument at fault, or empty.
std::string parse_headless(const std::vector<std::string> &args, HeadlessOptions &options);
int run_headless(const HeadlessOptions &options);
