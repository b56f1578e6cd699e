; The yardstick of the pair cartridge: the same loop reading two RAM bytes in turn.

.include "header.inc"

.code
start:
    sei
loop:
    lda $0200
    lda $0201
    jmp loop

flood_header
