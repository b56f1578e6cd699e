/*
 * Checks what a CPU address leads to: first the table that gives an address its region, then reads
 * and writes through put6502memory and get6502memory. The tests set and inspect m.mem and the chip
 * fields directly, going round the bus, so that the stored byte and the bus's answer can be told
 * apart. Log text is compared whole, so an unexpected message fails a test as surely as a lost
 * one.
 */
#include "machine/machine.h"
#include "memory/memory.h"
#include "support/support.h"
#include "video/video.h"

#include <gtest/gtest.h>

namespace {

struct Region {
    // Wider than an address on purpose: the loop below runs while a <= last, and a 16-bit counter
    // would wrap from $FFFF to 0 and never end.
    uint32_t first, last;
    uint8_t code;
};

TEST(RegionTable, EveryAddressHasItsRegion) {
    const Region regions[] = {
        {0x0000, 0x3FFF, region_ram},      {0x4000, 0xBFFF, region_rom},
        {0xC000, 0xCFFF, region_gtia},     {0xD000, 0xD2FF, region_unmapped},
        {0xD300, 0xD3FF, region_serial},   {0xD400, 0xD4FF, region_antic},
        {0xD500, 0xDFFF, region_unmapped}, {0xE000, 0xE0FF, region_ioexp},
        {0xE100, 0xE7FF, region_unmapped}, {0xE800, 0xEFFF, region_pokey},
        {0xF000, 0xF7FF, region_unmapped}, {0xF800, 0xFFFF, region_rom},
    };
    // The rows join without a gap from $0000 to $FFFF, so the whole table is compared, both edges
    // of a region included.
    for (const Region &r : regions)
        for (uint32_t a = r.first; a <= r.last; ++a) ASSERT_EQ(mapper[a], r.code) << std::hex << a;
}

using Bus = wex_test::MachineTest;

TEST_F(Bus, RamStoresAndRomIgnoresWrites) {
    put6502memory(m, 0x1234, 0x56);
    EXPECT_EQ(m.mem[0x1234], 0x56);
    EXPECT_EQ(get6502memory(m, 0x1234), 0x56);
    // Seeded behind the bus, since a write through it to ROM changes nothing.
    m.mem[0x5000] = 0xA9;
    put6502memory(m, 0x5000, 0x55);
    put6502memory(m, 0xF900, 0x55);
    EXPECT_EQ(get6502memory(m, 0x5000), 0xA9);
    EXPECT_EQ(m.mem[0xF900], 0x00);
    EXPECT_EQ(log.text(), "");
}

TEST_F(Bus, WiderAddressesAreTruncated) {
    // Only the low 16 bits count: $10010 and $30010 both come down to $0010.
    put6502memory(m, 0x10010, 0x77);
    EXPECT_EQ(m.mem[0x0010], 0x77);
    EXPECT_EQ(get6502memory(m, 0x30010), 0x77);
}

TEST_F(Bus, UnmappedReadsLogAndGiveZero) {
    // A nonzero byte underneath shows that the 0 read back comes from the region and not from
    // memory.
    m.mem[0xD000] = 0x99;
    EXPECT_EQ(get6502memory(m, 0xD000), 0);
    put6502memory(m, 0xD000, 0x12);
    EXPECT_EQ(m.mem[0xD000], 0x99);
    EXPECT_EQ(get6502memory(m, 0xF7FF), 0);
    EXPECT_EQ(log.text(), "Invalid read, address D000\nInvalid read, address F7FF\n");
}

TEST_F(Bus, DevicelessPagesOnlyLog) {
    put6502memory(m, 0xE005, 0x12);
    EXPECT_EQ(get6502memory(m, 0xD301), 0);
    EXPECT_EQ(get6502memory(m, 0xE0FF), 0);
    put6502memory(m, 0xD3A0, 0x0B);
    // Values and addresses are logged in hexadecimal without padding, so $0B appears as B.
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
    // $C032 keeps its low five bits, $12, and so lands on $C012. The write is kept in memory
    // there, while a read of the same address returns the trigger.
    put6502memory(m, 0xC032, 0x44);
    EXPECT_EQ(m.mem[0xC012], 0x44) << "GTIA stores at its register's base address";
    EXPECT_EQ(get6502memory(m, 0xC012), 1) << "and reads answer differently: TRIG2";
}

// The console decodes GTIA through $C000-$CFFF, ANTIC through $D400-$D4FF and POKEY through
// $E800-$EFFF: a mirror acts as its base register, whose store byte it changes; its own byte stays.
TEST_F(Bus, MirrorsActAsTheirBaseRegisters) {
    struct Write {
        uint16_t mirror, base;
    };
    // GTIA repeats every 32 bytes and the other two every 16: $CFF6 keeps $16 and gives $C016,
    // $D4F2 keeps 2 and gives $D402.
    for (const Write &w : {Write{0xCFF6, 0xC016}, Write{0xC8BA, 0xC01A}, Write{0xD4F2, 0xD402},
                           Write{0xD419, 0xD409}, Write{0xE81F, 0xE80F}, Write{0xEFFF, 0xE80F}}) {
        SCOPED_TRACE(testing::Message() << std::hex << w.mirror);
        // $E80F is the base of two pairs, so without this reset the second would find $3E left by
        // the first.
        m.mem[w.base] = 0;
        put6502memory(m, w.mirror, 0x3E);
        EXPECT_EQ(m.mem[w.base], 0x3E);
        if (w.mirror != w.base) {
            EXPECT_EQ(m.mem[w.mirror], 0);
        }
        EXPECT_EQ(chip_register(w.mirror), w.base);
    }
    put6502memory(m, 0xD4FE, 0xC0);
    EXPECT_EQ(m.antic.antic[0], 0xC0) << "NMIEN at the page's last repeat";
    put6502memory(m, 0xEB00, 0x40);
    put6502memory(m, 0xEB01, 0xAF);
    EXPECT_EQ(m.sound.AUDF[0], 0x40) << "AUDF1 at $EB00 reaches the sound generator";
    EXPECT_EQ(m.sound.AUDC[0], 0xAF);
    put6502memory(m, 0xEC7E, 0x40);
    EXPECT_EQ(m.pokey.irqen, 0x40) << "IRQEN";

    m.gtia.M2PF[1] = 0x05;
    EXPECT_EQ(get6502memory(m, 0xCFE1), 0x05) << "M1PF at GTIA's last repeat";
    // The field counts single lines and the register gives half of it, so 100 reads as 50.
    m.antic.vcount = 100;
    EXPECT_EQ(get6502memory(m, 0xD41B), 50) << "VCOUNT";
    m.mem[0xE809] = 0x1F;
    EXPECT_EQ(get6502memory(m, 0xEBF9), 0x1F) << "KBCODE";
    // Two of the six pairs end at $E80F, hence the three lines twice; the other accesses log
    // nothing.
    EXPECT_EQ(log.text(), "Write to SKCTL: 3E\nKey scan enabled.\nFast POT scan enabled!\n"
                          "Write to SKCTL: 3E\nKey scan enabled.\nFast POT scan enabled!\n");
    EXPECT_EQ(chip_register(0xD500), 0xD500) << "beyond ANTIC's page";
    EXPECT_EQ(chip_register(0x4123), 0x4123);
}

} // namespace
