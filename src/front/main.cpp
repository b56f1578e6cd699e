// The command line: a window by default, or a headless run.
#include "front/front.h"
#include "headless/headless.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int usage_status = 64;

void usage() {
    std::fprintf(
        stderr, "usage: wex5200 [CART]\n"
                "       wex5200 --headless [--bios FILE] [--frames N] [--screenshot FILE] [--wav FILE]\n"
                "               [--load-state FILE] [--save-state FILE] [--press F:KEY]...\n"
                "               [--hold F1-F2:KEY]... CART\n"
                "KEY is a key constant of the library without its KEY_ prefix (A, 1, F1, SPACE ...);\n"
                "frames are numbered from 1; the screenshot, WAV and saved state must be different files,\n"
                "none of them 5200.log, the BIOS or CART, and only the saved state may be the loaded one.\n");
}
} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return run_window(nullptr);
    if (args[0] == "--headless") {
        HeadlessOptions options;
        if (!parse_headless({args.begin() + 1, args.end()}, options)) {
            usage();
            return usage_status;
        }
        return run_headless(options);
    }
    if (args.size() > 1 || args[0].starts_with("-")) {
        usage();
        return usage_status;
    }
    return run_window(args[0].c_str());
}
