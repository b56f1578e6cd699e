; The yardstick of the flooding cartridges: the same loop as theirs on addresses that log nothing,
; a RAM byte and a register that reads quietly.

.include "header.inc"

.code
start:
    sei
loop:
    lda $0200
    lda TRIG0
    jmp loop

flood_header
