/*
 * Checks how ANTIC's display list, screen memory and registers become rows of colour bytes. A test
 * pokes a list at dlist, data at screen_mem and register values into m.mem, runs the frame to a
 * chosen line, and compares that row with a string of runs such as "1*8 B*312 .*64", in which a
 * dot is a column left undrawn. Running further within the same frame lets a test change a
 * register between two lines. The address and counters left in m.antic are checked beside the
 * pixels.
 */
#include "video_fixture.h"

#include <random>

using namespace video_test;

namespace {

class PlayfieldTest : public VideoTest {
  protected:
    void reset() override {
        VideoTest::reset();
        // $20 lets the display list be fetched and the low two bits give the width, 2 being
        // normal. It is set here so that a test that resets for each case gets it again.
        m.mem[DMACTL] = 0x22;
    }
    // Three blank-8 lines (rows 8-31), then the given instructions, then a JVB back to the start.
    void display_list(std::vector<uint8_t> body) {
        // Rows 0-7 come before the first fetch, so three blank-8 instructions put the body's first
        // line on row 8 + 24 = 32, the row most tests look at.
        std::vector<uint8_t> list = {0x70, 0x70, 0x70};
        list.insert(list.end(), body.begin(), body.end());
        // Addresses in the list are low byte first; this one leads back to the list's own start.
        list.insert(list.end(), {0x41, dlist & 0xFF, dlist >> 8});
        poke(dlist, list);
    }
    static std::vector<uint8_t> lms(uint8_t instruction, uint16_t address = screen_mem) {
        // Bit $40 makes the instruction carry a screen address: mode 2 with the default address
        // becomes $42, $00, $20.
        return {static_cast<uint8_t>(instruction | 0x40), static_cast<uint8_t>(address & 0xFF),
                static_cast<uint8_t>(address >> 8)};
    }
};

struct ModeCase {
    const char *name;
    int mode;
    uint8_t prior;
    uint8_t colbk;
    std::vector<uint8_t> screen;
    const char *expected; // row 32, the mode line's first row
};

// Glyph 1 row 0 is $F0, glyph $41 row 0 is $1B.
const ModeCase mode_cases[] = {
    {"2: plain, inverse, plain with bit 6, inverse",
     2,
     0,
     bk,
     {0x01, 0x81, 0x41, 0xC1},
     "1*4 B*4 B*4 1*4 B*3 1*2 B 1*2 1*3 B*2 1 B*2 B*288 .*64"},
    {"3: a line of colour 15", 3, 0, bk, {0x01}, "F*320 .*64"},
    {"4: fields of the glyph, bit 7 ignored", 4, 0, bk, {0x01, 0xC1}, "2*4 B*4 B*2 0*2 1*2 2*2 B*304 .*64"},
    {"5: as 4", 5, 0, bk, {0x01, 0xC1}, "2*4 B*4 B*2 0*2 1*2 2*2 B*304 .*64"},
    {"6: colour from bits 7-6",
     6,
     0,
     bk,
     {0x01, 0x81, 0x41, 0xC1},
     "0*8 B*8 2*8 B*8 1*8 B*8 3*8 B*8 B*256 .*64"},
    {"7: as 6", 7, 0, bk, {0x01, 0x81, 0x41, 0xC1}, "0*8 B*8 2*8 B*8 1*8 B*8 3*8 B*8 B*256 .*64"},
    {"8: fields of 8 columns", 8, 0, bk, {0x1B}, "B*8 0*8 1*8 2*8 B*288 .*64"},
    {"9: bits of 4 columns in COLPF1", 9, 0, bk, {0xA0}, "1*4 B*4 1*4 B*308 .*64"},
    {"10: fields of 4 columns", 10, 0, bk, {0x1B}, "B*4 0*4 1*4 2*4 B*304 .*64"},
    {"11: bits of 2 columns in COLPF0", 11, 0, bk, {0xA0}, "0*2 B*2 0*2 B*314 .*64"},
    {"12: as 11", 12, 0, bk, {0xA0}, "0*2 B*2 0*2 B*314 .*64"},
    {"13: fields of 2 columns", 13, 0, bk, {0x1B}, "B*2 0*2 1*2 2*2 B*312 .*64"},
    {"14: as 13", 14, 0, bk, {0x1B}, "B*2 0*2 1*2 2*2 B*312 .*64"},
    {"15: one column per bit", 15, 0x00, bk, {0xA0}, "1 B 1 B*317 .*64"},
    {"15 PRIOR $40: luminances of COLBK's hue", 15, 0x40, 0x95, {0x3C}, "97*4 9C*4 94*312 .*64"},
    {"15 PRIOR $80: nothing drawn", 15, 0x80, bk, {0xFF}, ".*384"},
    {"15 PRIOR $C0: nothing drawn", 15, 0xC0, bk, {0xFF}, ".*384"},
};

// The patterns show how bits are grouped: $1B is the fields 0, 1, 2, 3, drawn as background,
// colour 0, 1 and 2, while in mode 4 $F0 is 3, 3, 0, 0. With PRIOR $40 the results for $3C match
// each four bits OR-ed with $94, COLBK's $95 without its low bit: 3 gives $97, $C gives $9C, and 0
// gives $94.
TEST_F(PlayfieldTest, EveryModeDrawsItsFirstRowFromScreenData) {
    for (const ModeCase &c : mode_cases) {
        SCOPED_TRACE(c.name);
        // The cases share one machine, so each starts from a reset, before its own pokes.
        reset();
        m.mem[charset + 1 * 8] = 0xF0;
        m.mem[charset + 0x41 * 8] = 0x1B;
        m.mem[PRIOR] = c.prior;
        m.mem[COLBK] = c.colbk;
        poke(screen_mem, c.screen);
        display_list(lms(static_cast<uint8_t>(c.mode)));
        frame_to(32);
        EXPECT_EQ(row_text(32), describe(c.expected));
        // The two hex digits name a raw colour byte, so a case with another COLBK, such as $95,
        // checks its blank lines too.
        char blank[16];
        std::snprintf(blank, sizeof blank, "%02X*320 .*64", c.colbk);
        EXPECT_EQ(row_text(31), describe(blank)) << "blank lines are COLBK";
    }
}

// For one mode, the screen bytes a line takes at each width, and whether the columns beside a
// narrow line are painted or left as they were.
struct WidthCase {
    int mode;
    int bytes[4]; // per width 0-3
    bool fill;
};

const WidthCase width_cases[] = {
    {2, {0, 32, 40, 48}, true},   {3, {0, 32, 40, 48}, false}, {4, {0, 32, 40, 48}, false},
    {5, {0, 32, 40, 48}, false},  {6, {0, 16, 20, 24}, true},  {7, {0, 16, 20, 24}, true},
    {8, {0, 8, 10, 12}, false},   {9, {0, 8, 10, 12}, true},   {10, {0, 16, 20, 24}, false},
    {11, {0, 16, 20, 24}, true},  {12, {0, 16, 20, 24}, true}, {13, {0, 32, 40, 48}, false},
    {14, {0, 32, 40, 48}, false}, {15, {0, 32, 40, 48}, true},
};

TEST_F(PlayfieldTest, ByteCountsPerWidthAdvanceTheScreenAddress) {
    for (const WidthCase &c : width_cases) {
        for (int w = 0; w < 4; ++w) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + " width " + std::to_string(w));
            reset();
            m.mem[DMACTL] = static_cast<uint8_t>(0x20 | w);
            std::vector<uint8_t> body = lms(static_cast<uint8_t>(c.mode));
            // The second instruction carries no address, so it has to go on from where the first
            // line's bytes ended.
            body.push_back(static_cast<uint8_t>(c.mode));
            display_list(body);
            frame_to(32);
            EXPECT_EQ(m.antic.bytes_per_line, c.bytes[w]);
            if (w == 1) {
                // A narrow line covers columns 32-287. Modes that fill paint all 320 columns
                // first, so the margins show background; in the others 32 columns on the left and
                // 96 on the right stay untouched.
                const char *narrow = c.mode == 3 ? "F*320 .*64" : c.fill ? "B*320 .*64" : ".*32 B*256 .*96";
                EXPECT_EQ(row_text(32), describe(narrow)) << "fill";
            }
            // The first row of the second mode line is the earliest at which the address has moved
            // on: mode 2 at normal width goes from $2000 to $2028, width 0 not at all.
            run_to_line(32 + modelines[c.mode]);
            EXPECT_EQ(m.antic.scanaddr, screen_mem + c.bytes[w])
                << "the next mode line continues after this one";
        }
    }
}

// One line's setup for the horizontal tests. The marks make single bytes visible, so the expected
// runs show both where the line starts and how many bytes it has.
struct ExtentCase {
    const char *name;
    int mode;
    uint8_t fill_byte;
    uint8_t dmactl;
    uint8_t hscrol;
    bool scrolled;
    std::vector<int> marks; // screen bytes set to $80 (an inverse blank in mode 2) instead of fill_byte
    const char *expected;
};

const ExtentCase extent_cases[] = {
    {"mode 14 width 0 draws nothing", 14, 0xFF, 0x20, 0, false, {}, ".*384"},
    {"mode 14 narrow", 14, 0xFF, 0x21, 0, false, {}, ".*32 2*256 .*96"},
    {"mode 14 normal", 14, 0xFF, 0x22, 0, false, {}, "2*320 .*64"},
    {"mode 14 wide loses 32 columns on the left", 14, 0xFF, 0x23, 0, false, {}, "2*352 .*32"},
    {"mode 2 width 0 is the fill alone", 2, 0x80, 0x20, 0, false, {}, "B*320 .*64"},
    {"mode 2 narrow", 2, 0x80, 0x21, 0, false, {}, "B*32 1*256 B*32 .*64"},
    {"mode 2 normal", 2, 0x80, 0x22, 0, false, {}, "1*320 .*64"},
    {"mode 2 wide", 2, 0x80, 0x23, 0, false, {}, "1*352 .*32"},
    {"normal scrolled, HSCROL 0: 48 bytes from column -32",
     2,
     0,
     0x22,
     0,
     true,
     {3, 4, 47},
     "1*8 B*336 1*8 .*32"},
    {"normal scrolled, HSCROL 5", 2, 0, 0x22, 5, true, {3, 4, 47}, "B*2 1*16 B*336 1*8 .*22"},
    {"narrow scrolled, HSCROL 0: 40 bytes from column 0",
     2,
     0,
     0x21,
     0,
     true,
     {0, 39, 40},
     "1*8 B*304 1*8 .*64"},
    {"narrow scrolled, HSCROL 15", 2, 0, 0x21, 15, true, {0, 39}, "B*30 1*8 B*304 1*8 .*34"},
    {"wide scrolled, HSCROL 0: from column -64", 2, 0, 0x23, 0, true, {7, 8, 47}, "1*8 B*304 1*8 .*64"},
    {"wide scrolled, HSCROL 15", 2, 0, 0x23, 15, true, {3, 4, 47}, "1*6 B*336 1*8 .*34"},
    {"width 0 scrolled is the fill alone", 2, 0x80, 0x20, 7, true, {}, "B*320 .*64"},
};

// A scrolled line fetches the next wider line's bytes and moves right two columns per HSCROL step.
// At normal width with HSCROL 5, byte 3 lands at -32 + 24 + 10 = column 2 and byte 47 at -32 + 376
// + 10 = 354; with HSCROL 0 byte 3 falls off the left edge.
TEST_F(PlayfieldTest, WidthsAndHorizontalScrolling) {
    for (const ExtentCase &c : extent_cases) {
        SCOPED_TRACE(c.name);
        reset();
        m.mem[DMACTL] = c.dmactl;
        m.mem[HSCROL] = c.hscrol;
        // 64 bytes are more than the 48 of the widest line, so nothing fetched is left at its
        // reset value.
        for (int i = 0; i < 64; ++i) m.mem[screen_mem + i] = c.fill_byte;
        for (int i : c.marks) m.mem[screen_mem + i] = 0x80;
        // Bit $10 of the instruction turns on horizontal scrolling; without it HSCROL has no
        // effect.
        display_list(lms(static_cast<uint8_t>(c.mode | (c.scrolled ? 0x10 : 0))));
        frame_to(32);
        EXPECT_EQ(row_text(32), describe(c.expected));
    }
}

// The change falls between two rows of one mode line. Byte 4 sits at column -32 + 32 = 0 on row
// 32, and HSCROL 4 moves it to column 8 on row 33.
TEST_F(PlayfieldTest, HscrolIsReadOnEveryLine) {
    m.mem[screen_mem + 4] = 0x80;
    display_list(lms(0x12));
    frame_to(32);
    m.mem[HSCROL] = 4;
    run_to_line(33);
    EXPECT_EQ(row_text(32), describe("1*8 B*344 .*32"));
    EXPECT_EQ(row_text(33), describe("B*8 1*8 B*344 .*24"));
}

// Glyph 1 row r has only bit 7 - r set, so a row shows which glyph row it drew.
std::vector<uint8_t> glyph_row(int mode, int g) {
    // Each string covers the first 16 columns: modes 2 and 5 use eight for the glyph and eight for
    // the blank character after it, while mode 7 spreads one glyph over all 16.
    std::string s;
    if (mode == 2) s = "B*" + std::to_string(g) + " 1 B*" + std::to_string(7 - g) + " B*8";
    if (mode == 7) s = "B*" + std::to_string(2 * g) + " 0*2 B*" + std::to_string(14 - 2 * g);
    if (mode == 5) {
        // Mode 5 takes the bits in pairs. Glyph row 3 is $10, so field 1 holds 01 and shows colour
        // 0 at columns 2-3; an even row sets the pair's upper bit, 10, which shows colour 1.
        const int field = g / 2;
        s = "B*" + std::to_string(2 * field) + (g % 2 ? " 0*2" : " 1*2") + " B*" +
            std::to_string(6 - 2 * field) + " B*8";
    }
    std::vector<uint8_t> r = runs(s);
    return r;
}

void set_single_bit_glyph(Machine &m) {
    for (int r = 0; r < 8; ++r) m.mem[charset + 8 + r] = static_cast<uint8_t>(0x80 >> r);
}

// Rows are listed in ascending order, because one frame is run onwards from each to the next.
struct GlyphRowCase {
    const char *name;
    std::vector<uint8_t> body; // after the three blank lines
    int vscrol;
    std::vector<std::pair<int, int>> rows; // row, glyph row shown (-1: a COLBK line after the JVB)
};

// With VSCROL 3 in mode 2, rows 32-36 show glyph rows 3-7, rows 37-44 a whole line, rows 45-48
// glyph rows 0-3, and the JVB takes row 49. In mode 7 the halves are taken before adding: row 33
// is 3 / 2 + 1 / 2 = 1, where (3 + 1) / 2 would give 2.
const GlyphRowCase glyph_row_cases[] = {
    {"mode 2 rows 0-7", {0x42, 0x00, 0x20}, 0, {{32, 0}, {35, 3}, {39, 7}}},
    {"mode 7 shows each glyph row twice", {0x47, 0x00, 0x20}, 0, {{32, 0}, {33, 0}, {34, 1}, {47, 7}}},
    {"mode 5 shows each glyph row twice", {0x45, 0x00, 0x20}, 0, {{32, 0}, {33, 0}, {34, 1}, {47, 7}}},
    {"VSCROL 3: first line from row 3, full middle line, last cut to 4 lines",
     {0x62, 0x00, 0x20, 0x22, 0x02},
     3,
     {{32, 3}, {36, 7}, {37, 0}, {44, 7}, {45, 0}, {48, 3}, {50, -1}}},
    {"VSCROL 3 in mode 7: sl / 2 is added to mode_y / 2",
     {0x67, 0x00, 0x20, 0x07},
     3,
     {{32, 1}, {33, 1}, {34, 2}, {44, 7}, {45, 0}, {48, 1}, {50, -1}}},
};

TEST_F(PlayfieldTest, GlyphRowsAndVerticalScrolling) {
    for (const GlyphRowCase &c : glyph_row_cases) {
        SCOPED_TRACE(c.name);
        reset();
        set_single_bit_glyph(m);
        // Lines are 40 bytes long in mode 2 and 5 and 20 in mode 7, so character 1 goes to the
        // start of each line for both lengths.
        for (int line = 0; line < 3; ++line)
            m.mem[screen_mem + 40 * line] = m.mem[screen_mem + 20 * line] = 0x01;
        m.mem[VSCROL] = static_cast<uint8_t>(c.vscrol);
        display_list(c.body);
        const int mode = c.body[0] & 0x0F;
        start_frame();
        for (auto [r, g] : c.rows) {
            SCOPED_TRACE("row " + std::to_string(r));
            run_to_line(r);
            if (g < 0) {
                EXPECT_EQ(row_text(r), describe("B*320 .*64"));
                continue;
            }
            std::vector<uint8_t> got = row(r);
            // 16 columns are enough, as only the first character of a line has a bit set.
            EXPECT_EQ(describe(std::vector<uint8_t>(got.begin(), got.begin() + 16)),
                      describe(glyph_row(mode, g)));
        }
    }
}

TEST_F(PlayfieldTest, JmpCostsOneBackgroundLine) {
    // 8 blank lines, a JMP on row 16, then text from the new address on row 17.
    poke(dlist, {0x70, 0x01, 0x00, 0x11});
    // The instruction here is three bytes long, which is why dladdr ends at $1103.
    poke(0x1100, {0x42, 0x00, 0x20, 0x41, dlist & 0xFF, dlist >> 8});
    m.mem[screen_mem] = 0x80;
    frame_to(17);
    EXPECT_EQ(row_text(16), describe("B*320 .*64"));
    EXPECT_EQ(row_text(17), describe("1*8 B*312 .*64"));
    EXPECT_EQ(m.antic.dladdr, 0x1103);
}

TEST_F(PlayfieldTest, AfterJvbTheFrameIsTheLatchedBackground) {
    poke(dlist, {0x70, 0x41, dlist & 0xFF, dlist >> 8});
    frame_to(16);
    // -1 is the state of waiting for the vertical blank; while it lasts no further instruction is
    // fetched.
    EXPECT_EQ(m.antic.finished, -1);
    EXPECT_EQ(row_text(16), describe(".*384")) << "the JVB line itself is not drawn";
    // The rows below must keep the old colour, which shows that they use the latched value and not
    // the register.
    m.mem[COLBK] = 0x96; // as a display-list interrupt would
    run_to_line(248);
    for (int r : {17, 100, 247}) EXPECT_EQ(row_text(r), describe("B*320 .*64")) << "row " << r;
    // Line 248 is drawn after the vertical blank has ended the wait, so it draws mode 1: nothing.
    EXPECT_EQ(row_text(248), describe(".*384"));
    EXPECT_EQ(m.antic.finished, 0) << "the vertical blank ends the wait";
    // The next frame's rows 0-7 come before the first fetch and draw mode 1: nothing.
    std::memset(m.video.gfxdest, untouched, sizeof m.video.gfxdest);
    frame_to(7);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(row_text(r), describe(".*384")) << "row " << r;
}

TEST_F(PlayfieldTest, RowsBeforeTheFirstFetchContinueTheLastModeLine) {
    // 29 blank-8 lines and one blank line put a text line on rows 241-248.
    std::vector<uint8_t> list(29, 0x70);
    list.insert(list.end(), {0x00, 0x42, 0x00, 0x20});
    poke(dlist, list);
    m.mem[charset + 16 + 2] = 0xFF; // glyph 2 row 2 is glyph 1 row 10
    m.mem[screen_mem] = 0x01;
    frame_to(248);
    // Rows 241-248 are the line's eight, so the counter stands at 8 when the frame ends. With no
    // fetch to restart it, rows 0-7 of the next frame count on from there to 16.
    EXPECT_EQ(m.antic.mode_y, 8);
    start_frame();
    run_to_line(7);
    EXPECT_EQ(row_text(0), describe("B*320 .*64")) << "glyph row 8 is glyph 2 row 0";
    EXPECT_EQ(row_text(2), describe("1*8 B*312 .*64"));
    EXPECT_EQ(m.antic.mode_y, 16);
}

// $02 asks for normal width but lacks $20, so no instruction is read: the list address and the row
// counter stay put and the $80 in screen memory is not drawn.
TEST_F(PlayfieldTest, WithoutDisplayListDmaNothingChanges) {
    m.mem[DMACTL] = 0x02;
    m.mem[screen_mem] = 0x80;
    display_list(lms(0x02));
    frame_to(248);
    EXPECT_EQ(m.antic.dladdr, dlist);
    EXPECT_EQ(m.antic.mode_y, 0);
    for (int r : {0, 8, 32, 248}) EXPECT_EQ(row_text(r), describe(".*384")) << "row " << r;
}

TEST_F(PlayfieldTest, ColourLatchFollowsTheRegistersLineByLine) {
    // Mode 13 (two lines) with fields of every colour; COLBK and COLPF0 change between the lines.
    m.mem[screen_mem] = 0x1B;
    // Mode 13 keeps the same data for two rows, so any difference between rows 32 and 33 comes
    // from the colours alone.
    display_list(lms(0x0D));
    frame_to(32);
    poke(COLPF0, {0x90});
    m.mem[COLBK] = 0x92;
    run_to_line(33);
    // Entry 0 holds COLBK and entries 1-4 the four playfield colours, so field value 0 picks the
    // background directly.
    EXPECT_EQ(m.video.pfcol[0], 0x92);
    EXPECT_EQ((std::vector<uint8_t>(m.video.pfcol + 1, m.video.pfcol + 5)),
              (std::vector<uint8_t>{0x90, pf1, pf2, pf3}));
    EXPECT_EQ(row_text(32), describe("B*2 0*2 1*2 2*2 B*312 .*64"));
    EXPECT_EQ(row_text(33), describe("92*2 90*2 1*2 2*2 92*312 .*64"));
}

TEST_F(PlayfieldTest, AddressesWrapAtSixteenBits) {
    // The LMS word straddles $FFFF and the screen line runs on past it.
    poke(DLISTL, {0xFD, 0xFF});
    poke(0xFFFD, {0x70, 0x42, 0xF8});
    poke(0x0000, {0xFF, 0x41, 0x00, 0x10});
    // The list's $F8 at $FFFF and $FF at $0000 form the address $FFF8, so this is the line's
    // second byte, at columns 8-15.
    m.mem[0xFFF9] = 0x80;
    frame_to(16);
    EXPECT_EQ(m.antic.scanaddr, 0xFFF8);
    EXPECT_EQ(m.antic.dladdr, 0x0001);
    // Bytes 7 and 8 are the $F8 at $FFFF and the $FF at $0000, both inverse characters.
    EXPECT_EQ(row_text(16), describe("B*8 1*8 B*40 1*16 B*248 .*64"));
    run_to_line(24);
    EXPECT_EQ(m.antic.dladdr, dlist) << "the JVB's word";
}

TEST_F(PlayfieldTest, GlyphRowsWrapAtSixteenBits) {
    // VSCROL 15 starts the line at glyph row 15: code $7F of the character set at $FE00 is at
    // $101F8, that is $01F8, and its row 15 at $0207.
    m.mem[CHBASE] = 0xFE;
    m.mem[VSCROL] = 15;
    m.mem[0x0207] = 0xF0;
    m.mem[0xFE00 + 15] = 0x0F; // code 0, row 15
    poke(screen_mem, {0x7F, 0x00});
    display_list(lms(0x22));
    frame_to(32);
    std::string expected = "1*4 B*4";
    // The other 39 characters are code 0, whose row 15 is $0F: background first, then colour.
    for (int i = 1; i < 40; ++i) expected += " B*4 1*4";
    EXPECT_EQ(row_text(32), describe(expected + " .*64"));
}

// Whatever a row counter that never meets another fetch has counted up to, the glyph row is an
// address within the 64 KB space: here 8 bytes before the character set, at $FFF8 for code 0.
TEST_F(PlayfieldTest, AnyGlyphRowWrapsWithinTheSpace) {
    m.mem[0xFFF8] = 0xF0;
    display_list(lms(0x02));
    frame_to(32);
    // The glyph address is charset + 0 * 8 + mode_y, here -8, which wraps to $FFF8.
    m.antic.mode_y = -(charset + 8);
    run_to_line(33);
    std::string expected = "1*4 B*4";
    for (int i = 1; i < 40; ++i) expected += " 1*4 B*4";
    EXPECT_EQ(row_text(33), describe(expected + " .*64"));
}

// A garbage machine must never reach outside memory or the bitmap.
TEST_F(PlayfieldTest, RandomMemoryRendersWithoutFault) {
    // A fixed seed gives the same memory on each run, so a failure can be repeated.
    std::mt19937 random(5200);
    for (int round = 0; round < 20; ++round) {
        // The registers lie in the same memory, so the widths, scroll values, list address and
        // character base are random too. Three frames follow, so that what one leaves in the
        // counters is carried into the next.
        for (int a = 0; a < 65536; ++a) m.mem[a] = static_cast<uint8_t>(random());
        for (int f = 0; f < 3; ++f) frame_to(259);
        EXPECT_GE(m.antic.vcount, -2);
    }
}

} // namespace
