// The public 6502 functional test image runs to its success trap on the console's processor, with the
// data sheet's cycle counts.
#include "cpu/nmos.h"
#include "support/support.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

const std::filesystem::path fixture =
    std::filesystem::path(WEX_SOURCE_DIR) / "../shared/fixtures/6502_functional_test.bin";

struct Regs {
    uint8_t a_reg = 0, x_reg = 0, y_reg = 0, s_reg = 0xFD, flag_reg = NMOS_U | NMOS_I;
    uint16_t pc_reg = 0x0400;
    bool jammed = false;
};

struct Ram {
    std::array<uint8_t, 0x10000> mem{};
    uint8_t read(uint16_t a) { return mem[a]; }
    void write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t fetch(uint16_t a) { return mem[a]; }
};

TEST(NmosFunctional, ReachesItsSuccessTrap) {
    if (!std::filesystem::exists(fixture))
        GTEST_SKIP() << "6502 functional test image not found at " << fixture;
    std::vector<uint8_t> image = wex_test::read_file(fixture);
    ASSERT_EQ(image.size(), 65536u);
    auto ram = std::make_unique<Ram>();
    std::copy(image.begin(), image.end(), ram->mem.begin());
    Regs cpu;

    // Up to and including the first execution of the JMP to itself that ends the test.
    long instructions = 0;
    long cycles = 0;
    uint16_t previous;
    do {
        previous = cpu.pc_reg;
        cycles += nmos_step(cpu, *ram);
        ++instructions;
    } while (cpu.pc_reg != previous && instructions < 100'000'000);

    EXPECT_EQ(cpu.pc_reg, 0x3469) << "trapped at " << std::hex << cpu.pc_reg;
    EXPECT_FALSE(cpu.jammed);
    // The same instructions as on the other processor; its count less the data sheet's differences.
    EXPECT_EQ(instructions, 30'646'177);
    EXPECT_EQ(cycles, 96'241'367);
}

} // namespace
