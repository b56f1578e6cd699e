; Writes the I/O expansion page and reads unmapped addresses with a value and an address that change
; at every access: every line differs from the one before.

.include "header.inc"

IOEXP    = $E000
UNMAPPED = $D500

.code
start:
    sei
    ldx #0
loop:
    inx
    txa
    sta IOEXP,y
    lda UNMAPPED,x
    iny
    jmp loop

flood_header
