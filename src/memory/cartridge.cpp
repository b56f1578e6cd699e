// BIOS and cartridge loading into the address space.
#include "memory/memory.h"

#include "front/front.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr unsigned bios_base = 0xF800, bios_size = 2048;
constexpr unsigned cart_base = 0x4000, block = 0x2000;
constexpr long cart16 = 16384, cart32 = 32768;

// The file's length in bytes, leaving it positioned at the start; -1 when it cannot be told.
long file_length(FILE *f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(f);
    std::rewind(f);
    return length;
}

// Reads up to `size` bytes; what a short or unreadable file does not give reads as 0xFF.
void read_image(FILE *f, uint8_t *dest, size_t size) {
    std::memset(dest, 0xFF, size);
    (void)std::fread(dest, 1, size, f);
}

// 16 KB images that keep the whole image twice; all others mirror each 8 KB half.
struct LayoutRule {
    bool (*matches)(const char *title);
    const char *line;
};

const LayoutRule sixteen_plus_sixteen[] = {
    {[](const char *t) { return std::strcmp(t, "@@@@@moon@patrol@@@@") == 0; },
     "Mapping for Moon Patrol  (16+16)\n"},
    {[](const char *t) { return std::strncmp(t, "asfilmLt", 8) == 0; }, "Mapping for SW-Arcade  (16+16)\n"},
    {[](const char *) { return gameImage[0xBFFF] == 0x92 && gameImage[0xBFFE] == 0x55; },
     "Mapping for Super Pacman  (16+16)\n"},
    {[](const char *) { return gameImage[0xBFFF] == 0x80; }, "Mapping for reset vec = 8000h  (16+16)\n"},
    {[](const char *) { return gameImage[0xBFFF] == 0x81; },
     "Mapping for reset vec = 81xxh eg: Tempest (16+16)\n"},
};

void place16(const uint8_t *image) {
    std::fprintf(logfile, "16k cart.\n");
    std::memcpy(gameImage + cart_base, image, cart16);
    std::memcpy(gameImage + cart_base + cart16, image, cart16);

    char title[21] = {};
    for (int i = 0; i < 20 && gameImage[0xBFE8 + i]; i++) title[i] = static_cast<char>(gameImage[0xBFE8 + i]);
    std::fprintf(logfile, "Cart signature is %s\n", title);

    for (const LayoutRule &rule : sixteen_plus_sixteen) {
        if (rule.matches(title)) {
            std::fprintf(logfile, "%s", rule.line);
            return;
        }
    }
    // Mirrored halves: the first half at 0x4000 and 0x6000, the second at 0x8000 and 0xA000.
    std::memcpy(gameImage + 0x6000, image, block);
    std::memcpy(gameImage + 0x8000, image + block, block);
    std::memcpy(gameImage + 0xA000, image + block, block);
}
} // namespace

void initimage() {
    std::memset(memory5200, 0, sizeof memory5200);
    gameImage = memory5200;
}

int loadROM(const char *path) {
    FILE *f = open_regular_file(path);
    if (!f) {
        std::fprintf(logfile, "ERROR: Could not open %s - check if it's there!\n", path);
        return 1;
    }
    long length = file_length(f);
    if (length != bios_size) {
        std::fprintf(logfile, "ERROR: %s is %ld bytes long, a BIOS image is %u bytes!\n", path, length,
                     bios_size);
        std::fclose(f);
        return 1;
    }
    std::fprintf(logfile, "5200 ROM loaded.\n");
    read_image(f, gameImage + bios_base, bios_size);
    std::fclose(f);
    return 0;
}

int loadCART(const char *path) {
    FILE *f = open_regular_file(path);
    if (!f) {
        std::fprintf(logfile, "ERROR: Could not open cartridge - check if it's there!\n");
        return 2;
    }
    std::fprintf(logfile, "Loading cartridge %s ...\n", path);
    long length = file_length(f);
    std::fprintf(logfile, "File length: %ld\n", length);
    if (length != cart16 && length != cart32) {
        std::fprintf(logfile, "Cartridge size not 16k or 32k !!!\n");
        std::fclose(f);
        return 4;
    }
    static uint8_t image[cart32];
    read_image(f, image, static_cast<size_t>(length));
    std::fclose(f);
    if (length == cart16) {
        place16(image);
    } else {
        std::fprintf(logfile, "32k cart.\n");
        std::memcpy(gameImage + cart_base, image, cart32);
    }
    std::fprintf(logfile, "PAL compatibility byte: %2X\n", gameImage[0xBFE7]);
    return 0;
}
