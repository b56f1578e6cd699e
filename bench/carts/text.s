; A frame that never waits: a 40 x 24 text screen on, while the processor loops on arithmetic,
; table look-ups and a subroutine. The loop's running sums show on the top row, so one character row
; changes from frame to frame as in a game, and the rest of the screen stays.

.include "hardware.inc"

SCREEN      = $1000     ; 40 x 24 characters
ROWS        = 24
sum         = $80       ; 16 bits
mixed       = $82
counter     = $83

.segment "CODE"
start:
    ; Every screen code in turn, row after row.
    ldx #0
@fill:
    txa
    sta SCREEN,x
    sta SCREEN + $100,x
    sta SCREEN + $200,x
    sta SCREEN + $2C0,x
    inx
    bne @fill

    ldx #shadows_end - shadows - 1
@shadows:
    lda shadows,x
    sta sDLISTL,x
    dex
    bpl @shadows
    lda #0
    sta sum
    sta sum + 1
    sta mixed
    sta counter

loop:
    ldx #0
@step:
    clc
    lda sum
    adc steps,x
    sta sum
    lda sum + 1
    adc #0
    sta sum + 1
    ldy sum
    lda squares,y
    eor mixed
    jsr mix
    sta mixed
    inx
    cpx #16
    bne @step
    ; The sums on the top row.
    inc counter
    ldy counter
    tya
    and #$07
    tax
    lda mixed
    sta SCREEN,x
    lda sum + 1
    sta SCREEN + 8,x
    jmp loop

; A rotated and offset by a table entry picked by Y.
mix:
    asl a
    adc #0
    pha
    tya
    and #$0F
    tay
    pla
    sec
    sbc offsets,y
    rts

.segment "RODATA"
dlist:
    .byte $70, $70, $70, $42, <SCREEN, >SCREEN
    .res ROWS - 1, $02
    .byte $41, <dlist, >dlist

; The BIOS's shadows from sDLISTL to sCOLBK.
shadows:
    .word dlist
    .byte $22           ; DMACTL: normal playfield, display list on
    .byte 0, 0, 0, 0    ; COLPM0-3
    .byte $46, $0E, $94, $00, $00 ; COLPF0-3, COLBK
shadows_end:

steps:
    .byte 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59
offsets:
    .byte 1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144, 169, 196, 225, 0
squares:
    .repeat 256, i
        .byte (i * i) & $FF
    .endrepeat

.segment "HEADER"
    .res 20, $00        ; no title
    .byte $B6, $FF      ; year; diagnostic: started at once
    .word start
