// What the front end's own files share: start-up, the machine's run and the headless command line.
#pragma once
#include <string>
#include <vector>

constexpr int ctrl_o = 15; // the shortcut of the alerts' OK buttons

// Start-up up to the menu. `window` adds the keyboard, mouse, sound, window and timer.
void startup(bool window);
// Exits with `status` and a line on the standard error stream when a loader failed.
void load_or_exit(int status, const char *path);
// Processor, ANTIC and the trigger latches to their power-on state, after a new cartridge.
void reset_machine();
// One run of the console, from initPOKEY until the halt key or the monitor's quit.
void run_console();

int run_window(const char *cart);

struct ScriptedKey {
    int first, last; // frames, numbered from 1; a press has first == last
    int scancode;
    char character;
};

struct HeadlessOptions {
    std::string bios = "5200.bin";
    std::string cart;
    long frames = 600;
    std::string screenshot, wav;
    std::vector<ScriptedKey> presses, holds;
};

// false when the arguments after "--headless" are malformed.
bool parse_headless(const std::vector<std::string> &args, HeadlessOptions &options);
int run_headless(const HeadlessOptions &options);

struct KeyName {
    const char *name; // the library's constant without its KEY_ prefix
    int scancode;
    char character; // what the key types, 0 for none
};
// The row for a key name, or null when the library has no such key.
const KeyName *key_by_name(const std::string &name);

int front_main(int argc, char **argv);
