// Shared by the fuzz harnesses: the library without a display, the log in a temporary file and the
// input handed to the loaders as a real file.
#pragma once
#include "front/front.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace wex_fuzz {

inline void start_library() {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    host_kind = HostKind::scripted;
    logfile = std::tmpfile();
}

// The input written to a file of this process's own, whose path the loaders are given.
inline std::string input_file(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/wex5200-fuzz-" + std::to_string(getpid());
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

// Keeps the log from growing across millions of runs.
inline void reset_log() {
    std::fclose(logfile);
    logfile = std::tmpfile();
}

} // namespace wex_fuzz
