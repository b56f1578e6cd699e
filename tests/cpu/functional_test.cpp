// The public 6502 functional test image runs to its success trap with this machine's cycle counts, and
// in the console model with the console's processor behind the machine's bus.
#include "cpu_fixture.h"

#include <filesystem>

namespace {

const std::filesystem::path fixture =
    std::filesystem::path(WEX_SOURCE_DIR) / "../shared/fixtures/6502_functional_test.bin";

TEST_F(CpuTest, FunctionalTestReachesItsSuccessTrap) {
    if (!std::filesystem::exists(fixture))
        GTEST_SKIP() << "6502 functional test image not found at " << fixture;
    std::vector<uint8_t> image = wex_test::read_file(fixture);
    ASSERT_EQ(image.size(), 65536u);
    const struct {
        Model model;
        long cycles;
    } cases[] = {{Model::standard, 101'113'854}, {Model::console, 96'241'367}};
    for (const auto &c : cases) {
        SCOPED_TRACE(model_names[static_cast<int>(c.model)]);
        m.model = c.model;
        std::copy(image.begin(), image.end(), mem.memory5200);
        pc_reg = 0x0400;
        // Whole instructions, without the scan-line machinery: the image is not a console program.
        long instructions = 0;
        long cycles = 0;
        uint16_t previous;
        do {
            previous = pc_reg;
            cycles += execute6502(m);
            ++instructions;
        } while (pc_reg != previous && instructions < 100'000'000);

        EXPECT_EQ(pc_reg, 0x3469) << "trapped at " << std::hex << pc_reg;
        EXPECT_EQ(instructions, 30'646'177);
        EXPECT_EQ(cycles, c.cycles);
    }
}

} // namespace
