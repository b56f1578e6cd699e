; The BIOS for the functional-test cartridge: interrupts and the picture off, the test's RAM image
; copied from the cartridge, the test started at $0400. BRK takes the test's own vector, which no
; other BIOS could give it: the test's data lies where a BIOS keeps its page-2 vectors.

.include "hardware.inc"

IMAGE = $4000           ; the cartridge's copy of $0000-$3FFF
src   = $00
dst   = $02

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta NMIEN
    sta IRQEN
    sta DMACTL
    ; Pages 1 to $3F through pointers in page 0, then page 0 itself.
    ldy #0
    sty src
    sty dst
    ldx #1
@page:
    txa
    sta dst + 1
    clc
    adc #>IMAGE
    sta src + 1
@byte:
    lda (src),y
    sta (dst),y
    iny
    bne @byte
    inx
    cpx #$40
    bne @page
@zero:
    lda IMAGE,y
    sta $00,y
    iny
    bne @zero
    jmp $0400

.segment "VECTORS"
    .incbin "6502_functional_test.bin", $FFFA, 2
    .word reset
    .incbin "6502_functional_test.bin", $FFFE, 2
