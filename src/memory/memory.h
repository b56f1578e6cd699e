// The 64 KB address space, its region table and the processor's bus; BIOS and cartridge loading.
#pragma once
#include <cstdint>

// The whole emulated address space: RAM, cartridge, BIOS and the chips' register store.
extern uint8_t memory5200[65536];
// Every subsystem reaches the address space through this pointer; null until a cartridge load.
extern uint8_t *gameImage;
// One region code per address, built once by initmapper.
extern uint8_t mapper[65536];

enum : uint8_t {
    region_unmapped = 0,
    region_ram = 1,
    region_rom = 2,
    region_gtia = 3,
    region_antic = 4,
    region_ioexp = 5,
    region_pokey = 6,
    region_serial = 7,
};

void initmapper();

// The bus: used only by the processor core. Wider addresses are truncated to 16 bits.
int get6502memory(uint32_t address);
void put6502memory(uint32_t address, uint8_t value);

// Pages with no device behind them: they only log.
int IOEXPread(uint16_t address);
void IOEXPwrite(uint16_t address, uint8_t value);
int SERIALread(uint16_t address);
void SERIALwrite(uint16_t address, uint8_t value);

// Loading. Each loader logs its lines and returns 0, or the process exit status its failure calls for
// (1 BIOS, 2 cartridge not opened, 4 cartridge of the wrong size); the caller decides to exit.
void initimage();
int loadROM(const char *path);
int loadCART(const char *path);
