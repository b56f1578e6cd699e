; Writes SKCTL with key scan and fast pot scan on, which logs three lines at every write, so that no
; line ever comes twice in a row.

.include "header.inc"

.code
start:
    sei
    lda #$07
loop:
    sta SKCTL
    sta SKCTL
    jmp loop

flood_header
