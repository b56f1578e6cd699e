// Any bytes given as a cartridge: they load, or are refused with the exit status of a wrong size,
// never more.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Machine &m = wex_fuzz::machine();
    clear_machine(m);
    int status = loadCART(m, data, size);
    bool accepted = size == 4096 || size == 8192 || size == 16384 || size == 32768;
    if (status != (accepted ? 0 : 4)) __builtin_trap();
    if (accepted && m.cart.layout != CartLayout::linear &&
        !(size == 16384 && m.cart.layout == CartLayout::halves))
        __builtin_trap();
    return 0;
}
