// Runs the built program headless on our BIOS and reads back what it reports: the summary line,
// the screenshot's colour bytes and the WAV's samples.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace roms_test {

// A file built into the build directory's roms/ folder.
std::filesystem::path built_rom(const std::string &name);

// A cartridge of `size` bytes, 32 KB unless said: `body` is assembled from $C000 - size, so that the
// image ends at $BFFF, with the ROMs' hardware names in scope and its entry point labelled `start`;
// the header holds a title of the letter H and `diagnostic` at $BFFD.
std::vector<uint8_t> cartridge(const std::string &body, uint8_t diagnostic = 0x00, size_t size = 0x8000);

struct Run {
    int status = -1;
    std::string output;
    bool summarised = false;
    long frames = 0;
    unsigned pc = 0, a = 0, x = 0, y = 0, s = 0, p = 0;
    std::vector<uint8_t> screen;  // 320 x 240 colour bytes, row by row
    std::vector<uint8_t> sound;   // 8-bit unsigned samples
    std::vector<uint8_t> palette; // the screenshot's palette as the file holds it: red, green, blue
    std::vector<uint8_t> state;   // what "--save-state state" wrote, when it was given
    // The screenshot's pixel as 0xRRGGBB.
    uint32_t rgb(int x, int y) const {
        const size_t at = 3u * pixel(x, y);
        return palette.size() == 768 ? uint32_t(palette[at]) << 16 | palette[at + 1] << 8 | palette[at + 2]
                                     : 0;
    }
    uint8_t pixel(int x, int y) const {
        return screen.at(static_cast<size_t>(y) * 320 + static_cast<size_t>(x));
    }
};

// `input` holds further options, such as "--press 100:1" or "--hold 10-20:LEFT".
Run run_headless(const std::filesystem::path &cart, long frames, const std::vector<std::string> &input = {});
Run run_headless(const std::vector<uint8_t> &cart, long frames, const std::vector<std::string> &input = {});

// The 8 x 8 glyph of a character code in the built BIOS's character set.
std::vector<uint8_t> glyph(int code);

// Differences between a text cell on the screen and its glyph: each set bit of the glyph must be
// `ink` and each clear bit anything else, over `wide` x `tall` pixels per bit. Empty when it matches.
std::string cell_mismatch(const Run &run, int left, int top, int code, int wide, int tall, uint8_t ink);

} // namespace roms_test
