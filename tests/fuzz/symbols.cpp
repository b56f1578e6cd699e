// Any text given as a symbols file, and as a condition or an address typed with its names: it is read
// or refused with a reason, and what it names stays inside the address space.
#include "debug/expression.h"
#include "fuzz_support.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    Symbols symbols;
    const std::string why = symbols.parse(text);
    if (why.empty() == symbols.empty()) __builtin_trap();
    for (uint32_t a = 0; a < 0x10000; a += 0x0FFF) {
        const auto address = static_cast<uint16_t>(a);
        const Symbol *s = symbols.containing(address, Symbols::code_reach);
        if (s && s->address > address) __builtin_trap();
        if (const Symbol *exact = symbols.at(address); exact && exact->address != address) __builtin_trap();
        uint16_t found = 0;
        if (s && symbols.find(s->name, found) == Symbols::Found::yes && found != s->address) __builtin_trap();
    }
    Machine &m = wex_fuzz::machine();
    const Symbols *const each[] = {nullptr, &symbols};
    for (const Symbols *names : each)
        for (NumberBase base : {NumberBase::hexadecimal, NumberBase::decimal}) {
            Condition c;
            if (parse_condition(text, names, base, c).empty()) {
                holds(c, {m, 0});
                place_values(c, {m, 0}, names);
                if (c.any.empty()) __builtin_trap();
            }
            uint16_t address;
            parse_address(text, names, base, address);
        }
    return 0;
}
