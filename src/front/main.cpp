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
                 "usage: wex5200 [--model standard|console] [CART]\n"
                 "       wex5200 --headless [--model standard|console] [--bios FILE] [--frames N]\n"
                 "               [--screenshot FILE] [--wav FILE] [--load-state FILE] [--save-state FILE]\n"
                 "               [--press F:KEY]... [--hold F1-F2:KEY]... CART\n"
                 "KEY is a key constant of the library without its KEY_ prefix (A, 1, F1, SPACE ...);\n"
                 "frames are numbered from 1; the screenshot and WAV files may not be the BIOS or CART.\n");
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
    Model model = Model::standard;
    if (args.size() >= 2 && args[0] == "--model") {
        if (!parse_model(args[1], model)) {
            usage();
            return usage_status;
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return run_window(nullptr, model);
    if (args.size() > 1 || args[0].starts_with("-")) {
        usage();
        return usage_status;
    }
    return run_window(args[0].c_str(), model);
}
