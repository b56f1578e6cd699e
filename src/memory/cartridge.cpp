// BIOS and cartridge loading into the address space.
#include "machine/log.h"
#include "machine/machine.h"
#include "memory/memory.h"

#include <cstring>

namespace {
constexpr unsigned bios_base = 0xF800;
constexpr unsigned cart_base = 0x4000, block = 0x2000;
constexpr size_t cart16 = 16384, cart32 = 32768;

// 64-bit FNV-1a: enough to tell one dump from another.
uint64_t image_hash(const uint8_t *image, size_t size) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ image[i]) * 0x100000001B3ull;
    return h;
}

// 16 KB images that keep the whole image twice; all others mirror each 8 KB half.
struct LayoutRule {
    bool (*matches)(const Memory &mem, const char *title);
    const char *line;
};

const LayoutRule sixteen_plus_sixteen[] = {
    {[](const Memory &, const char *t) { return std::strcmp(t, "@@@@@moon@patrol@@@@") == 0; },
     "Mapping for Moon Patrol  (16+16)\n"},
    {[](const Memory &, const char *t) { return std::strncmp(t, "asfilmLt", 8) == 0; },
     "Mapping for SW-Arcade  (16+16)\n"},
    {[](const Memory &mem, const char *) { return mem[0xBFFF] == 0x92 && mem[0xBFFE] == 0x55; },
     "Mapping for Super Pacman  (16+16)\n"},
    {[](const Memory &mem, const char *) { return mem[0xBFFF] == 0x80; },
     "Mapping for reset vec = 8000h  (16+16)\n"},
    {[](const Memory &mem, const char *) { return mem[0xBFFF] == 0x81; },
     "Mapping for reset vec = 81xxh eg: Tempest (16+16)\n"},
};

void place16(Machine &m, const uint8_t *image) {
    uint8_t *window = m.mem.memory5200 + cart_base;
    core_log(m, "16k cart.\n");
    std::memcpy(window, image, cart16);
    std::memcpy(window + cart16, image, cart16);

    char title[21] = {};
    for (int i = 0; i < 20 && m.mem[0xBFE8 + i]; i++) title[i] = static_cast<char>(m.mem[0xBFE8 + i]);
    core_log(m, "Cart signature is %s\n", title);

    for (const LayoutRule &rule : sixteen_plus_sixteen) {
        if (rule.matches(m.mem, title)) {
            core_log(m, "%s", rule.line);
            return;
        }
    }
    // Mirrored halves: the first half at 0x4000 and 0x6000, the second at 0x8000 and 0xA000.
    std::memcpy(window + block, image, block);
    std::memcpy(window + 2 * block, image + block, block);
    std::memcpy(window + 3 * block, image + block, block);
}
} // namespace

void initimage(Machine &m) { m.mem = Memory{}; }

int loadROM(Machine &m, const uint8_t *image, size_t size) {
    if (size != bios_size) {
        core_log(m, "ERROR: the BIOS image is %zu bytes long, a BIOS image is %zu bytes!\n", size, bios_size);
        return 1;
    }
    core_log(m, "5200 ROM loaded.\n");
    std::memcpy(m.mem.memory5200 + bios_base, image, bios_size);
    return 0;
}

int loadCART(Machine &m, const uint8_t *image, size_t size) {
    core_log(m, "File length: %zu\n", size);
    if (size != cart16 && size != cart32) {
        core_log(m, "Cartridge size not 16k or 32k !!!\n");
        return 4;
    }
    if (size == cart16) {
        place16(m, image);
    } else {
        core_log(m, "32k cart.\n");
        std::memcpy(m.mem.memory5200 + cart_base, image, cart32);
    }
    core_log(m, "PAL compatibility byte: %2X\n", m.mem[0xBFE7]);
    m.cart = {static_cast<uint32_t>(size), image_hash(image, size)};
    return 0;
}
