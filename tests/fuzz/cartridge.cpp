// Any file given as a cartridge: it loads, or is rejected with its exit status, never more.
#include "fuzz_support.h"
#include "memory/memory.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    wex_fuzz::start_library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    initimage();
    int status = loadCART(wex_fuzz::input_file(data, size).c_str());
    bool accepted = size == 16384 || size == 32768;
    if (status != (accepted ? 0 : 4)) __builtin_trap();
    wex_fuzz::reset_log();
    return 0;
}
