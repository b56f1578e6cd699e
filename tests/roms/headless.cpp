/*
 * Builds test cartridges, runs the emulator as a separate process and turns what it leaves behind
 * into a Run that tests can inspect. A cartridge image is written to a file first, then the shell
 * command runs in a temporary directory, and the summary line, screenshot, sound and state are
 * read back from there. Failures are recorded as non-fatal expectations, so a caller still
 * receives a Run. Text checks compare that Run's pixels with glyphs read from the same BIOS file
 * the program ran on.
 */
#include "roms/headless.h"

#include "support/support.h"

#include <allegro.h>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace roms_test {

std::filesystem::path built_rom(const std::string &name) {
    return std::filesystem::path(WEX_BINARY_DIR) / "roms" / name;
}

std::vector<uint8_t> cartridge(const std::string &body, uint8_t diagnostic, size_t size) {
    // The image must end at $BFFF: 32 KB starts at $4000, 4 KB at $B000.
    const auto origin = static_cast<uint16_t>(0xC000 - size);
    std::ostringstream source;
    // The body must end at or before CARTTITLE, since the padding fills what is left up to the
    // header. The diagnostic byte is cast to int because a uint8_t would be streamed as a
    // character.
    source << ".include \"" WEX_SOURCE_DIR "/roms/hardware.inc\"\n"
           << ".org " << origin << "\n"
           << body << "\n"
           << ".res CARTTITLE - *, $FF\n"
           << ".res 20, $28 | $40\n" // "HHHH..." in COLPF1
           << ".byte $B6, " << static_cast<int>(diagnostic) << "\n"
           << ".word start\n";
    return wex_test::assemble(source.str(), origin, size);
}

namespace {

std::vector<uint8_t> read_screenshot(const std::filesystem::path &path) {
    PALETTE palette;
    // Without this Allegro may convert the picture to another colour depth, and the pixels would
    // no longer be the file's colour bytes.
    set_color_conversion(COLORCONV_NONE);
    BITMAP *bmp = load_pcx(path.c_str(), palette);
    if (!bmp) return {};
    std::vector<uint8_t> pixels;
    // A picture of another size or depth leaves the result empty, which run_headless reports.
    if (bmp->w == 320 && bmp->h == 240 && bitmap_color_depth(bmp) == 8)
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++) pixels.push_back(static_cast<uint8_t>(getpixel(bmp, x, y)));
    destroy_bitmap(bmp);
    return pixels;
}

// The samples of the WAV file's data chunk.
std::vector<uint8_t> read_wav(const std::filesystem::path &path) {
    std::vector<uint8_t> file = wex_test::read_file(path);
    // Chunks follow the 12 bytes of RIFF tag, size and WAVE tag.
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t length =
            file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | static_cast<uint32_t>(file[at + 7]) << 24;
        if (std::memcmp(&file[at], "data", 4) == 0) {
            // A length that runs past the end of the file is cut to what is there.
            size_t end = std::min(file.size(), at + 8 + length);
            return {file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(end)};
        }
        // Chunks are padded to an even length, so one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
    return {};
}

} // namespace

Run run_headless(const std::filesystem::path &cart, long frames, const std::vector<std::string> &input) {
    wex_test::TempDir dir;
    std::string command = "cd '" + dir.path().string() + "' && '" WEX_PROGRAM "' --headless --bios '" +
                          built_rom("5200.bin").string() + "' --frames " + std::to_string(frames) +
                          " --screenshot shot.pcx --wav sound.wav";
    // Options go in unquoted so that the shell splits "--press 100:1" into two arguments.
    for (const std::string &option : input) command += " " + option;
    // The path must be absolute because the command changes directory first.
    command += " '" + std::filesystem::absolute(cart).string() + "' 2>&1";
    Run run;
    run.status = wex_test::run_command(command, &run.output);
    std::istringstream lines(run.output);
    std::string line;
    // Fields marked %* are skipped and not counted, so a full summary line gives 7.
    while (std::getline(lines, line))
        if (std::sscanf(line.c_str(),
                        "frames=%ld cycles=%*d seconds=%*f fps=%*f pc=%x a=%x x=%x y=%x s=%x p=%x",
                        &run.frames, &run.pc, &run.a, &run.x, &run.y, &run.s, &run.p) == 7)
            run.summarised = true;
    run.screen = read_screenshot(dir / "shot.pcx");
    run.sound = read_wav(dir / "sound.wav");
    // A 256-colour PCX file ends in a 12 byte and its 768-byte palette.
    const std::vector<uint8_t> pcx = wex_test::read_file(dir / "shot.pcx");
    // The marker byte sits just before the 768 palette bytes, 769 from the end.
    if (pcx.size() > 769 && pcx[pcx.size() - 769] == 12) run.palette.assign(pcx.end() - 768, pcx.end());
    run.state = wex_test::read_file(dir / "state");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.summarised) << run.output;
    EXPECT_EQ(run.screen.size(), 320u * 240u) << "no 320 x 240 8-bit screenshot\n" << run.output;
    // A black screen stands in, so that later pixel() calls fail their expectations instead of
    // throwing.
    if (run.screen.size() != 320u * 240u) run.screen.assign(320 * 240, 0);
    return run;
}

Run run_headless(const std::vector<uint8_t> &cart, long frames, const std::vector<std::string> &input) {
    wex_test::TempDir dir;
    wex_test::write_file(dir / "cart.a52", cart);
    return run_headless(dir / "cart.a52", frames, input);
}

std::vector<uint8_t> glyph(int code) {
    std::vector<uint8_t> bios = wex_test::read_file(built_rom("5200.bin"));
    // At 8 bytes a glyph, 2048 bytes cover codes 0 to 255. Another size yields a blank glyph.
    if (bios.size() != 2048) return std::vector<uint8_t>(8, 0);
    return {bios.begin() + code * 8, bios.begin() + code * 8 + 8};
}

std::string cell_mismatch(const Run &run, int left, int top, int code, int wide, int tall, uint8_t ink) {
    std::vector<uint8_t> rows = glyph(code);
    std::ostringstream out;
    for (int r = 0; r < 8; r++)
        for (int bit = 0; bit < 8; bit++) {
            // The high bit is the leftmost pixel.
            bool lit = rows[static_cast<size_t>(r)] & (0x80 >> bit);
            for (int dy = 0; dy < tall; dy++)
                for (int dx = 0; dx < wide; dx++) {
                    // With wide = 2, bit 3 covers columns left + 6 and left + 7.
                    int x = left + bit * wide + dx, y = top + r * tall + dy;
                    if ((run.pixel(x, y) == ink) != lit)
                        out << "glyph $" << std::hex << code << " row " << std::dec << r << " bit " << bit
                            << ": pixel (" << x << ", " << y << ") is $" << std::hex << int(run.pixel(x, y))
                            << std::dec << "\n";
                }
        }
    return out.str();
}

} // namespace roms_test
