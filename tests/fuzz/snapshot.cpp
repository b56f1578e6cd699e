// Any file given as a snapshot: a whole one loads, anything else leaves the machine untouched.
#include "fuzz_support.h"
#include "host/host.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace {
// The input written to a file of this process's own, whose path the loader is given.
std::string input_file(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/wex5200-fuzz-" + std::to_string(getpid());
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static uint8_t before[65536];
    Machine &m = wex_fuzz::machine();
    std::memset(m.mem.memory5200, 0xA5, sizeof before);
    std::memcpy(before, m.mem.memory5200, sizeof before);
    m.cpu.pc_reg = 0x1234;
    int status = LoadState(m, input_file(data, size).c_str());
    bool whole = size == 65546;
    if (status != (whole ? 0 : -1)) __builtin_trap();
    if (!whole && (m.cpu.pc_reg != 0x1234 || std::memcmp(before, m.mem.memory5200, sizeof before) != 0))
        __builtin_trap();
    if (whole && std::memcmp(data + 10, m.mem.memory5200, sizeof before) != 0) __builtin_trap();
    return 0;
}
