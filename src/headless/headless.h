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
    std::string bios = "5200.bin";
    Model model = Model::standard;
    std::string cart;
    long frames = 600;
    std::string screenshot, wav;
    std::string load_state, save_state; // the whole machine, at the start and the end of the run
    std::vector<ScriptedKey> presses, holds;
    CartLayout layout = CartLayout::automatic;
};

// false when the arguments after "--headless" are malformed.
bool parse_headless(const std::vector<std::string> &args, HeadlessOptions &options);
int run_headless(const HeadlessOptions &options);
