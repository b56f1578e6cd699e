#include "memory/memory.h"

#include "front/front.h"
#include "pokey/pokey.h"
#include "video/video.h"

#include <cstdlib>
#include <cstring>

uint8_t memory5200[65536];
uint8_t *gameImage;
uint8_t mapper[65536];

namespace {
void map(unsigned first, unsigned last, uint8_t code) { std::memset(mapper + first, code, last - first + 1); }

[[noreturn]] void mapper_error() {
    std::fprintf(logfile, "MAPPER ERROR!\n");
    std::fflush(logfile);
    std::exit(1);
}
} // namespace

void initmapper() {
    std::memset(mapper, region_unmapped, sizeof mapper);
    map(0x0000, 0x3FFF, region_ram);
    map(0x4000, 0xBFFF, region_rom);
    map(0xF800, 0xFFFF, region_rom);
    map(0xC000, 0xC0FF, region_gtia);
    map(0xD400, 0xD4FF, region_antic);
    map(0xE800, 0xE8FF, region_pokey);
    map(0xD300, 0xD3FF, region_serial);
    map(0xE000, 0xE0FF, region_ioexp);
}

int get6502memory(uint32_t address) {
    address &= 0xFFFF;
    switch (mapper[address]) {
    case region_ram:
    case region_rom: return gameImage[address];
    case region_gtia: return GTIAread(address);
    case region_antic: return ANTICread(address);
    case region_pokey: return POKEYread(address) & 0xFF;
    case region_ioexp: return IOEXPread(address);
    case region_serial: return SERIALread(address);
    case region_unmapped: std::fprintf(logfile, "Invalid read, address %4X\n", address); return 0;
    default: mapper_error();
    }
}

void put6502memory(uint32_t address, uint8_t value) {
    address &= 0xFFFF;
    switch (mapper[address]) {
    case region_ram: gameImage[address] = value; break;
    case region_unmapped:
    case region_rom: break;
    case region_gtia: GTIAwrite(address, value); break;
    case region_antic:
        if (address - 0xD400 < 16) ANTICwrite(address, value);
        break;
    case region_pokey:
        if (address - 0xE800 < 16) POKEYwrite(address, value);
        break;
    case region_ioexp: IOEXPwrite(address, value); break;
    case region_serial: SERIALwrite(address, value); break;
    default: mapper_error();
    }
}

int IOEXPread(uint16_t address) {
    std::fprintf(logfile, "Read from IOEXP: %X\n", address);
    return 0;
}

void IOEXPwrite(uint16_t address, uint8_t value) {
    std::fprintf(logfile, "Write to IOEXP: %X to addr %X\n", value, address);
}

int SERIALread(uint16_t address) {
    std::fprintf(logfile, "Read from SERIAL: %X\n", address);
    return 0;
}

void SERIALwrite(uint16_t address, uint8_t value) {
    std::fprintf(logfile, "Write to SERIAL: %X to addr %X\n", value, address);
}
