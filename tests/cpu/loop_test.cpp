/*
 * Checks that exec6502debug runs whole instructions against its budget and charges their cycles to
 * the scan-line, drawing and total counters.
 */
#include "cpu_fixture.h"

namespace {

TEST_F(CpuTest, DebugRunExecutesWholeInstructionsUntilTheBudgetIsUsed) {
    load("lda #1\nlda #2\nlda #3\nlda #4");
    exec6502debug(m, 0);
    exec6502debug(m, -5);
    EXPECT_EQ(pc_reg, 0x0400) << "no budget runs nothing";
    exec6502debug(m, 1);
    EXPECT_EQ(pc_reg, 0x0402) << "a positive budget runs one instruction at least";
    exec6502debug(m, 4);
    EXPECT_EQ(pc_reg, 0x0406) << "3 + 3 cycles cover a budget of 4";
    EXPECT_EQ(totalticks, 9);
}

TEST_F(CpuTest, CyclesAreChargedToTheScanLine) {
    load("lda $12FF,x");
    // The index carries $12FF to $1300, so the load costs 4 + 1.
    x_reg = 1;
    tickstoHSYNC = 50;
    tickstilldraw = 99999;
    exec6502debug(m, 1);
    EXPECT_EQ(tickstoHSYNC, 45);
    EXPECT_EQ(tickstilldraw, 99994);
    EXPECT_EQ(totalticks, 5) << "penalties included";
}

TEST_F(CpuTest, TheLineEndCarriesItsOvershootAndStepsAntic) {
    load("asl $1000");
    tickstoHSYNC = 3;
    vcount = 100;
    exec6502debug(m, 1);
    // 3 - 6 leaves -3, and the next line's 114 cycles bring it to 111.
    EXPECT_EQ(tickstoHSYNC, 111);
    EXPECT_EQ(vcount, 101);
}

} // namespace
