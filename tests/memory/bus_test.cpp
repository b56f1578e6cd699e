#include "machine/machine.h"
#include "memory/memory.h"
#include "support/support.h"
#include "video/video.h"

#include <gtest/gtest.h>

namespace {

struct Region {
    uint32_t first, last;
    uint8_t code;
};

TEST(RegionTable, EveryAddressHasItsRegion) {
    const Region regions[] = {
        {0x0000, 0x3FFF, region_ram},      {0x4000, 0xBFFF, region_rom},
        {0xC000, 0xC0FF, region_gtia},     {0xC100, 0xD2FF, region_unmapped},
        {0xD300, 0xD3FF, region_serial},   {0xD400, 0xD4FF, region_antic},
        {0xD500, 0xDFFF, region_unmapped}, {0xE000, 0xE0FF, region_ioexp},
        {0xE100, 0xE7FF, region_unmapped}, {0xE800, 0xE8FF, region_pokey},
        {0xE900, 0xF7FF, region_unmapped}, {0xF800, 0xFFFF, region_rom},
    };
    for (const Region &r : regions)
        for (uint32_t a = r.first; a <= r.last; ++a) ASSERT_EQ(mapper[a], r.code) << std::hex << a;
}

using Bus = wex_test::MachineTest;

TEST_F(Bus, RamStoresAndRomIgnoresWrites) {
    put6502memory(m, 0x1234, 0x56);
    EXPECT_EQ(m.mem[0x1234], 0x56);
    EXPECT_EQ(get6502memory(m, 0x1234), 0x56);
    m.mem[0x5000] = 0xA9;
    put6502memory(m, 0x5000, 0x55);
    put6502memory(m, 0xF900, 0x55);
    EXPECT_EQ(get6502memory(m, 0x5000), 0xA9);
    EXPECT_EQ(m.mem[0xF900], 0x00);
    EXPECT_EQ(log.text(), "");
}

TEST_F(Bus, WiderAddressesAreTruncated) {
    put6502memory(m, 0x10010, 0x77);
    EXPECT_EQ(m.mem[0x0010], 0x77);
    EXPECT_EQ(get6502memory(m, 0x30010), 0x77);
}

TEST_F(Bus, UnmappedReadsLogAndGiveZero) {
    m.mem[0xC100] = 0x99;
    EXPECT_EQ(get6502memory(m, 0xC100), 0);
    put6502memory(m, 0xC100, 0x12);
    EXPECT_EQ(m.mem[0xC100], 0x99);
    EXPECT_EQ(log.text(), "Invalid read, address C100\n");
}

TEST_F(Bus, DevicelessPagesOnlyLog) {
    put6502memory(m, 0xE005, 0x12);
    EXPECT_EQ(get6502memory(m, 0xD301), 0);
    EXPECT_EQ(get6502memory(m, 0xE0FF), 0);
    put6502memory(m, 0xD3A0, 0x0B);
    EXPECT_EQ(log.text(), "Write to IOEXP: 12 to addr E005\n"
                          "Read from SERIAL: D301\n"
                          "Read from IOEXP: E0FF\n"
                          "Write to SERIAL: B to addr D3A0\n");
    EXPECT_EQ(m.mem[0xE005], 0);
}

} // namespace

namespace {

TEST_F(Bus, ChipPagesDecodeTheirRegisters) {
    m.gtia.M2PF[0] = 0x03;
    put6502memory(m, 0xC03E, 0x77); // HITCLR through a repeat of the page
    EXPECT_EQ(m.gtia.M2PF[0], 0);
    EXPECT_EQ(m.mem[0xC01E], 0) << "HITCLR is not stored";
    m.gtia.trig[2] = 1;
    put6502memory(m, 0xC032, 0x44);
    EXPECT_EQ(m.mem[0xC012], 0x44) << "GTIA stores at its register's base address";
    EXPECT_EQ(get6502memory(m, 0xC012), 1) << "and reads answer differently: TRIG2";

    put6502memory(m, 0xD41A, 0x55);
    put6502memory(m, 0xE81F, 0x55);
    EXPECT_EQ(m.mem[0xD40A], 0);
    EXPECT_EQ(m.mem[0xE80F], 0) << "only the first sixteen ANTIC and POKEY addresses take writes";
    m.antic.vcount = 100;
    EXPECT_EQ(get6502memory(m, 0xD41B), 50) << "ANTIC reads repeat every sixteen bytes";
    m.mem[0xE809] = 0x1F;
    EXPECT_EQ(get6502memory(m, 0xE8F9), 0x1F) << "so do POKEY's";
}

} // namespace
