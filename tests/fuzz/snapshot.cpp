// Any file given as a snapshot: a whole one loads, anything else leaves the machine untouched.
#include "cpu/cpu.h"
#include "fuzz_support.h"
#include "memory/memory.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    wex_fuzz::start_library();
    initimage();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static uint8_t before[65536];
    std::memset(gameImage, 0xA5, 65536);
    std::memcpy(before, gameImage, 65536);
    pc_reg = 0x1234;
    int status = LoadState(wex_fuzz::input_file(data, size).c_str());
    bool whole = size == 65546;
    if (status != (whole ? 0 : -1)) __builtin_trap();
    if (!whole && (pc_reg != 0x1234 || std::memcmp(before, gameImage, 65536) != 0)) __builtin_trap();
    if (whole && std::memcmp(data + 10, gameImage, 65536) != 0) __builtin_trap();
    return 0;
}
