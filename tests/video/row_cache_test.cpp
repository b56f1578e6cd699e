// A row of the frame is left as it was drawn while nothing it is drawn from has changed. Whatever a
// program changes, between frames or in the middle of one, the picture is the one drawn afresh.
#include "support/support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

// 32 KB, drawing text rows in RAM and cartridge character sets, mode 4 and mode 6 lines and a bitmap
// under a player that moves down a line a frame. It changes each input now and then, so that most
// rows stay as they were for a few frames: a screen byte of the first row every frame, a glyph of
// the third row's in RAM every fourth frame. Display-list interrupts change the rest in the middle
// of the frame. After the second row: COLPF1 every eighth frame, and a glyph of the third row set to
// the frame's number, which the interrupt after the fourth, horizontally scrolled, row puts back, so
// that the set is the same at every frame's start; that one also sets HSCROL and switches to the
// cartridge's set for the rows below. After the mode 6 line, every fourth frame, an INC that
// bypasses the bus changes a glyph of the cartridge's set shown above and below it.
std::vector<uint8_t> changing_cartridge() {
    return wex_test::assemble(R"(
RTC_LO  = $02
sCOLOR1 = $0D
DLIVec  = $0206
CHBASE  = $D409
HSCROL  = $D404
WSYNC   = $D40A
VCOUNT  = $D40B
NMIEN   = $D40E
COLPF1  = $C017
HPOSP0  = $C000
SCREEN  = $1000
CHARSET = $3000         ; a copy of the BIOS's set
PMAREA  = $1800
frame   = $80
saved   = $81
GLYPH   = CHARSET + $5A * 8
        .org $4000
start:  ldx #0
copy:   lda $F800,x
        sta CHARSET,x
        lda $F900,x
        sta CHARSET + $100,x
        lda $FA00,x
        sta CHARSET + $200,x
        lda $FB00,x
        sta CHARSET + $300,x
        txa
        sta SCREEN,x
        sta SCREEN + $100,x
        lda #0
        sta PMAREA + $400,x
        inx
        bne copy
        lda GLYPH
        sta saved
        lda #<dlist
        sta $05
        lda #>dlist
        sta $06
        lda #$3E            ; playfield, players and missiles, single-line
        sta $07
        lda #$46
        sta $08             ; COLPM0
        lda #$0E
        sta sCOLOR1
        lda #$94
        sta $10             ; COLBK
        lda #>PMAREA
        sta $D407
        lda #$02
        sta $C01D           ; player DMA
        lda #120
        sta HPOSP0
        lda #<dli
        sta DLIVec
        lda #>dli
        sta DLIVec + 1
        lda #$C0
        sta NMIEN
        lda #0
        sta frame
main:   lda RTC_LO
wait:   cmp RTC_LO
        beq wait
        lda #>CHARSET
        sta CHBASE
        inc frame
        ldx frame
        stx SCREEN + 5
        txa
        and #$03
        bne glyph_done
        lda CHARSET + $70 * 8 + 2
        eor #$5A
        sta CHARSET + $70 * 8 + 2
glyph_done:
        txa
        and #$07
        bne colour_done
        lda sCOLOR1
        eor #$04
        sta sCOLOR1
colour_done:
        lda #0
        ldy frame
        dey
        sta PMAREA + $400,y
        lda #$FF
        sta PMAREA + $401,y
        jmp main

dli:    pha
        lda VCOUNT
        cmp #28
        bcs lower
        lda frame
        sta WSYNC
        sta GLYPH
        and #$F8
        sta COLPF1
        pla
        rti
lower:  cmp #36
        bcs third
        lda saved
        sta WSYNC
        sta GLYPH
        lda frame
        lsr a
        lsr a
        lsr a
        sta HSCROL
        lda #>cartset
        sta CHBASE
        pla
        rti
third:  lda frame
        and #$03
        cmp #$02
        bne third_done
        inc cartset + 8 * 7 + 1 ; glyph 7, row 1, of the rows above and below
third_done:
        pla
        rti

dlist:  .byte $70, $70, $70
        .byte $42, <SCREEN, >SCREEN
        .byte $82, $02, $92
        .byte $44, <SCREEN, >(SCREEN + $100)
        .byte $C6, <SCREEN, >SCREEN
        .byte $4E, <bitmap, >bitmap
        .byte $0E, $0E, $0E
        .byte $42, <SCREEN, >(SCREEN + $100)
        .byte $02
        .byte $41, <dlist, >dlist
        .res $5000 - *, $00
cartset: .repeat 1024, i
        .byte (i * 37) & $FF
        .endrepeat
bitmap: .repeat 240, i
        .byte (i * 13) & $FF
        .endrepeat
        .res $BFE8 - *, $00
        .res 20, $00
        .byte $B6, $FF
        .word start
)",
                              0x4000, 0x8000);
}

// Two machines on the same program: one as it runs, the other made to forget what its rows were
// drawn from before every frame, so that it draws every row afresh.
TEST(RowCache, ThePictureIsTheOneDrawnAfresh) {
    const std::vector<uint8_t> cart = changing_cartridge();
    auto cached = std::make_unique<Machine>(), fresh = std::make_unique<Machine>();
    wex_test::start_machine(*cached, cart);
    wex_test::start_machine(*fresh, cart);
    for (int frame = 1; frame <= 200; ++frame) {
        // Now and then the host writes into screen memory and the cartridge's character set, on
        // frames when the processor leaves that set alone.
        if (frame % 4 == 0)
            for (Machine *m : {cached.get(), fresh.get()}) {
                m->mem[0x5000 + 8 * 5 + 3] ^= 0xFF; // a glyph of the mode 4 line
                m->mem[0x1002] = static_cast<uint8_t>(frame);
            }
        forget_rows(fresh->video);
        run_frame(*cached);
        run_frame(*fresh);
        for (int row = 0; row < frame_height; ++row)
            ASSERT_EQ(std::memcmp(cached->video.gfxdest[row], fresh->video.gfxdest[row], frame_width), 0)
                << "frame " << frame << ", row " << row;
    }
}

} // namespace
