// The console model's line on probe cartridges: WSYNC's release at colour clock 208 and VCOUNT's change
// at 222 (antic-timing.md), register writes showing from the colour clock they land on, a player
// re-used on its line, the DLI's cycle, the JVB that falls on line 248, GRACTL's trigger latch.
//
// Where the documents are silent the figures follow docs/models.md: a GTIA write in cycle c shows from
// colour clock 2c + 2; refresh takes cycles 25, 29 ... 57 of a line without playfield DMA; ANTIC
// raises its NMIs in cycle 7 and the processor enters one at the end of the instruction that runs
// through cycle 8's start, in 7 cycles.
#include "console_fixture.h"

#include <set>

using namespace console_test;
using video_test::describe;

namespace {

class ConsoleBeam : public ConsoleProbe {};

// The line cycle of the processor's cycle j after a WSYNC release, on a line of refresh only.
int cycle_after_release(int j) {
    int c = wsync_release_cycle;
    for (int k = 0; k < j; ++k) {
        ++c;
        if (c == cycles_per_line) c = 0;
        while (c >= 25 && c <= 57 && (c - 25) % 4 == 0) ++c;
    }
    return c;
}

// The first colour clock showing a GTIA write made in cycle c.
constexpr int shown_from(int cycle) { return 2 * cycle + 2; }

// An LDA VCOUNT begun D cycles after the release reads in cycle 107 + D: before cycle 111 (colour
// clock 222) the old line's count, from it on the next one's.
TEST_F(ConsoleBeam, VcountChangesSevenCyclesAfterTheWsyncRelease) {
    const int delays[] = {0, 2, 3, 4, 5, 6};
    std::string blocks;
    for (int i = 0; i < 6; ++i)
        blocks += R"(
:       lda VCOUNT
        cmp #50
        beq :-
:       lda VCOUNT
        cmp #50
        bne :-
        sta WSYNC       ; line 100's release
        sta WSYNC       ; line 101's
        delay )" + std::to_string(delays[i]) +
                  R"(
        lda VCOUNT
        sta $90+)" +
                  std::to_string(i);
    start(blocks + "\n        inc $8F\n        jmp *\n");
    frames(8);
    ASSERT_EQ(m.mem[0x8F], 1) << "the probe ran";
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m.mem[0x90 + i], 107 + delays[i] < vcount_change_cycle ? 50 : 51) << "delay " << delays[i];
}

// Colour writes after WSYNC releases at chosen cycles: each row keeps the old colour up to the write's
// colour clock and shows the new one from there, the last write right after a release (cycle 107).
TEST_F(ConsoleBeam, AColourWriteShowsFromTheColourClockItLandsOn) {
    constexpr uint8_t a = 0x46, b = 0x1A;
    const int delays[3] = {58, 78, 94};
    start("        ldx #" + std::to_string(a) + "\n        ldy #" + std::to_string(b) + R"(
frame:  lda VCOUNT
        cmp #50
        bne frame
        sta WSYNC       ; released on line 100
        delay )" +
          std::to_string(delays[0]) +
          R"(
        sty COLBK       ; line 101
        sta WSYNC
        delay )" +
          std::to_string(delays[1]) +
          R"(
        stx COLBK       ; line 102
        sta WSYNC
        delay )" +
          std::to_string(delays[2]) +
          R"(
        sty COLBK       ; line 103
        sta WSYNC
        stx COLBK       ; line 103, cycle 107
:       lda VCOUNT
        cmp #50
        beq :-
        jmp frame
)");
    frames(2);
    // The store's write is its fourth cycle, after the delay.
    int at[3];
    for (int i = 0; i < 3; ++i) at[i] = column_of(shown_from(cycle_after_release(delays[i] + 3)));
    const int last = column_of(shown_from(107));
    auto run = [](uint8_t colour, int n) { return std::vector<uint8_t>(n, colour); };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> row;
        for (const auto &p : parts) row.insert(row.end(), p.begin(), p.end());
        return describe(row);
    };
    EXPECT_EQ(row_text(100), join({run(a, frame_width)}));
    EXPECT_EQ(row_text(101), join({run(a, at[0]), run(b, frame_width - at[0])}));
    EXPECT_EQ(row_text(102), join({run(b, at[1]), run(a, frame_width - at[1])}));
    EXPECT_EQ(row_text(103), join({run(a, at[2]), run(b, last - at[2]), run(a, frame_width - last)}));
    EXPECT_EQ(at[0], 148) << "cycle 60, the refresh cycles behind it";
}

// A player whose position is rewritten after the beam has passed it, to a place still ahead, is drawn
// again on the same line.
TEST_F(ConsoleBeam, APlayerMovedAheadOfTheBeamIsDrawnAgain) {
    start(R"(
        lda #)" +
          std::to_string(video_test::bk) +
          R"(
        sta COLBK
        lda #)" +
          std::to_string(video_test::pm0) +
          R"(
        sta COLPM0
        lda #$FF
        sta GRAFP0
        ldx #60
        ldy #150
        stx HPOSP0
frame:  lda VCOUNT
        cmp #50
        bne frame
        sta WSYNC       ; released on line 100
        delay 58
        sty HPOSP0      ; line 101, colour clock 122: past the image at 60-67
        sta WSYNC
        stx HPOSP0      ; back from colour clock 216, past the image at 150-157
:       lda VCOUNT
        cmp #50
        beq :-
        jmp frame
)");
    frames(2);
    EXPECT_EQ(row_text(100), describe("B*24 a*16 B*344"));
    EXPECT_EQ(row_text(101), describe("B*24 a*16 B*164 a*16 B*164"));
    EXPECT_EQ(row_text(102), describe("B*24 a*16 B*344"));
}

// A DLI on the last of eight blank lines, the processor running NOPs from a WSYNC release: the NMI is
// taken at cycle 8, its entry takes cycles 8-14, and the handler's 20 NOPs and STY run from cycle 15
// around the refresh cycles, the STY writing in cycle 67.
TEST_F(ConsoleBeam, TheDisplayListInterruptComesInCycleSeven) {
    const std::vector<uint8_t> bios = wex_test::assemble(R"(
        .org $F800
reset:  jmp ($BFFE)
nmi:    .repeat 20
        nop
        .endrep
        sty $C01A       ; COLBK
        rti
irq:    rti
        .res $FFFA - *, $FF
        .word nmi, reset, irq
)",
                                                         0xF800, 0x800);
    constexpr uint8_t a = 0x46, b = 0x1A;
    start("        ldx #" + std::to_string(a) + "\n        ldy #" + std::to_string(b) + R"(
        lda #<dl
        sta DLISTL
        lda #>dl
        sta DLISTH
        lda #$22
        sta DMACTL
        lda #$80
        sta NMIEN
frame:  lda VCOUNT
        cmp #19
        bne frame
        stx COLBK
        sta WSYNC       ; released on line 38
        .repeat 60
        nop
        .endrep
        jmp frame
dl:     .byte $70, $70, $70, $F0, $41, <dl, >dl
)",
          bios);
    frames(3);
    int handler_cycles = 0, c = 15;
    for (; handler_cycles < 20 * 2 + 4; ++c)
        if (!(c >= 25 && c <= 57 && (c - 25) % 4 == 0)) ++handler_cycles;
    const int write = c - 1;
    EXPECT_EQ(write, 67);
    const int at = column_of(shown_from(write));
    EXPECT_EQ(row_text(38), describe(std::vector<uint8_t>(frame_width, a)));
    std::vector<uint8_t> row(frame_width, b);
    std::fill(row.begin(), row.begin() + at, a);
    EXPECT_EQ(row_text(39), describe(row));
    EXPECT_EQ(row_text(40), describe(std::vector<uint8_t>(frame_width, b)));
}

// A display list of 240 lines ends with a JVB that falls on line 248, where the vertical blank has
// begun: ANTIC makes no fetch there, and every frame is drawn from the list the BIOS's vertical blank
// sets again, in both models.
TEST_F(ConsoleBeam, AJvbOnLine248BlanksNoFrame) {
    for (Model model : {Model::standard, Model::console}) {
        SCOPED_TRACE(model_names[static_cast<int>(model)]);
        start_in(model, R"(
        lda #<dl
        sta sDLISTL
        lda #>dl
        sta sDLISTH
        lda #$22
        sta sDMACTL
        lda #$0F
        sta sCOLOR1
        lda #$94
        sta sCOLOR2
        lda #$00
        sta sCOLBK
        jmp *
dl:     .byte $70, $70, $70, $4F, <screen, >screen
        .res 215, $0F
        .byte $41, <dl, >dl
screen: .res 40 * 216, $FF
)");
        frames(2);
        for (int f = 0; f < 6; ++f) {
            run_frame(m);
            for (int row : {32, 100, 247})
                EXPECT_NE(pixel(row, 100), 0x00) << "frame " << f << ", row " << row << " is background";
        }
    }
}

// With GRACTL bit 2 a pressed trigger reads pressed until the bit is cleared; without it the trigger
// reads as it is.
TEST_F(ConsoleBeam, GractlLatchesTheTriggers) {
    start(R"(
loop:   lda TRIG0
        sta $90
        lda $80
        sta GRACTL
        jmp loop
)");
    const struct {
        const char *step;
        uint8_t gractl;
        bool pressed;
        uint8_t reads;
    } steps[] = {
        {"free", 0x00, false, 1},
        {"pressed", 0x00, true, 0},
        {"released", 0x00, false, 1},
        {"latch on", 0x04, false, 1},
        {"pressed, latched", 0x04, true, 0},
        {"released, still latched", 0x04, false, 0},
        {"latch off", 0x00, false, 1},
        {"latch on again", 0x04, false, 1},
    };
    for (const auto &s : steps) {
        m.mem[0x80] = s.gractl;
        m.input.controller[0].trigger = s.pressed;
        frames(2);
        EXPECT_EQ(m.mem[0x90], s.reads) << s.step;
    }
}

// A CHBASE write in the middle of a line of 40-column text reaches the glyph bytes ANTIC fetches after
// it: byte i's in cycle 17 + 2i. The row shows the old set up to there and the new one from there on.
TEST_F(ConsoleBeam, ACharacterSetWrittenMidLineReachesTheGlyphsFetchedAfterIt) {
    constexpr int delay = 40;
    start(R"(
        lda #<dl
        sta DLISTL
        lda #>dl
        sta DLISTH
        lda #$0E
        sta COLPF1
        lda #$94
        sta COLPF2
        lda #$00
        sta COLBK
        lda #$22
        sta DMACTL
        ldy #>set_b
frame:  lda VCOUNT      ; the vertical blank
        cmp #125
        bne frame
        lda #>set_a
        sta CHBASE
:       lda VCOUNT
        cmp #16
        bne :-
        sta WSYNC       ; released on line 32, the row's first
        sta WSYNC       ; on line 33
        delay )" +
          std::to_string(delay) +
          R"(
        sty CHBASE      ; on line 34
        jmp frame
dl:     .byte $70, $70, $70, $42, <screen, >screen, $41, <dl, >dl
screen: .res 40, $00
        .res $5000 - *, $00
set_a:  .res 8, $FF     ; character 0 lit
        .res $5400 - *, $00
set_b:  .res 8, $00
)");
    frames(2);
    // Line 34 is a row's other line: ANTIC takes the glyph cycles and refresh the first free cycle at
    // or after 25, 29 ... 57; the store writes in the processor's cycle delay + 3 from line 33's release.
    std::set<int> dma;
    for (int i = 0; i < 40; ++i) dma.insert(17 + 2 * i);
    for (int k = 0, c = 25; k < 9; ++k, c += 4) {
        while (dma.count(c)) ++c;
        dma.insert(c);
    }
    int cycle = wsync_release_cycle, left = delay + 3;
    while (left) {
        if (++cycle == cycles_per_line) cycle = 0;
        if (cycle >= wsync_release_cycle || !dma.count(cycle)) --left;
    }
    int first_new = 0;
    while (17 + 2 * first_new <= cycle) ++first_new;
    ASSERT_GT(first_new, 0);
    ASSERT_LT(first_new, 40);
    const uint8_t lit = 0x9E, unlit = 0x94;
    std::vector<uint8_t> row(frame_width, 0x00);
    std::fill(row.begin(), row.begin() + 320, unlit);
    std::fill(row.begin(), row.begin() + 8 * first_new, lit);
    EXPECT_EQ(row_text(34), describe(row)) << "the write in cycle " << cycle;
    EXPECT_EQ(pixel(33, 316), lit);
    EXPECT_EQ(pixel(35, 0), unlit);
}

} // namespace
