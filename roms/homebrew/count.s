; A small cartridge to try the developer's tools on: it fills a table through a pointer from a
; subroutine, runs a timed loop on a scan line of its own, leaves a result to check and then reads
; VCOUNT into the background colour for ever.
        .include "../hardware.inc"

        .zeropage
ptr:    .res 2

        .bss
counter: .res 1
table:  .res 8
result: .res 1

        .code
start:  sei
        cld
        clv
        ldx #$FF
        txs
        lda #0
        sta counter
        sta result
        ldx #7
@clear: sta table,x
        dex
        bpl @clear
        lda #<table
        sta ptr
        lda #>table
        sta ptr+1
main:   jsr bump
        lda counter
        cmp #5
        bne main
; The loop starts a line: the store to WSYNC ends 7 cycles before the line's end, and the four NOPs
; take 8. No interrupt breaks into it.
        lda #0
        sta NMIEN
        sta WSYNC
        nop
        nop
        nop
        nop
delay:  ldx #4
@loop:  dex
        bne @loop
        lda #$40
        sta NMIEN
        lda #$2A
        sta result
idle:   lda VCOUNT
        sta COLBK
        jmp idle

; One more in counter, and the new count into table + counter.
bump:   inc counter
        ldy counter
        tya
        sta (ptr),y
        rts

        .segment "HEADER"
        .res 20, $00            ; no title
        .byte $00               ; year
        .byte $FF               ; a diagnostic cartridge: started at once
        .word start
