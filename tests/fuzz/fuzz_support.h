// Shared by the fuzz harnesses: a machine whose log is dropped, and our ROMs.
#pragma once
#include "machine/machine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace wex_fuzz {

inline bool drop_line(void *, const char *) { return true; }

// One machine for the whole run, reset between inputs; its log lines are formatted and dropped.
inline Machine &machine() {
    static Machine *m = [] {
        auto *fresh = new Machine;
        fresh->log.sink = drop_line;
        return fresh;
    }();
    return *m;
}

// A ROM the build assembled; the run stops when it cannot be read.
inline std::vector<uint8_t> read_rom(const char *path) {
    std::vector<uint8_t> bytes;
    if (std::FILE *f = std::fopen(path, "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::abort();
    }
    return bytes;
}

inline const uint8_t *bios() {
    static const std::vector<uint8_t> image = read_rom(WEX_BIOS);
    if (image.size() != bios_size) {
        std::fprintf(stderr, "%s is not a BIOS image\n", WEX_BIOS);
        std::abort();
    }
    return image.data();
}

} // namespace wex_fuzz
