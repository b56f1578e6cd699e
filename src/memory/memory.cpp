/*
 * Routes processor reads and writes by a region code looked up in a 64 KB table built at compile
 * time. Both bus functions cut the address to 16 bits and switch on its code: RAM and ROM use
 * m.mem directly, while a chip's handler gets the 16-bit address with mirrors not yet folded.
 * chip_register folds mirrors with the same table, for callers that look at m.mem without the bus.
 */
#include "memory/memory.h"

#include "machine/log.h"
#include "machine/machine.h"
#include "pokey/pokey.h"
#include "video/video.h"

namespace {
constexpr std::array<uint8_t, 0x10000> build_mapper() {
    // Zero is region_unmapped, so gaps such as 0xD000-0xD2FF need no entry.
    std::array<uint8_t, 0x10000> table{};
    auto map = [&table](unsigned first, unsigned last, uint8_t code) {
        // The counter must be wider than 16 bits: with last at 0xFFFF, a uint16_t would wrap to 0
        // and never end the loop.
        for (unsigned a = first; a <= last; ++a) table[a] = code;
    };
    map(0x0000, ram_end - 1, region_ram);
    map(ram_end, cartridge_end - 1, region_rom);
    map(0xF800, 0xFFFF, region_rom);
    // The console's decoder selects GTIA on all of $C000-$CFFF and POKEY on all of $E800-$EFFF; the
    // chips see only their low address lines, so their registers repeat throughout.
    map(0xC000, 0xCFFF, region_gtia);
    map(0xD400, 0xD4FF, region_antic);
    map(0xE800, 0xEFFF, region_pokey);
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
    // Unlike a write, a read of an unmapped address is logged; the processor gets 0.
    default: log_event(m, "Invalid read, address %4X\n", a); return 0;
    }
}

void put6502memory(Machine &m, uint32_t address, uint8_t value) {
    const auto a = static_cast<uint16_t>(address);
    switch (mapper[a]) {
    case region_ram: m.mem[a] = value; break;
    case region_gtia: GTIAwrite(m, a, value); break;
    case region_antic: ANTICwrite(m, a, value); break;
    case region_pokey: POKEYwrite(m, a, value); break;
    case region_ioexp: IOEXPwrite(m, a, value); break;
    case region_serial: SERIALwrite(m, a, value); break;
    default: break; // ROM and unmapped addresses drop writes
    }
}

// The mask keeps the register bits: 0xC03D & 0x1F is 0x1D, giving 0xC01D, and 0xE819 gives 0xE809.
uint16_t chip_register(uint16_t address) {
    switch (mapper[address]) {
    case region_gtia: return static_cast<uint16_t>(0xC000 | (address & 0x1F));
    case region_antic: return static_cast<uint16_t>(0xD400 | (address & 0x0F));
    case region_pokey: return static_cast<uint16_t>(0xE800 | (address & 0x0F));
    default: return address;
    }
}

int IOEXPread(Machine &m, uint16_t address) {
    log_event(m, "Read from IOEXP: %X\n", address);
    return 0;
}

void IOEXPwrite(Machine &m, uint16_t address, uint8_t value) {
    // The value comes before the address, in the order the format names them.
    log_event(m, "Write to IOEXP: %X to addr %X\n", value, address);
}

int SERIALread(Machine &m, uint16_t address) {
    log_event(m, "Read from SERIAL: %X\n", address);
    return 0;
}

void SERIALwrite(Machine &m, uint16_t address, uint8_t value) {
    log_event(m, "Write to SERIAL: %X to addr %X\n", value, address);
}
