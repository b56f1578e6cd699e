/*
 * Checks the player and missile renderer by calling pm_line_render directly on one line, with no
 * playfield renderer run first. Each test starts from a fresh machine, writes register bytes into
 * memory, sometimes paints the row beneath, renders, and compares the row's colours or the
 * collision registers with literal expectations. Tables hold the position, collision and DMA
 * cases, and their loops reset the machine for each case because collision bits and drawn pixels
 * would otherwise carry over.
 */
#include "video_fixture.h"

using namespace video_test;

namespace {

constexpr int line = 100;

class SpritesTest : public VideoTest {
  protected:
    // The base fixture pokes the colour registers in memory only. The renderer matches pixels
    // against the pfcol latch, so it is filled here too: COLBK at index 0, COLPF0-COLPF3 at 1-4.
    // SetUp reaches this override through the virtual call.
    void reset() override {
        VideoTest::reset();
        const uint8_t latch[5] = {bk, pf0, pf1, pf2, pf3};
        std::copy(latch, latch + 5, m.video.pfcol);
    }
    // Copies as many columns as the text describes, with no bounds check, so the runs must not add
    // up to more than one row.
    void set_row(const std::string &text) {
        const std::vector<uint8_t> r = runs(text);
        std::copy(r.begin(), r.end(), m.video.gfxdest[line]);
    }
    // Stores straight into memory in list order, so a later pair for the same address wins.
    void apply(const std::vector<std::pair<uint16_t, uint8_t>> &registers) {
        for (auto [address, value] : registers) m.mem[address] = value;
    }
};

using Registers = std::vector<std::pair<uint16_t, uint8_t>>;
constexpr uint16_t HPOSP1 = HPOSP0 + 1, HPOSP3 = HPOSP0 + 3, HPOSM1 = HPOSM0 + 1, HPOSM2 = HPOSM0 + 2,
                   HPOSM3 = HPOSM0 + 3, GRAFP1 = GRAFP0 + 1, GRAFP3 = GRAFP0 + 3;

// The expected runs must total 384 columns, because the whole row is compared, untouched pixels
// included.
struct DrawCase {
    const char *name;
    Registers registers;
    const char *expected;
};

// At normal width a sprite starts at column (HPOS - 48) * 2, so 236 gives 376 and only 8 of the
// player's 16 columns fit. Wide playfield moves the origin to 64. In the overlap case both
// missiles start at column 4: player 1 shows at columns 2-3 and missile 1 hides missile 0 at 4-7,
// which together read as b*6.
const DrawCase draw_cases[] = {
    {"HPOSP0 48 is column 0, a bit is 2 columns",
     {{DMACTL, 0x2A}, {HPOSP0, 48}, {GRAFP0, 0x81}},
     "a*2 .*12 a*2 .*368"},
    {"SIZEP0 1 doubles", {{DMACTL, 0x2A}, {HPOSP0, 48}, {GRAFP0, 0x81}, {SIZEP0, 1}}, "a*4 .*24 a*4 .*352"},
    {"SIZEP0 2 is single", {{DMACTL, 0x2A}, {HPOSP0, 48}, {GRAFP0, 0x81}, {SIZEP0, 2}}, "a*2 .*12 a*2 .*368"},
    {"SIZEP0 3 is four-fold",
     {{DMACTL, 0x2A}, {HPOSP0, 48}, {GRAFP0, 0x81}, {SIZEP0, 3}},
     "a*8 .*48 a*8 .*320"},
    {"players need DMACTL bit 3", {{DMACTL, 0x22}, {HPOSP0, 48}, {GRAFP0, 0xFF}}, ".*384"},
    {"wide playfield: HPOSP0 48 is column -32", {{DMACTL, 0x2B}, {HPOSP0, 48}, {GRAFP0, 0x81}}, ".*384"},
    {"wide playfield: HPOSP0 64 is column 0",
     {{DMACTL, 0x2B}, {HPOSP0, 64}, {GRAFP0, 0x81}},
     "a*2 .*12 a*2 .*368"},
    {"a player left of the origin is skipped whole", {{DMACTL, 0x2A}, {HPOSP0, 47}, {GRAFP0, 0xFF}}, ".*384"},
    {"a player on the right edge is clipped", {{DMACTL, 0x2A}, {HPOSP0, 236}, {GRAFP0, 0xFF}}, ".*376 a*8"},
    {"missile 3 from GRAFM $C0 at HPOSM3 100",
     {{DMACTL, 0x26}, {HPOSM3, 100}, {GRAFM, 0xC0}},
     ".*104 d*4 .*276"},
    {"missiles need DMACTL bit 2", {{DMACTL, 0x2A}, {HPOSM3, 100}, {GRAFM, 0xC0}}, ".*384"},
    {"missile 3 four-fold, left bit",
     {{DMACTL, 0x26}, {HPOSM3, 100}, {GRAFM, 0x80}, {SIZEM, 0xC0}},
     ".*104 d*8 .*272"},
    {"missile 3 four-fold, right bit",
     {{DMACTL, 0x26}, {HPOSM3, 100}, {GRAFM, 0x40}, {SIZEM, 0xC0}},
     ".*112 d*8 .*264"},
    {"missile 0 in bits 1-0, double",
     {{DMACTL, 0x26}, {HPOSM0, 48}, {GRAFM, 0x03}, {SIZEM, 0x01}},
     "a*8 .*376"},
    {"a missile left of the origin is clipped column by column",
     {{DMACTL, 0x26}, {HPOSM0, 46}, {GRAFM, 0x02}, {SIZEM, 0x03}},
     "a*4 .*380"},
    {"player 0 covers player 1, a higher missile a lower one",
     {{DMACTL, 0x2E},
      {HPOSP0, 48},
      {GRAFP0, 0x80},
      {HPOSP1, 48},
      {GRAFP1, 0xC0},
      {HPOSM0, 50},
      {HPOSM1, 50},
      {GRAFM, 0x0F}},
     "a*2 b*6 .*376"},
    {"players cover missiles; PRIOR $10 draws missiles in COLPF3",
     {{DMACTL, 0x2E}, {PRIOR, 0x10}, {HPOSP0, 48}, {GRAFP0, 0xC0}, {HPOSM0, 49}, {GRAFM, 0x03}},
     "a*4 3*2 .*378"},
};

TEST_F(SpritesTest, PositionsWidthsAndOrder) {
    for (const DrawCase &c : draw_cases) {
        SCOPED_TRACE(c.name);
        reset();
        apply(c.registers);
        pm_line_render(m, line);
        EXPECT_EQ(row_text(line), describe(c.expected));
    }
}

// The arrays are indexed by the sprite that collides, and bit k stands for playfield or player k.
// Entries left out of an initializer are zero, so each case also asserts that no other collision
// is recorded.
struct CollisionCase {
    const char *name;
    Registers registers;
    uint8_t m2pf[4], p2pf[4], m2pl[4], p2pl[4];
};

// The row holds COLBK at columns 0-15, then COLPF0-COLPF3 in 16-column bands to column 79.
const char *collision_row = "B*16 0*16 1*16 2*16 3*16 .*304";

// HPOS 56 is column 16, the start of the COLPF0 band, and a four-fold player covers 64 columns,
// hence all four bits. HPOS 98 is column 100, beyond the bands, so those cases meet only other
// sprites.
const CollisionCase collision_cases[] = {
    {"a player over every playfield colour",
     {{DMACTL, 0x2A}, {HPOSP0, 56}, {GRAFP0, 0xFF}, {SIZEP0, 3}},
     {},
     {0x0F},
     {},
     {}},
    {"a player over COLBK alone", {{DMACTL, 0x2A}, {HPOSP0 + 2, 48}, {GRAFP0 + 2, 0xFF}}, {}, {}, {}, {}},
    {"a missile over COLPF2 also meets its own colour",
     {{DMACTL, 0x26}, {HPOSM2, 72}, {GRAFM, 0x30}},
     {0, 0, 0x04},
     {},
     {0, 0, 0x04},
     {}},
    {"a missile drawn in COLPF3 meets no player",
     {{DMACTL, 0x26}, {PRIOR, 0x10}, {HPOSM1, 148}, {GRAFM, 0x04}},
     {},
     {},
     {},
     {}},
    {"player 0 over player 1 is one-sided",
     {{DMACTL, 0x2A}, {HPOSP0, 98}, {GRAFP0, 0x80}, {HPOSP1, 98}, {GRAFP1, 0x80}},
     {},
     {},
     {},
     {0x02, 0x00}},
    {"player 0 over player 3",
     {{DMACTL, 0x2A}, {HPOSP0, 98}, {GRAFP0, 0x80}, {HPOSP3, 98}, {GRAFP3, 0x80}},
     {},
     {},
     {},
     {0x08}},
    {"a player over missile 2 meets player 2; the missile meets the player",
     {{DMACTL, 0x2E}, {HPOSP0, 98}, {GRAFP0, 0x80}, {HPOSM2, 98}, {GRAFM, 0x20}},
     {},
     {},
     {0, 0, 0x01},
     {0x04}},
    {"a player over a COLPF3 missile meets playfield 3",
     {{DMACTL, 0x2E}, {PRIOR, 0x10}, {HPOSP0, 98}, {GRAFP0, 0x80}, {HPOSM2, 98}, {GRAFM, 0x20}},
     {},
     {0x08},
     {0, 0, 0x01},
     {}},
    {"equal playfield colours collide as the lower one",
     {{DMACTL, 0x2A}, {COLPF0 + 1, pf0}, {HPOSP0, 56}, {GRAFP0, 0x80}},
     {},
     {0x01},
     {},
     {}},
    {"a player colour equal to COLBK never collides",
     {{DMACTL, 0x2A}, {COLPM0 + 1, bk}, {HPOSP0, 48}, {GRAFP0, 0x80}, {HPOSP1, 48}, {GRAFP1, 0x80}},
     {},
     {},
     {},
     {}},
};

TEST_F(SpritesTest, CollisionsByColour) {
    for (const CollisionCase &c : collision_cases) {
        SCOPED_TRACE(c.name);
        // Must come before the row and registers are set, since it replaces the machine and
        // repaints the frame.
        reset();
        set_row(collision_row);
        apply(c.registers);
        // COLPF registers reach the latch through the playfield renderer; here the latch follows them.
        for (int k = 0; k < 4; ++k) m.video.pfcol[1 + k] = m.mem[COLPF0 + k];
        pm_line_render(m, line);
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(m.gtia.M2PF[n], c.m2pf[n]) << "M2PF " << n;
            EXPECT_EQ(m.gtia.P2PF[n], c.p2pf[n]) << "P2PF " << n;
            EXPECT_EQ(m.gtia.M2PL[n], c.m2pl[n]) << "M2PL " << n;
            EXPECT_EQ(m.gtia.P2PL[n], c.p2pl[n]) << "P2PL " << n;
        }
    }
}

TEST_F(SpritesTest, NothingBelowLineEightButOwnBitsClear) {
    apply({{DMACTL, 0x2E}, {HPOSP0, 48}, {GRAFP0, 0xFF}, {GRAFM, 0xFF}});
    // Starts with all four bits set, so the result shows that each player loses only its own bit,
    // for example 0x0F becomes 0x0D for player 1.
    for (uint8_t &p : m.gtia.P2PL) p = 0x0F;
    pm_line_render(m, 7);
    EXPECT_EQ(row_text(7), describe(".*384"));
    EXPECT_EQ((std::vector<uint8_t>(m.gtia.P2PL, m.gtia.P2PL + 4)),
              (std::vector<uint8_t>{0x0E, 0x0D, 0x0B, 0x07}));
}

// The last three fields are the full addresses from which the bytes for the given scan line must
// be fetched.
struct DmaCase {
    const char *name;
    uint8_t dmactl;
    int line;
    uint16_t missiles, player0, player3;
};

// PMBASE $44: single-line areas start at $4000, double-line ones at $4400.
const DmaCase dma_cases[] = {
    {"single line", 0x3E, 100, 0x4300 + 100, 0x4400 + 100, 0x4700 + 100},
    {"double line, even line", 0x2E, 100, 0x4580 + 50, 0x4600 + 50, 0x4780 + 50},
    {"double line, odd line", 0x2E, 101, 0x4580 + 50, 0x4600 + 50, 0x4780 + 50},
};

// The graphics registers start at zero, so both the pixels and the final register values must come
// from the fetched bytes. Player 0 fills columns 0-1 and missile 0 columns 2-5, giving a*6; player
// 3 at 200 starts at column 304.
TEST_F(SpritesTest, DmaFeedsTheGraphicsRegisters) {
    for (const DmaCase &c : dma_cases) {
        SCOPED_TRACE(c.name);
        reset();
        apply(
            {{DMACTL, c.dmactl}, {GRACTL, 0x03}, {PMBASE, 0x44}, {HPOSP0, 48}, {HPOSM0, 49}, {HPOSP3, 200}});
        m.mem[c.missiles] = 0x03;
        m.mem[c.player0] = 0x80;
        m.mem[c.player3] = 0x80;
        pm_line_render(m, c.line);
        EXPECT_EQ(row_text(c.line), describe("a*6 .*298 d*2 .*78"));
        EXPECT_EQ(m.mem[GRAFM], 0x03);
        EXPECT_EQ(m.mem[GRAFP0], 0x80);
        EXPECT_EQ(m.mem[GRAFP3], 0x80);
    }
}

// GRAFM starts at 0xFF, which would draw over the COLPF0 band at column 16 if the fetched zero did
// not replace it before drawing.
TEST_F(SpritesTest, ZeroMissileByteFromDmaDrawsAndRecordsNothing) {
    set_row(collision_row);
    apply({{DMACTL, 0x26}, {GRACTL, 0x01}, {PMBASE, 0x40}, {GRAFM, 0xFF}, {HPOSM0, 56}});
    pm_line_render(m, line);
    EXPECT_EQ(m.mem[GRAFM], 0x00);
    EXPECT_EQ(row_text(line), describe(collision_row));
    EXPECT_EQ(m.gtia.M2PF[0] | m.gtia.M2PL[0], 0);
}

TEST_F(SpritesTest, CollisionsAccumulateAcrossLinesWithEachLinesColours) {
    set_row(collision_row);
    apply({{DMACTL, 0x2A}, {HPOSP0, 56}, {GRAFP0, 0x80}});
    pm_line_render(m, line);
    EXPECT_EQ(m.gtia.P2PF[0], 0x01);
    // The first render drew the player into the row, so it is repainted before the next one.
    // Position 72 is column 48, in the COLPF2 band, which adds 0x04 to the 0x01 already held.
    set_row(collision_row);
    m.mem[HPOSP0] = 72;
    pm_line_render(m, line);
    EXPECT_EQ(m.gtia.P2PF[0], 0x05);
    // The same pixel of COLPF0's old value now matches COLPF1 only.
    m.gtia.P2PF[0] = 0;
    set_row(collision_row);
    m.mem[HPOSP0] = 56;
    // Changes the latch alone; the pixels keep the colours they were painted with.
    m.video.pfcol[1] = 0x90;
    m.video.pfcol[2] = pf0;
    pm_line_render(m, line);
    EXPECT_EQ(m.gtia.P2PF[0], 0x02);
}

} // namespace
