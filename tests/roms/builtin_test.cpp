// The BIOS the programs carry is the one the build assembled.
#include "roms/builtin.h"
#include "roms/headless.h"
#include "support/support.h"

#include <gtest/gtest.h>

TEST(BuiltinBios, IsTheAssembledBios) {
    const std::vector<uint8_t> built = wex_test::read_file(roms_test::built_rom("5200.bin"));
    ASSERT_EQ(built.size(), sizeof builtin_bios);
    EXPECT_TRUE(std::equal(built.begin(), built.end(), builtin_bios));
}
