// The 64 KB address space, its region table and the processor's bus; BIOS and cartridge loading.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct Machine;

// The whole emulated address space: RAM, cartridge, BIOS and the chips' register store. Indexes are
// 16-bit, so every address computed from emulated data wraps at 0xFFFF by construction.
struct Memory {
    uint8_t memory5200[0x10000] = {};
    uint8_t &operator[](uint16_t address) { return memory5200[address]; }
    const uint8_t &operator[](uint16_t address) const { return memory5200[address]; }
};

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

// One region code per address; fixed. RAM fills the addresses below ram_end and the cartridge those
// from there to cartridge_end.
constexpr uint16_t ram_end = 0x4000, cartridge_end = 0xC000;
extern const std::array<uint8_t, 0x10000> mapper;

// The bus: used only by the processor core. Wider addresses are truncated to 16 bits.
int get6502memory(Machine &m, uint32_t address);
void put6502memory(Machine &m, uint32_t address, uint8_t value);

// The register-store address of the chip register that answers at `address`, so a mirror names its
// base register; any other address is its own.
uint16_t chip_register(uint16_t address);

// Pages with no device behind them: they only log.
int IOEXPread(Machine &m, uint16_t address);
void IOEXPwrite(Machine &m, uint16_t address, uint8_t value);
int SERIALread(Machine &m, uint16_t address);
void SERIALwrite(Machine &m, uint16_t address, uint8_t value);

// How an image fills the cartridge window 0x4000-0xBFFF. Linear: the image ends at 0xBFFF and
// repeats below it (a 16 KB image twice, "16+16"; 4 and 8 KB images over and over). Halves, for 16 KB
// only: each 8 KB half twice, the first at 0x4000 and 0x6000, the second at 0x8000 and 0xA000.
// `automatic` is only asked for: the loader then chooses.
enum class CartLayout : uint8_t { automatic, linear, halves };
// A forced layout by the name the hosts' options give it, "linear" or "halves"; false for any other.
bool parse_layout(const char *text, CartLayout &layout);

// What the loaded cartridge is: its length and a hash of its bytes, which a save state must match,
// and the layout it was placed in.
struct Cartridge {
    uint32_t size = 0;
    uint64_t hash = 0;
    CartLayout layout = CartLayout::automatic;
};

constexpr size_t bios_size = 2048;

// Loading from bytes; where they come from is the host's business. Each loader logs its lines and
// returns 0, or the exit status its failure calls for: 1 a BIOS that is not 2,048 bytes, 4 a
// cartridge of a length that is not accepted (4, 8, 16 and 32 KB are). The bytes are read only when
// their size is accepted, so a host may pass only the size of an image too long to read. A 16 KB
// image takes the `forced` layout, or when that is automatic the one its header or its code calls
// for; every other size is linear.
void initimage(Machine &m);
int loadROM(Machine &m, const uint8_t *image, size_t size);
int loadCART(Machine &m, const uint8_t *image, size_t size, CartLayout forced = CartLayout::automatic);
