// Shared by the fuzz harnesses: a machine whose log is dropped, and our BIOS.
#pragma once
#include "machine/machine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

inline const uint8_t *bios() {
    static uint8_t image[bios_size];
    static bool loaded = [] {
        std::FILE *f = std::fopen(WEX_BIOS, "rb");
        bool ok = f && std::fread(image, 1, sizeof image, f) == sizeof image;
        if (f) std::fclose(f);
        return ok;
    }();
    if (!loaded) {
        std::fprintf(stderr, "cannot read the BIOS %s\n", WEX_BIOS);
        std::abort();
    }
    return image;
}

} // namespace wex_fuzz
