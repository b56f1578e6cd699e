// The public 6502 functional test image runs to its success trap on the console's processor, with the
// data sheet's cycle counts.
#include "cpu/nmos.h"
#include "support/support.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <tuple>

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

namespace {

// A run of whole instructions for a cycle budget stops where a loop of single steps for that budget
// does, the interpreter's registers handed back as they stand: through the functional test in runs of
// uneven budgets, and over a JAM, after which only time passes.
TEST(NmosRun, StopsWhereStepsDo) {
    if (!std::filesystem::exists(fixture))
        GTEST_SKIP() << "6502 functional test image not found at " << fixture;
    std::vector<uint8_t> image = wex_test::read_file(fixture);
    ASSERT_EQ(image.size(), 65536u);
    auto run_ram = std::make_unique<Ram>(), step_ram = std::make_unique<Ram>();
    std::copy(image.begin(), image.end(), run_ram->mem.begin());
    step_ram->mem = run_ram->mem;
    // The trap at 0x3469 becomes a JAM, so that the runs go on into it.
    run_ram->mem[0x3469] = step_ram->mem[0x3469] = 0x02;
    Regs run, step;
    uint32_t random = 7;
    for (int64_t total = 0; total < 96'300'000;) {
        random = random * 1103515245 + 12345;
        const int64_t budget = (random >> 16) % 700;
        const int64_t ran = nmos_run(run, *run_ram, budget);
        int64_t stepped = 0;
        while (stepped < budget) stepped += nmos_step(step, *step_ram);
        ASSERT_EQ(ran, stepped) << "after " << total << " cycles";
        ASSERT_EQ(
            std::tie(run.a_reg, run.x_reg, run.y_reg, run.s_reg, run.flag_reg, run.pc_reg, run.jammed),
            std::tie(step.a_reg, step.x_reg, step.y_reg, step.s_reg, step.flag_reg, step.pc_reg, step.jammed))
            << "after " << total << " cycles";
        total += ran;
    }
    EXPECT_TRUE(run.jammed);
    EXPECT_EQ(run.pc_reg, 0x3469);
    EXPECT_TRUE(run_ram->mem == step_ram->mem);
}

} // namespace
