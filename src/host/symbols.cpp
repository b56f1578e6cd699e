// A program's symbols from the file a host is given, for the monitor and the headless runner.
#include "host/host.h"

#include <cstdio>

namespace {
// Empty, or why the file gives no symbols.
std::string read_symbols(const char *path, Symbols &symbols) {
    // Far more than the largest program's debug info, so that a wrong file is not read to its end.
    constexpr size_t longest = 64u << 20;
    FILE *f = open_regular_file(path);
    if (!f) return "it cannot be opened";
    std::string text;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() <= longest) text.append(chunk, n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) return "it cannot be read";
    if (text.size() > longest) return "it is larger than 64 MiB";
    return symbols.parse(text);
}
} // namespace

int load_symbols_file(const std::string &path, Symbols &symbols) {
    const std::string why = read_symbols(path.c_str(), symbols);
    if (why.empty()) return 0;
    std::fprintf(stderr, "wex5200: %s cannot be read as symbols: %s\n", printable(path).c_str(),
                 printable(why).c_str());
    return symbols_status;
}
