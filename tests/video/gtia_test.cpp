#include "video_fixture.h"

using namespace video_test;

namespace {

class GtiaTest : public VideoTest {
  protected:
    void TearDown() override {
        key[KEY_SPACE] = 0;
        key[KEY_BACKSPACE] = 0;
        mouse_b = 0;
        joy[0].button[0].b = 0;
        VideoTest::TearDown();
    }
};

TEST_F(GtiaTest, WritesLandOnTheLowFiveAddressBits) {
    GTIAwrite(0xC0F2, 0x9A);
    EXPECT_EQ(gameImage[0xC012], 0x9A) << "COLPM0";
    GTIAwrite(0xC01F, 0x03);
    EXPECT_EQ(gameImage[0xC01F], 0x03) << "CONSOL";
    EXPECT_EQ(GTIAread(0xC012), 1) << "reads TRIG2, not the colour";
}

TEST_F(GtiaTest, HitclrClearsEveryCollisionByteAndStoresNothing) {
    for (int n = 0; n < 4; ++n) M2PF[n] = P2PF[n] = M2PL[n] = P2PL[n] = 0x0F;
    gameImage[0xC01E] = 0x77;
    GTIAwrite(0xC03E, 0x00);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(M2PF[n] | P2PF[n] | M2PL[n] | P2PL[n], 0) << n;
    EXPECT_EQ(gameImage[0xC01E], 0x77);
}

TEST_F(GtiaTest, CollisionAndConstantReads) {
    for (int n = 0; n < 4; ++n) {
        M2PF[n] = static_cast<uint8_t>(0x1 + n);
        P2PF[n] = static_cast<uint8_t>(0x5 + n);
        M2PL[n] = static_cast<uint8_t>(0x9 + n);
        P2PL[n] = static_cast<uint8_t>(0xA0 + n);
    }
    const std::pair<uint16_t, uint8_t> cases[] = {
        {0xC000, 0x1},  {0xC003, 0x4},  {0xC004, 0x5},  {0xC007, 0x8},  {0xC008, 0x9},  {0xC00B, 0xC},
        {0xC00C, 0xA0}, {0xC00F, 0xA3}, {0xC0E3, 0x4},  {0xC013, 1},    {0xC015, 0x0F}, {0xC01E, 0x0F},
        {0xC035, 0x0F}, {0xC0FE, 0x0F}, {0xC01F, 0x0F}, {0xC0FF, 0x0F},
    };
    for (auto [address, value] : cases) EXPECT_EQ(GTIAread(address), value) << std::hex << address;
}

TEST_F(GtiaTest, TriggersSampleTheHostAtEachRead) {
    struct Case {
        const char *name;
        char space, backspace;
        int mouse, joy_button;
        uint8_t trig0, trig1;
    };
    const Case cases[] = {
        {"nothing held", 0, 0, 0, 0, 1, 1},          {"space", 1, 0, 0, 0, 0, 1},
        {"left mouse button", 0, 0, 1, 0, 0, 1},     {"right mouse button alone", 0, 0, 2, 0, 1, 1},
        {"first joystick button", 0, 0, 0, 1, 0, 1}, {"backspace", 0, 1, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        key[KEY_SPACE] = c.space;
        key[KEY_BACKSPACE] = c.backspace;
        mouse_b = c.mouse;
        joy[0].button[0].b = c.joy_button;
        EXPECT_EQ(GTIAread(0xC010), c.trig0) << c.name;
        EXPECT_EQ(GTIAread(0xC011), c.trig1) << c.name;
        EXPECT_EQ(trig[0], c.trig0) << c.name;
    }
    key[KEY_SPACE] = 1;
    EXPECT_EQ(GTIAread(0xC010), 0);
    key[KEY_SPACE] = 0;
    EXPECT_EQ(GTIAread(0xC010), 1) << "released: no other input event needed";
    trig[0] = 0; // as the monitor may set it
    EXPECT_EQ(GTIAread(0xC010), 1) << "lasts only until the next read";
}

TEST_F(GtiaTest, PalNtscFlagReportsOnTheErrorStreamEveryRead) {
    videomode = 15;
    log.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GTIAread(0xC014), 0x0F);
    EXPECT_EQ(GTIAread(0xC034), 0x0F);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "PAL/NTSC flag read!\nPAL/NTSC flag read!\n");
    EXPECT_EQ(log.text(), "") << "not in the log";
}

TEST_F(GtiaTest, ResetSetsTheTriggersReleased) {
    for (uint8_t &t : trig) t = 0;
    initGTIA();
    for (int n = 0; n < 4; ++n) EXPECT_EQ(trig[n], 1) << n;
}

} // namespace
