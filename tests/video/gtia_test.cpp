/*
 * Checks the GTIA register interface by calling GTIAwrite and GTIAread directly, without running a
 * frame. A write is judged by what it leaves in m.mem or in the m.gtia collision bytes, a read by
 * the byte it returns. Many addresses mean one thing when written and another when read, so the
 * tests plant state on one side and look for it on the other. The triggers come from m.input and
 * are worked out again at each read.
 */
#include "video_fixture.h"

using namespace video_test;

namespace {

using GtiaTest = VideoTest;

// $C0F2 & $1F is $12, so the byte lands at $C012.
TEST_F(GtiaTest, WritesLandOnTheLowFiveAddressBits) {
    GTIAwrite(m, 0xC0F2, 0x9A);
    EXPECT_EQ(m.mem[0xC012], 0x9A) << "COLPM0";
    GTIAwrite(m, 0xC01F, 0x03);
    EXPECT_EQ(m.mem[0xC01F], 0x03) << "CONSOL";
    EXPECT_EQ(GTIAread(m, 0xC012), 1) << "reads TRIG2, not the colour";
}

// $C03E folds to $C01E; the $77 planted there must survive, as the write only triggers the
// clearing.
TEST_F(GtiaTest, HitclrClearsEveryCollisionByteAndStoresNothing) {
    Gtia &g = m.gtia;
    for (int n = 0; n < 4; ++n) g.M2PF[n] = g.P2PF[n] = g.M2PL[n] = g.P2PL[n] = 0x0F;
    m.mem[0xC01E] = 0x77;
    GTIAwrite(m, 0xC03E, 0x00);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(g.M2PF[n] | g.P2PF[n] | g.M2PL[n] | g.P2PL[n], 0) << n;
    EXPECT_EQ(m.mem[0xC01E], 0x77);
}

TEST_F(GtiaTest, CollisionAndConstantReads) {
    Gtia &g = m.gtia;
    for (int n = 0; n < 4; ++n) {
        // Each array gets its own run of values, so a mixed-up array or index shows: $C003 must
        // give M2PF[3], 1 + 3 = 4.
        g.M2PF[n] = static_cast<uint8_t>(0x1 + n);
        g.P2PF[n] = static_cast<uint8_t>(0x5 + n);
        g.M2PL[n] = static_cast<uint8_t>(0x9 + n);
        g.P2PL[n] = static_cast<uint8_t>(0xA0 + n);
    }
    // $C0E3 folds to $C003 and gives 4 again.
    const std::pair<uint16_t, uint8_t> cases[] = {
        {0xC000, 0x1},  {0xC003, 0x4},  {0xC004, 0x5},  {0xC007, 0x8},  {0xC008, 0x9},  {0xC00B, 0xC},
        {0xC00C, 0xA0}, {0xC00F, 0xA3}, {0xC0E3, 0x4},  {0xC013, 1},    {0xC015, 0x0F}, {0xC01E, 0x0F},
        {0xC035, 0x0F}, {0xC0FE, 0x0F}, {0xC01F, 0x0F}, {0xC0FF, 0x0F},
    };
    for (auto [address, value] : cases) EXPECT_EQ(GTIAread(m, address), value) << std::hex << address;
}

// TRIG0 and TRIG1 are the controllers' lower buttons as the host set them for the frame.
TEST_F(GtiaTest, TriggersSampleTheHostAtEachRead) {
    struct Case {
        const char *name;
        bool trigger[2];
        uint8_t trig0, trig1;
    };
    const Case cases[] = {
        {"nothing held", {false, false}, 1, 1},
        {"first controller", {true, false}, 0, 1},
        {"second controller", {false, true}, 1, 0},
        {"both", {true, true}, 0, 0},
    };
    for (const Case &c : cases) {
        for (int n = 0; n < 2; ++n) m.input.controller[n].trigger = c.trigger[n];
        EXPECT_EQ(GTIAread(m, 0xC010), c.trig0) << c.name;
        EXPECT_EQ(GTIAread(m, 0xC011), c.trig1) << c.name;
        EXPECT_EQ(m.gtia.trig[0], c.trig0) << c.name;
        EXPECT_EQ(m.gtia.trig[1], c.trig1) << c.name;
    }
    m.input.controller[0].trigger = true;
    EXPECT_EQ(GTIAread(m, 0xC010), 0);
    m.input.controller[0].trigger = false;
    EXPECT_EQ(GTIAread(m, 0xC010), 1) << "released: no other input event needed";
    m.gtia.trig[0] = 0; // as the monitor may set it
    EXPECT_EQ(GTIAread(m, 0xC010), 1) << "lasts only until the next read";
}

// Two reads in a row are one log line and its count.
TEST_F(GtiaTest, PalNtscFlagIsLoggedEveryRead) {
    // The flag reads back videomode itself, here 15, or $0F.
    m.gtia.videomode = 15;
    log.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GTIAread(m, 0xC014), 0x0F);
    EXPECT_EQ(GTIAread(m, 0xC034), 0x0F);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "not on the error stream";
    EXPECT_EQ(log.text(), "PAL/NTSC flag read!\n(the line above came once more)\n");
}

TEST_F(GtiaTest, ResetSetsTheTriggersReleased) {
    // Zero means held, so the ones found afterwards must come from initGTIA.
    for (uint8_t &t : m.gtia.trig) t = 0;
    initGTIA(m);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(m.gtia.trig[n], 1) << n;
}

} // namespace
