/*
 * Pokes instruction bytes into machine memory, has disassemble draw them into host.buffer, and
 * compares the text read back from that bitmap and the address the call returns. The bitmap lasts
 * for a whole test and listing() reads whatever it holds, so a test with several calls relies on
 * disassemble clearing what the last one drew. An end address of 0 is a mode of its own, which
 * lists up to twenty instructions; another end is an exclusive bound on where an instruction may
 * begin.
 */
#include "monitor/monitor_fixture.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using wex_test::row_text;

namespace {

class DisassemblerTest : public MonitorTest {
  protected:
    // The listing's text, row by row, up to the first empty row.
    std::vector<std::string> listing() {
        std::vector<std::string> lines;
        // Text rows are 8 pixels high, so a 240-pixel bitmap gives at most 30. Rows left over from
        // an earlier, longer listing would be returned too and fail the comparison.
        for (int y = 0; y < host.buffer->h; y += 8) {
            std::string row = row_text(host.buffer, y);
            if (row.empty()) break;
            lines.push_back(row);
        }
        return lines;
    }
};

struct ListingCase {
    const char *what;
    uint16_t origin;
    std::vector<uint8_t> bytes;
    std::vector<std::string> lines;
};

TEST_F(DisassemblerTest, ListsInstructionsWithNamesAndForms) {
    // Branch targets count from the byte after the two-byte instruction and wrap at 16 bits: at
    // 0x10 the offset 0x80 is -128, so 0x12 - 0x80 gives 0xff92, and at 0xFFF0, 0xFFF2 + 0x7F
    // gives 0x71. The NOP or LDA that ends several cases checks the length of the instruction
    // before it, as a wrong length would shift its address or swallow it.
    const ListingCase cases[] = {
        {"absolute read named", 0x3000, {0xAD, 0x0A, 0xE8}, {"3000: LDA    SKREST/RANDOM"}},
        {"absolute write named", 0x3000, {0x8D, 0x1E, 0xC0}, {"3000: STA    HITCLR"}},
        {"zero page named", 0x3000, {0xA5, 0x11}, {"3000: LDA    sPOT0"}},
        {"absolute,X named", 0x3000, {0xBD, 0x0B, 0xD4}, {"3000: LDA    VCOUNT, X"}},
        {"absolute,Y named", 0x3000, {0x99, 0x00, 0xC0}, {"3000: STA    HPOSP0/M0PF, Y"}},
        {"zero page,X named", 0x3000, {0xB5, 0x10}, {"3000: LDA    sCOLBK, X"}},
        {"zero page,Y named", 0x3000, {0x96, 0x11}, {"3000: STX    sPOT0, Y"}},
        {"indirect named", 0x3000, {0x6C, 0x00, 0x02}, {"3000: JMP    (ImmIRQVec)"}},
        {"absolute below 0x100 named", 0x3000, {0xAD, 0x04, 0x00}, {"3000: LDA    ATTRACT_TIMER"}},
        {"absolute without a record", 0x3000, {0x8D, 0x0C, 0xE8}, {"3000: STA    $e80c"}},
        {"zero page without a record", 0x3000, {0x85, 0x80}, {"3000: STA    $80"}},
        {"reset vector named", 0x3000, {0x6C, 0xFC, 0xFF}, {"3000: JMP    (RESETVec)"}},
        {"immediate never named", 0x3000, {0xA9, 0x11}, {"3000: LDA    #$11"}},
        {"(zp),Y never named", 0x3000, {0xB1, 0x11}, {"3000: LDA    ($11),Y"}},
        {"(zp,X) never named", 0x3000, {0xA1, 0x11}, {"3000: LDA    ($11,X)"}},
        {"(zp) never named", 0x3000, {0x72, 0x11}, {"3000: ADC    ($11)"}},
        {"(abs,X) never named", 0x3000, {0x7C, 0x00, 0x02}, {"3000: JMP    ($200,X)"}},
        {"branch to itself", 0x4000, {0xF0, 0xFE}, {"4000: BEQ    $4000"}},
        {"branch back across 0", 0x0010, {0xD0, 0x80}, {"10:   BNE    $ff92"}},
        {"branch forward across 0xFFFF", 0xFFF0, {0x10, 0x7F}, {"fff0: BPL    $71"}},
        {"BRA", 0x5000, {0x80, 0x10}, {"5000: BRA    $5012"}},
        {"accumulator form", 0x3000, {0x0A, 0x4A}, {"3000: ASL A", "3001: LSR A"}},
        {"STZ zero page named", 0x3000, {0x64, 0x10}, {"3000: STZ    sCOLBK"}},
        {"STZ absolute named", 0x3000, {0x9C, 0x1E, 0xC0}, {"3000: STZ    HITCLR"}},
        {"65C02 one-byte",
         0x3000,
         {0xDA, 0x5A, 0xFA, 0x7A, 0x1A, 0x3A},
         {"3000: PHX", "3001: PHY", "3002: PLX", "3003: PLY", "3004: INA", "3005: DEA"}},
        {"BIT immediate", 0x3000, {0x89, 0x12}, {"3000: BIT    #$12"}},
        {"TSB and TRB",
         0x3000,
         {0x04, 0x10, 0x1C, 0x1E, 0xC0},
         {"3000: TSB    sCOLBK", "3002: TRB    HITCLR"}},
        {"SKB shows the skipped byte", 0x3000, {0x44, 0x11, 0xEA}, {"3000: SKB    #$11", "3002: NOP"}},
        {"SKW shows the skipped word",
         0x3000,
         {0x5C, 0x0A, 0xE8, 0xEA},
         {"3000: SKW    #$e80a", "3003: NOP"}},
        {"0xFF is INS abs,X", 0x3000, {0xFF, 0x12, 0x34, 0xEA}, {"3000: INS    $3412, X", "3003: NOP"}},
        {"undocumented",
         0x3000,
         {0x07, 0x10, 0x33, 0x11, 0x3B, 0x1E, 0xC0, 0xBB, 0x00, 0xD4},
         {"3000: ASO    sCOLBK", "3002: RLA    ($11),Y", "3004: RLA    HITCLR, Y", "3007: AXA    DMACTL, Y"}},
        {"LAX forms",
         0x3000,
         {0xA7, 0x11, 0xB7, 0x11, 0xAF, 0x0A, 0xE8},
         {"3000: LAX    sPOT0", "3002: LAX    sPOT0, Y", "3004: LAX    SKREST/RANDOM"}},
        {"one-byte NOPs keep step",
         0x3000,
         {0x02, 0x43, 0xEB, 0xA9, 0x01},
         {"3000: NOP", "3001: NOP", "3002: NOP", "3003: LDA    #$1"}},
    };
    for (const ListingCase &c : cases) {
        SCOPED_TRACE(c.what);
        poke(c.origin, c.bytes);
        const auto end = static_cast<uint16_t>(c.origin + c.bytes.size());
        EXPECT_EQ(disassemble(m, c.origin, end), end);
        EXPECT_EQ(listing(), c.lines);
    }
}

TEST_F(DisassemblerTest, StopsBeforeTheVectors) {
    for (int a = 0xFFF0; a < 0xFFFB; ++a) m.mem[a] = 0xEA;
    poke(0xFFFB, {0xAD, 0x00, 0xF8});
    // The LDA begins at 0xFFFB, the last address where one may, and is listed whole, so the result
    // is 0xFFFB + 3. Eleven NOPs and the LDA make 12 rows, fewer than the twenty an end of 0
    // allows: the address limit stopped the listing, not the count.
    EXPECT_EQ(disassemble(m, 0xFFF0, 0), 0xFFFE);
    std::vector<std::string> lines = listing();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.front(), "fff0: NOP");
    EXPECT_EQ(lines.back(), "fffb: LDA    $f800");

    // A cursor already past 0xFFFB lists nothing, whatever the end.
    EXPECT_EQ(disassemble(m, 0xFFFC, 0), 0xFFFC);
    EXPECT_TRUE(listing().empty());
}

TEST_F(DisassemblerTest, EndZeroListsTwentyInstructions) {
    for (int a = 0x1000; a < 0x1100; ++a) m.mem[a] = 0xEA;
    // Twenty one-byte NOPs take 0x14 bytes, the last one at 0x1013. The filled range is far
    // longer, so it is the count that ends the listing.
    EXPECT_EQ(disassemble(m, 0x1000, 0), 0x1014);
    std::vector<std::string> lines = listing();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.back(), "1013: NOP");
}

TEST_F(DisassemblerTest, EndAtStartListsNothing) {
    // With text already in the first row, the empty listing below proves that the panel is cleared
    // even when no instruction is drawn.
    textout_ex(host.buffer, font, "old panel", 0, 0, 15, 0);
    poke(0x3000, {0xEA, 0xEA});
    EXPECT_EQ(disassemble(m, 0x3000, 0x3000), 0x3000);
    EXPECT_TRUE(listing().empty());
    // An end below the start lists nothing either.
    EXPECT_EQ(disassemble(m, 0x3000, 0x2000), 0x3000);
}

TEST_F(DisassemblerTest, AnInstructionThatBeginsBeforeTheEndIsListedWhole) {
    poke(0x3000, {0xEA, 0xAD, 0x0A, 0xE8, 0xEA});
    // The end 0x3002 falls inside the LDA at 0x3001 to 0x3003. An instruction's first byte is what
    // is held against the end, so the call returns 0x3004, and the NOP there is not listed.
    EXPECT_EQ(disassemble(m, 0x3000, 0x3002), 0x3004);
    EXPECT_EQ(listing(), (std::vector<std::string>{"3000: NOP", "3001: LDA    SKREST/RANDOM"}));
}

TEST_F(DisassemblerTest, DrawsInItsColoursAndCopiesToTheLowerRightQuarter) {
    poke(0x3000, {0xA9, 0x11});
    disassemble(m, 0x3000, 0x3002);
    // Characters are 8 pixels wide: x 0 to 39 holds the five of the address and its colon, and x
    // 48 is column 6, where the 11 characters of the instruction begin.
    std::set<int> address_colours, text_colours;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 40; ++x) address_colours.insert(getpixel(host.buffer, x, y));
        for (int x = 48; x < 48 + 8 * 11; ++x) text_colours.insert(getpixel(host.buffer, x, y));
    }
    EXPECT_EQ(address_colours, (std::set<int>{0, 11}));
    EXPECT_EQ(text_colours, (std::set<int>{0, 12}));
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 3)
            ASSERT_EQ(getpixel(host.screen, 320 + x, 240 + y), getpixel(host.buffer, x, y));
    EXPECT_EQ(row_text(host.screen, 0), "");

    // Without a screen the listing is still drawn.
    BITMAP *screen_bitmap = host.screen;
    host.screen = nullptr;
    // Clearing first makes sure that the rows read below come from this call and not from the one
    // above.
    clear_to_color(host.buffer, 0);
    disassemble(m, 0x3000, 0x3002);
    // The bitmap goes back before TearDown, which destroys whatever host.screen points to.
    host.screen = screen_bitmap;
    EXPECT_EQ(listing(), std::vector<std::string>{"3000: LDA    #$11"});
}

TEST_F(DisassemblerTest, ListingReadsTheArrayNotTheBus) {
    // Bytes stored in chip pages and unmapped space: the bus would return the chips' values or log.
    const struct {
        uint16_t at;
        const char *line;
    } cases[] = {{0xE800, "e800: LDA    SKREST/RANDOM"},  // POKEY
                 {0xD400, "d400: LDA    SKREST/RANDOM"},  // ANTIC
                 {0xE000, "e000: LDA    SKREST/RANDOM"},  // expansion port, logs every bus read
                 {0xC100, "c100: LDA    SKREST/RANDOM"}}; // unmapped, logs every bus read
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        poke(c.at, {0xAD, 0x0A, 0xE8});
        // Drops earlier log lines, so that a line found afterwards can come from this disassembly
        // alone.
        log.clear();
        disassemble(m, c.at, static_cast<uint16_t>(c.at + 3));
        EXPECT_EQ(log_text(), "");
        EXPECT_EQ(listing(), std::vector<std::string>{c.line});
    }
}

} // namespace
