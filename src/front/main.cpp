// The command line: a window by default, or a headless run.
#include "front/front.h"
#include "headless/headless.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int usage_status = 64;

void usage() {
    std::fprintf(stderr,
                 "usage: wex5200 [--model standard|console] [--layout linear|halves] [CART]\n"
                 "       wex5200 --headless [--model standard|console] [--bios FILE] [--frames N]\n"
                 "               [--screenshot FILE] [--wav FILE] [--load-state FILE] [--save-state FILE]\n"
                 "               [--press F:KEY]... [--hold F1-F2:KEY]... [--layout linear|halves] CART\n"
                 "KEY is a key constant of the library without its KEY_ prefix (A, 1, F1, SPACE ...);\n"
                 "frames are numbered from 1; the screenshot, WAV and saved state must be different files,\n"
                 "none of them 5200.log, the BIOS or CART, and only the saved state may be the loaded one.\n"
                 "--layout places a 16 KB cartridge linear (16+16) or as mirrored 8 KB halves.\n");
}
} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--headless") {
        HeadlessOptions options;
        if (!parse_headless({args.begin() + 1, args.end()}, options)) {
            usage();
            return usage_status;
        }
        return run_headless(options);
    }
    CartLayout layout = CartLayout::automatic;
    Model model = Model::standard;
    const char *cart = nullptr;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool has_value = i + 1 < args.size();
        if (args[i] == "--layout" && has_value && parse_layout(args[i + 1].c_str(), layout)) {
            ++i;
        } else if (args[i] == "--model" && has_value && parse_model(args[i + 1].c_str(), model)) {
            ++i;
        } else if (args[i].starts_with("-") || cart) {
            usage();
            return usage_status;
        } else {
            cart = args[i].c_str();
        }
    }
    return run_window(cart, layout, model);
}
