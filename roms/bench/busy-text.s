; A frame of work on a text screen, for the benchmarks: 24 rows of 40-column text under the BIOS's
; vertical blank, and a loop that never waits for the beam.

.include "../hardware.inc"

.code
start:
    sei
    lda #<dlist
    sta sDLISTL
    lda #>dlist
    sta sDLISTH
    lda #$22
    sta sDMACTL
    lda #$0A
    sta sCOLOR1
    lda #$94
    sta sCOLOR2
    ldx #0
; Sums and shifts over two pages of RAM, as a game's logic would.
loop:
    lda $0300,x
    adc $0400,x
    sta $0300,x
    rol $0400,x
    inx
    bne loop
    inc $80
    jmp loop

.rodata
dlist:
    .byte $70, $70, $70, $42, <screen, >screen
    .res 23, $02
    .byte $41, <dlist, >dlist
screen:
    .repeat 960, i
    .byte (i * 7 + i / 40) & $7F
    .endrep

.segment "HEADER"
    .res 20, $00        ; no title
    .byte $B6, $FF      ; year; diagnostic
    .word start
