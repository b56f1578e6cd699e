// The console model's picture as GTIA makes it, on probe cartridges: the hi-res modes' colours and
// CHACTL, PRIOR's priorities, multicolour players and the fifth player, collisions from the objects
// present, VDELAY. The expected figures are the hardware manual's and gtia.md's.
#include "console_fixture.h"

#include <array>

using namespace console_test;
using video_test::describe;

namespace {

class ConsolePicture : public ConsoleProbe {};

std::string hex(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "$%02X", v & 0xFF);
    return text;
}

// Mode 2 inside the playfield is COLPF2, a lit pixel COLPF2's hue with COLPF1's luminance, and COLBK
// is outside. With CHACTL a character whose name has bit 7 set is blanked (bit 0), shown inverse (bit
// 1), or both; bit 2 turns every character upside down.
TEST_F(ConsolePicture, Mode2ColoursAndCharacterControl) {
    constexpr uint8_t colpf1 = 0x26, colpf2 = 0x38, colbk = 0x02, lit = 0x36;
    struct Case {
        uint8_t chactl;
        std::array<uint8_t, 4> top, bottom; // glyph rows shown for names $01 $81 $00 $80
    };
    const Case cases[] = {
        {0x00, {0xF0, 0xF0, 0x00, 0x00}, {0x0F, 0x0F, 0x00, 0x00}},
        {0x01, {0xF0, 0x00, 0x00, 0x00}, {0x0F, 0x00, 0x00, 0x00}},
        {0x02, {0xF0, 0x0F, 0x00, 0xFF}, {0x0F, 0xF0, 0x00, 0xFF}},
        {0x03, {0xF0, 0xFF, 0x00, 0xFF}, {0x0F, 0xFF, 0x00, 0xFF}},
        {0x04, {0x0F, 0x0F, 0x00, 0x00}, {0xF0, 0xF0, 0x00, 0x00}},
        {0x06, {0x0F, 0xF0, 0x00, 0xFF}, {0xF0, 0x0F, 0x00, 0xFF}},
    };
    auto shown = [&](const std::array<uint8_t, 4> &glyphs) {
        std::vector<uint8_t> row;
        for (uint8_t g : glyphs)
            for (int bit = 7; bit >= 0; --bit) row.push_back(g >> bit & 1 ? lit : colpf2);
        row.insert(row.end(), 36 * 8, colpf2);
        row.insert(row.end(), frame_width - 320, colbk);
        return describe(row);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "CHACTL " << int(c.chactl));
        start(R"(
        lda #<dl
        sta DLISTL
        lda #>dl
        sta DLISTH
        lda #>charset
        sta CHBASE
        lda #)" +
              std::to_string(c.chactl) +
              R"(
        sta CHACTL
        lda #)" +
              std::to_string(colpf1) +
              R"(
        sta COLPF1
        lda #)" +
              std::to_string(colpf2) +
              R"(
        sta COLPF2
        lda #)" +
              std::to_string(colbk) +
              R"(
        sta COLBK
        lda #$22
        sta DMACTL
loop:   jmp loop
dl:     .byte $70, $70, $70, $42, <screen, >screen, $41, <dl, >dl
screen: .byte $01, $81, $00, $80
        .res 36, $00
        .res $5000 - *, $00
charset:
        .res 8, $00
        .byte $F0, 0, 0, 0, 0, 0, 0, $0F
)");
        frames(3);
        EXPECT_EQ(row_text(31), describe("02*384")) << "a blank line is COLBK";
        EXPECT_EQ(row_text(32), shown(c.top)) << "the row's first line";
        EXPECT_EQ(row_text(39), shown(c.bottom)) << "its last";
    }
}

// A probe with the fixture's colours that shows the display list at dl with the characters at charset,
// after `setup`; PRIOR and COLBK come from $80 and $81, as the test sets them.
std::string fixture_colours() {
    using namespace video_test;
    std::string s;
    const std::pair<const char *, uint8_t> colours[] = {{"COLPF0", pf0}, {"COLPF1", pf1}, {"COLPF2", pf2},
                                                        {"COLPF3", pf3}, {"COLBK", bk},   {"COLPM0", pm0}};
    for (const auto &[name, value] : colours)
        s += "        lda #" + std::to_string(value) + "\n        sta " + name + "\n";
    return s;
}

std::string showing(const std::string &lists_and_data, const std::string &setup = "") {
    return fixture_colours() + setup + R"(
        lda #<dl
        sta DLISTL
        lda #>dl
        sta DLISTH
        lda #>charset
        sta CHBASE
        lda #$22
        sta DMACTL
loop:   lda $80
        sta PRIOR
        lda $81
        sta COLBK
        jmp loop
)" + lists_and_data;
}

// A hi-res row: each byte's bits lit or unlit, the rest of the playfield unlit, COLBK outside.
std::string hires_row(std::initializer_list<uint8_t> bytes) {
    constexpr uint8_t lit = (video_test::pf2 & 0xF0) | (video_test::pf1 & 0x0F);
    std::vector<uint8_t> row;
    for (uint8_t b : bytes)
        for (int bit = 7; bit >= 0; --bit) row.push_back(b >> bit & 1 ? lit : video_test::pf2);
    row.resize(320, video_test::pf2);
    row.resize(frame_width, video_test::bk);
    return describe(row);
}

// Mode 3's ten-line characters ($60-$7F drop their rows 0-1 below rows 2-7), mode 4's name bit 7
// (field value 3 in PF3), mode 9's set bits in PF0.
TEST_F(ConsolePicture, ModesThreeFourAndNine) {
    start(showing(R"(
dl:     .byte $70, $70, $70, $43, <text3, >text3, $44, <text4, >text4, $49, <map9, >map9, $41, <dl, >dl
text3:  .byte $01, $61
        .res 38, $00
text4:  .byte $02, $82
        .res 38, $00
map9:   .byte $80
        .res 9, $00
        .res $5000 - *, $00
charset:
        .res 8, $00
        .byte $80, $40, $20, $10, $08, $04, $02, $01
        .byte $1B
        .res $5000 + $61 * 8 - *, $00
        .byte $80, $40, $20, $10, $08, $04, $02, $01
)"));
    m.mem[0x81] = video_test::bk;
    frames(2);
    const struct {
        int row;
        std::string shown;
    } rows[] = {
        {32, hires_row({0x80, 0x00})}, {33, hires_row({0x40, 0x00})},
        {34, hires_row({0x20, 0x20})}, {40, hires_row({0x00, 0x80})},
        {41, hires_row({0x00, 0x40})}, {42, describe("B*2 0*2 1*2 2*2 B*2 0*2 1*2 3*2 B*304 B*64")},
        {50, describe("0*4 B*380")},
    };
    for (const auto &r : rows) EXPECT_EQ(row_text(r.row), r.shown) << "row " << r.row;
}

// PRIOR bits 7-6 on mode F: each nibble one pixel of two colour clocks. $40: sixteen luminances of
// COLBK's hue; $C0: sixteen hues at COLBK's luminance; $80: COLPM0-3, COLPF0-3 and COLBK for 0-8.
TEST_F(ConsolePicture, GtiaModes) {
    start(showing(R"(
dl:     .byte $70, $70, $70, $4F, <map, >map, $41, <dl, >dl
map:    .byte $01, $23, $45, $67, $89, $AB, $CD, $EF
        .res 32, $00
charset:
)"));
    const uint8_t *g = m.mem.memory5200 + 0xC000;
    const struct {
        uint8_t prior, colbk;
        int values; // how many of the sixteen the documents name
    } cases[] = {{0x40, 0x90, 16}, {0xC0, 0x06, 16}, {0x80, video_test::bk, 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "PRIOR " << hex(c.prior));
        m.mem[0x80] = c.prior;
        m.mem[0x81] = c.colbk;
        frames(2);
        for (int v = 0; v < c.values; ++v) {
            const uint8_t expected = c.prior == 0x40   ? static_cast<uint8_t>((c.colbk & 0xF0) | v)
                                     : c.prior == 0xC0 ? static_cast<uint8_t>(v << 4 | (c.colbk & 0x0F))
                                                       : g[v < 4   ? 0x12 + v
                                                           : v < 8 ? 0x16 + v - 4
                                                                   : 0x1A];
            for (int column = 4 * v; column < 4 * v + 4; ++column)
                EXPECT_EQ(hex(pixel(32, column)), hex(expected)) << "value " << v << ", column " << column;
        }
    }
}

// A lit hi-res pixel keeps COLPF1's luminance: under a player in front of the playfield it takes the
// player's hue, behind it PF2's.
TEST_F(ConsolePicture, HiresPixelsUnderAPlayer) {
    start(showing(R"(
dl:     .byte $70, $70, $70, $4F, <map, >map, $41, <dl, >dl
map:    .res 40, $F0
charset:
)",
                  R"(
        lda #48
        sta HPOSP0
        lda #$FF
        sta GRAFP0
)"));
    using namespace video_test;
    const uint8_t lum = pf1 & 0x0F;
    const struct {
        uint8_t prior, lit, unlit;
    } cases[] = {{0x01, uint8_t((pm0 & 0xF0) | lum), pm0}, {0x04, uint8_t((pf2 & 0xF0) | lum), pf2}};
    m.mem[0x81] = bk;
    for (const auto &c : cases) {
        m.mem[0x80] = c.prior;
        frames(2);
        for (int column = 0; column < 16; ++column)
            EXPECT_EQ(hex(pixel(32, column)), hex(column % 8 < 4 ? c.lit : c.unlit))
                << "PRIOR " << hex(c.prior) << ", column " << column;
        EXPECT_EQ(hex(pixel(32, 16)), hex((pf2 & 0xF0) | lum)) << "past the player";
    }
}

// A horizontally scrolled line is fetched at the next wider width and shifted by HSCROL colour clocks,
// inside the playfield's width: the border stays COLBK.
TEST_F(ConsolePicture, AScrolledLineStaysInsideItsWidth) {
    start(showing(R"(
dl:     .byte $70, $70, $70, $52, <text, >text, $41, <dl, >dl
text:   .res 4, $00
        .byte $01
        .res 43, $00
        .res $5000 - *, $00
charset:
        .res 8, $00
        .res 8, $FF
)",
                  "        lda #4\n        sta HSCROL\n"));
    m.mem[0x81] = video_test::bk;
    frames(2);
    // The wide fetch's byte i starts at colour clock 32 + 4 + 4i: byte 4 covers columns 8-15.
    EXPECT_EQ(row_text(32), hires_row({0x00, 0xFF}));
}

// Colours whose ORs tell every mix apart; black is none of them.
constexpr uint8_t colpm[4] = {0x40, 0x80, 0x20, 0x10}, colpf[4] = {0x02, 0x04, 0x08, 0x0C}, colbk = 0x0E;

std::string colour_setup() {
    std::string s;
    for (int n = 0; n < 4; ++n)
        s += "        lda #" + std::to_string(colpm[n]) + "\n        sta COLPM0+" + std::to_string(n) +
             "\n        lda #" + std::to_string(colpf[n]) + "\n        sta COLPF0+" + std::to_string(n) +
             "\n";
    return s + "        lda #" + std::to_string(colbk) + "\n        sta COLBK\n";
}

// Each player over the background and over a block of each playfield colour (20-column text, whose
// names' bits 7-6 choose PF0-PF3), by the four orders of the hardware manual, with no bit set (the OR
// of a player and PF0/PF1 or PF2/PF3 as the machine shows it) and with two bits in conflict (black).
// Letters per player, over background, PF0, PF1, PF2, PF3: p the player's colour, f the playfield's,
// o their OR, k black.
TEST_F(ConsolePicture, PrioritiesOfEachPlayerOverEachPlayfieldColour) {
    constexpr uint8_t names[5] = {0x00, 0x01, 0x41, 0x81, 0xC1}; // background, PF0-PF3
    constexpr int hpos[4] = {64, 96, 128, 160};                  // over characters 2, 6, 10 and 14
    std::string screen;
    for (int row = 0; row < 5; ++row) {
        uint8_t bytes[20] = {};
        for (int n = 0; n < 4; ++n) bytes[hpos[n] / 8 - 6] = names[(n + row) % 5];
        screen += "        .byte ";
        for (int i = 0; i < 20; ++i) screen += std::to_string(bytes[i]) + (i < 19 ? ", " : "\n");
    }
    std::string players;
    for (int n = 0; n < 4; ++n)
        players += "        lda #" + std::to_string(hpos[n]) + "\n        sta HPOSP0+" + std::to_string(n) +
                   "\n        lda #$FF\n        sta GRAFP0+" + std::to_string(n) + "\n";
    start(colour_setup() + players + R"(
        lda #<dl
        sta DLISTL
        lda #>dl
        sta DLISTH
        lda #>charset
        sta CHBASE
        lda #$22
        sta DMACTL
loop:   lda $80         ; PRIOR, as the test sets it
        sta PRIOR
        jmp loop
dl:     .byte $70, $70, $70, $46, <screen, >screen, $06, $06, $06, $06, $41, <dl, >dl
screen:
)" + screen +
          R"(
        .res $5000 - *, $00
charset:
        .res 8, $00
        .res 8, $FF
)");
    const struct {
        uint8_t prior;
        const char *shown;
    } cases[] = {
        {0x01, "ppppp ppppp ppppp ppppp"}, {0x02, "ppppp ppppp pffff pffff"},
        {0x04, "pffff pffff pffff pffff"}, {0x08, "pffpp pffpp pffpp pffpp"},
        {0x00, "poopp poopp pffoo pffoo"}, {0x0A, "pkkpp pkkpp pffkk pffkk"},
    };
    for (const auto &c : cases) {
        m.mem[0x80] = c.prior;
        frames(2);
        for (int n = 0; n < 4; ++n)
            for (int type = 0; type < 5; ++type) {
                const int row = (type - n + 5) % 5;
                const uint8_t player = colpm[n], playfield = type ? colpf[type - 1] : colbk;
                const char want = c.shown[6 * n + type];
                const uint8_t expected = want == 'p'   ? player
                                         : want == 'f' ? playfield
                                         : want == 'o' ? static_cast<uint8_t>(player | playfield)
                                                       : 0x00;
                EXPECT_EQ(hex(pixel(32 + 8 * row + 3, column_of(hpos[n]) + 4)), hex(expected))
                    << "PRIOR " << hex(c.prior) << ", player " << n << " over "
                    << (type ? "PF" + std::to_string(type - 1) : "BK");
            }
    }
}

// PRIOR bit 5 ORs the colours where players 0 and 1, or 2 and 3, overlap; otherwise the lower number
// shows. A missile has its player's colour and place, or with bit 4 COLPF3's, as PF3.
TEST_F(ConsolePicture, MulticolourPlayersAndTheFifthPlayer) {
    start(colour_setup() + R"(
        lda #64
        sta HPOSP0
        lda #68
        sta HPOSP1
        lda #96
        sta HPOSP2
        lda #100
        sta HPOSP3
        lda #66
        sta HPOSM0
        lda #140
        sta HPOSM0+1
        lda #$FF
        sta GRAFP0
        sta GRAFP0+1
        sta GRAFP0+2
        sta GRAFP0+3
        lda #$0F        ; missiles 0 and 1
        sta GRAFM
loop:   lda $80
        sta PRIOR
        jmp loop
)");
    constexpr int clocks[] = {64, 66, 69, 73, 97, 101, 105, 140};
    const uint8_t p0 = colpm[0], p1 = colpm[1], p2 = colpm[2], p3 = colpm[3], pf3 = colpf[3];
    const struct {
        uint8_t prior;
        uint8_t shown[8];
    } cases[] = {
        {0x01, {p0, p0, p0, p1, p2, p2, p3, p1}},
        {0x21, {p0, p0, uint8_t(p0 | p1), p1, p2, uint8_t(p2 | p3), p3, p1}},
        {0x11, {p0, p0, p0, p1, p2, p2, p3, pf3}},
        {0x14, {p0, pf3, p0, p1, p2, p2, p3, pf3}},
    };
    for (const auto &c : cases) {
        m.mem[0x80] = c.prior;
        frames(2);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(hex(pixel(100, column_of(clocks[i]))), hex(c.shown[i]))
                << "PRIOR " << hex(c.prior) << " at colour clock " << clocks[i];
    }
}

// SIZEP: 1 doubles, 3 quadruples, 2 is normal; SIZEM likewise for each missile's two bits.
TEST_F(ConsolePicture, SizesWidenEachBit) {
    start(R"(
        lda #)" +
          std::to_string(video_test::pm0) +
          R"(
        sta COLPM0
        lda #)" +
          std::to_string(video_test::pm3) +
          R"(
        sta COLPM3
        lda #)" +
          std::to_string(video_test::bk) +
          R"(
        sta COLBK
        lda #60
        sta HPOSP0
        lda #$81
        sta GRAFP0
        lda #$C0        ; missile 3, both bits
        sta GRAFM
        lda #200
        sta HPOSM0+3
loop:   lda $80
        sta SIZEP0
        lda $81
        sta SIZEM
        jmp loop
)");
    const struct {
        uint8_t sizep, sizem;
        const char *row;
    } cases[] = {
        {0, 0x00, "B*24 a*2 B*12 a*2 B*264 d*4 B*76"},
        {1, 0x40, "B*24 a*4 B*24 a*4 B*248 d*8 B*72"},
        {2, 0x80, "B*24 a*2 B*12 a*2 B*264 d*4 B*76"},
        {3, 0xC0, "B*24 a*8 B*48 a*8 B*216 d*16 B*64"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "SIZEP0 " << int(c.sizep) << ", SIZEM " << hex(c.sizem));
        m.mem[0x80] = c.sizep;
        m.mem[0x81] = c.sizem;
        frames(2);
        EXPECT_EQ(row_text(100), describe(c.row));
    }
}

// Collisions come from which objects are present, read after the frame: a player over PF1 whose colour
// is COLBK's still hits it; a missile away from its player reports no player; two players that overlap
// both record it; a player over a missile is recorded in the missile's register only; bits 4-7 read 0.
TEST_F(ConsolePicture, CollisionsFromTheObjectsPresent) {
    start(R"(
        lda #$02
        sta COLBK
        sta COLPF1      ; PF1 the background's colour
        lda #<dl
        sta DLISTL
        lda #>dl
        sta DLISTH
        lda #>charset
        sta CHBASE
        lda #64
        sta HPOSP0      ; over the PF1 block
        lda #96
        sta HPOSP1
        lda #100
        sta HPOSP0+3    ; over player 1
        lda #160
        sta HPOSP0+2    ; over the background
        lda #140
        sta HPOSM0      ; far from player 0
        lda #66
        sta HPOSM0+1    ; over player 0 and the PF1 block
        lda #$FF
        sta GRAFP0
        sta GRAFP0+1
        sta GRAFP0+2
        sta GRAFP0+3
        lda #$0F
        sta GRAFM
        lda #$22
        sta DMACTL
frame:  lda VCOUNT      ; the vertical blank: the frame is drawn
        cmp #125
        bne frame
        ldx #15
read:   lda M0PF,x
        sta $90,x
        dex
        bpl read
        sta HITCLR
        inc $8F
leave:  lda VCOUNT
        cmp #125
        beq leave
        jmp frame
dl:     .byte $70, $70, $70, $46, <screen, >screen, $41, <dl, >dl
screen: .byte 0, 0, $41
        .res 17, 0
        .res $5000 - *, $00
charset:
        .res 8, $00
        .res 8, $FF
)");
    frames(4);
    ASSERT_GE(m.mem[0x8F], 2) << "the probe read the registers";
    // M0PF-M3PF, P0PF-P3PF, M0PL-M3PL, P0PL-P3PL.
    const uint8_t expected[16] = {0, 2, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 2};
    for (int r = 0; r < 16; ++r) EXPECT_EQ(m.mem[0x90 + r], expected[r]) << "collision register " << hex(r);
}

// GTIA records a collision as the beam draws it: read early in the line it is not there yet, read after
// the beam has passed the overlap it is.
TEST_F(ConsolePicture, ACollisionShowsOnceTheBeamHasDrawnIt) {
    start(R"(
        lda #64
        sta HPOSP0
        sta HPOSP1
        lda #$FF
        sta GRAFP0+1    ; player 0 meets it on line 101 only
frame:  lda VCOUNT
        cmp #125
        bne frame
        sta HITCLR
sync:   lda VCOUNT
        cmp #50
        bne sync
        sta WSYNC       ; released on line 100 at colour clock 208
        lda #$FF
        sta GRAFP0      ; shows from colour clock 220
        lda P0PL
        sta $A0         ; line 100, which has no overlap
        lda P0PL
        sta $A1         ; line 101 before colour clock 64
        delay 40
        lda P0PL
        sta $A2         ; line 101 past the overlap
        sta WSYNC
        lda #0
        sta GRAFP0
        jmp frame
)");
    frames(3);
    EXPECT_EQ(m.mem[0xA0], 0);
    EXPECT_EQ(m.mem[0xA1], 0) << "read before the beam reached the players";
    EXPECT_EQ(m.mem[0xA2], 2) << "read after it had drawn them";
}

// VDELAY holds an object's DMA byte on even lines: two-line data for lines 60 and 61 shows on 61 and
// 62. Bit 4 is player 0, bit 0 missile 0.
TEST_F(ConsolePicture, VdelayMovesTwoLineObjectsDownALine) {
    start(R"(
        lda #$56
        sta COLPM0
        lda #0
        sta COLBK
        lda #$50
        sta PMBASE
        lda #$03
        sta GRACTL
        lda #100
        sta HPOSP0
        lda #120
        sta HPOSM0
        lda #<dl
        sta DLISTL
        lda #>dl
        sta DLISTH
        lda #$2E        ; two-line players and missiles
        sta DMACTL
loop:   lda $80
        sta VDELAY
        jmp loop
dl:     .byte $70, $70, $70, $41, <dl, >dl
        .res $5180 + 30 - *, $00
        .byte $03       ; missile 0, lines 60 and 61
        .res $5200 + 30 - *, $00
        .byte $FF       ; player 0
        .res $5400 - *, $00
)");
    const uint8_t background = 0x00;
    const struct {
        uint8_t vdelay;
        int player_rows[2], missile_rows[2];
    } cases[] = {{0x00, {60, 61}, {60, 61}}, {0x10, {61, 62}, {60, 61}}, {0x11, {61, 62}, {61, 62}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "VDELAY " << hex(c.vdelay));
        m.mem[0x80] = c.vdelay;
        frames(2);
        for (int row = 58; row <= 64; ++row) {
            const bool player = row == c.player_rows[0] || row == c.player_rows[1];
            const bool missile = row == c.missile_rows[0] || row == c.missile_rows[1];
            EXPECT_EQ(pixel(row, column_of(100)) != background, player) << "player on row " << row;
            EXPECT_EQ(pixel(row, column_of(120)) != background, missile) << "missile on row " << row;
        }
    }
}

} // namespace
