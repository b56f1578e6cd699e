#include "memory/memory.h"

#include "machine/log.h"
#include "machine/machine.h"
#include "pokey/pokey.h"
#include "video/video.h"

namespace {
constexpr std::array<uint8_t, 0x10000> build_mapper() {
    std::array<uint8_t, 0x10000> table{};
    auto map = [&table](unsigned first, unsigned last, uint8_t code) {
        for (unsigned a = first; a <= last; ++a) table[a] = code;
    };
    map(0x0000, ram_end - 1, region_ram);
    map(ram_end, cartridge_end - 1, region_rom);
    map(0xF800, 0xFFFF, region_rom);
    map(0xC000, 0xC0FF, region_gtia);
    map(0xD400, 0xD4FF, region_antic);
    map(0xE800, 0xE8FF, region_pokey);
    map(0xD300, 0xD3FF, region_serial);
    map(0xE000, 0xE0FF, region_ioexp);
    return table;
}
} // namespace

extern constexpr std::array<uint8_t, 0x10000> mapper = build_mapper();

int get6502memory(Machine &m, uint32_t address) {
    const auto a = static_cast<uint16_t>(address);
    switch (mapper[a]) {
    case region_ram:
    case region_rom: return m.mem[a];
    case region_gtia: return GTIAread(m, a);
    case region_antic: return ANTICread(m, a);
    case region_pokey: return POKEYread(m, a) & 0xFF;
    case region_ioexp: return IOEXPread(m, a);
    case region_serial: return SERIALread(m, a);
    default: log_event(m, "Invalid read, address %4X\n", a); return 0;
    }
}

void put6502memory(Machine &m, uint32_t address, uint8_t value) {
    const auto a = static_cast<uint16_t>(address);
    switch (mapper[a]) {
    case region_ram: m.mem[a] = value; break;
    case region_gtia: GTIAwrite(m, a, value); break;
    case region_antic:
        if (a - 0xD400 < 16) ANTICwrite(m, a, value);
        break;
    case region_pokey:
        if (a - 0xE800 < 16) POKEYwrite(m, a, value);
        break;
    case region_ioexp: IOEXPwrite(m, a, value); break;
    case region_serial: SERIALwrite(m, a, value); break;
    default: break; // ROM and unmapped addresses drop writes
    }
}

int IOEXPread(Machine &m, uint16_t address) {
    log_event(m, "Read from IOEXP: %X\n", address);
    return 0;
}

void IOEXPwrite(Machine &m, uint16_t address, uint8_t value) {
    log_event(m, "Write to IOEXP: %X to addr %X\n", value, address);
}

int SERIALread(Machine &m, uint16_t address) {
    log_event(m, "Read from SERIAL: %X\n", address);
    return 0;
}

void SERIALwrite(Machine &m, uint16_t address, uint8_t value) {
    log_event(m, "Write to SERIAL: %X to addr %X\n", value, address);
}
