// Any bytes given as a whole save state: they load, and the machine then saves as the same bytes (a
// state of an older version as one of this version that loads as itself) and runs a frame, or they
// are refused and the machine is left as it was. The machine holds the demo on our BIOS, as the
// seeds the build makes do, so that they load.
#include "fuzz_support.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::vector<uint8_t> before(state_size()), after(state_size()), again(state_size());
    static Machine &m = []() -> Machine & {
        Machine &fresh = wex_fuzz::machine();
        const std::vector<uint8_t> demo = wex_fuzz::read_rom(WEX_DEMO);
        clear_machine(fresh);
        if (loadROM(fresh, wex_fuzz::bios(), bios_size) != 0 ||
            loadCART(fresh, demo.data(), demo.size()) != 0)
            std::abort();
        reset_machine(fresh);
        return fresh;
    }();
    save_state(m, before.data(), before.size());
    const char *why = load_state(m, data, size);
    save_state(m, after.data(), after.size());
    if (why && before != after) __builtin_trap();
    if (!why) {
        if (size == after.size() && std::memcmp(data, after.data(), size) != 0) __builtin_trap();
        if (load_state(m, after.data(), after.size())) __builtin_trap();
        save_state(m, again.data(), again.size());
        if (again != after) __builtin_trap();
        run_frame(m);
    }
    return 0;
}
