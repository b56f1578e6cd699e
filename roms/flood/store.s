; The yardstick of the SKCTL cartridge: the same loop storing to RAM.

.include "header.inc"

.code
start:
    sei
    lda #$07
loop:
    sta $0200
    sta $0200
    jmp loop

flood_header
