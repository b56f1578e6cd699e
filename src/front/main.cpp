// The command line: a window by default, or a headless run.
#include "front/front.h"
#include "headless/headless.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Chooses between help, version, a headless run and a window, and turns the choice into the
// process's exit status. main checks for help and version first, then lets parse_headless or
// parse_window fill an options structure. Both parsers return the reason for a refusal as text,
// empty on success. A refusal goes through malformed, which prints the reason and this usage text;
// otherwise the result of run_headless or run_window becomes the exit status.
void usage(FILE *to) {
    std::fprintf(
        to, "usage: wex5200 [--bios FILE] [--model standard|console] [--layout linear|halves]\n"
            "               [--symbols FILE] [CART]\n"
            "       wex5200 --headless [--bios FILE] [--model standard|console] [--layout linear|halves]\n"
            "               [--frames N] [--screenshot FILE] [--wav FILE] [--load-state FILE]\n"
            "               [--save-state FILE] [--press F:KEY]... [--hold F1-F2:KEY]...\n"
            "               [--symbols FILE] [--until COND] [--expect COND]... [--dump FILE@ADDR:LENGTH]...\n"
            "               [--trace FILE[@F1-F2]] [--profile FILE[@F1-F2]] CART\n"
            "       wex5200 -h | --help | --version\n"
            "Without --bios, 5200.bin in the working directory is the BIOS, or our own when there is\n"
            "none. --layout places a 16 KB cartridge linear (16+16) or as mirrored 8 KB halves.\n"
            "KEY is a key constant of the library without its KEY_ prefix (A, 1, F1, SPACE ...);\n"
            "frames are numbered from 1; a screenshot whose name ends in .png is a PNG, any other a\n"
            "PCX; the outputs must be different files, none of them 5200.log, the BIOS, CART or the\n"
            "symbols, and only the saved state may be the loaded one.\n"
            "--symbols reads ld65's label file (-Ln), map file (-m) or debug info (--dbgfile): its\n"
            "names may stand for addresses. COND is a comparison such as counter=5, a=$2A, line>100 or\n"
            "frame=60, joined by && and ||; an address alone means the PC reaching it.\n"
            "\n"
            "Keys in the window, while a game runs:\n"
            "  arrows, Space, M        the first controller's stick, fire button and BREAK\n"
            "  0-9, F5 or -, F6 or =   its keypad's digits, * and #\n"
            "  F1, F2, F3              its Start, Pause and Reset\n"
            "  S D E X, Backspace      the second controller's stick and fire button\n"
            "  Enter, Delete, /, keypad * and -  its #, *, Start, Pause and Reset\n"
            "  Esc or F4               back to the menu\n"
            "  P                       pause; P, Enter or Space resume\n"
            "  F9, F10                 save the state to the slot, load it from the slot\n"
            "  [ and ]                 the slot before or after, 0 to 9\n"
            "  Tab held, Shift+Tab     fast-forward while held, or on and off\n"
            "  R held                  rewind\n"
            "  F7, F11                 the sound and the frame rate over the picture\n"
            "  F8                      keyboard, joystick or mouse as the controller\n"
            "  F12                     a screenshot, 5200dump-0001.png and on\n"
            "  Alt+1 to Alt+4, Alt+Enter  the window at 1x to 4x, fullscreen\n"
            "In the menu: Ctrl+L loads a cartridge, Ctrl+O or Esc runs it, Ctrl+C calibrates the\n"
            "joystick, Ctrl+Q quits.\n");
}

// Both texts go to the standard error stream, so standard output stays free of them when a command
// line is refused. The return value lets main report and leave in one expression.
int malformed(const std::string &why) {
    std::fprintf(stderr, "wex5200: %s\n", printable(why).c_str());
    usage(stderr);
    return usage_status;
}
} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Searches the whole command line, whatever the position: "--wav --help" counts as a call for
    // help, although --help stands where a file name would.
    auto given = [&args](const char *option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    // Comes before any parsing, so help is printed with status 0 even when the rest of the line is
    // malformed. With --version given as well, help wins.
    if (given("--help") || given("-h")) {
        usage(stdout);
        return 0;
    }
    if (given("--version")) {
        std::printf("%s\n", emu_version);
        return 0;
    }
    // Unlike help and version, --headless counts only as the first argument; anywhere else it is
    // passed to parse_window with the rest.
    if (!args.empty() && args[0] == "--headless") {
        HeadlessOptions options;
        // The range starts one further on to leave out --headless itself, which parse_headless
        // does not expect.
        const std::string why = parse_headless({args.begin() + 1, args.end()}, options);
        return why.empty() ? run_headless(options) : malformed(why);
    }
    WindowOptions options;
    // An empty command line comes here too, so the defaults of WindowOptions decide what a plain
    // start does.
    const std::string why = parse_window(args, options);
    return why.empty() ? run_window(options) : malformed(why);
}
