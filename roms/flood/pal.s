; Reads GTIA's PAL/NTSC flag without end: one log line, again and again.

.include "header.inc"

PAL = $C014

.code
start:
    sei
loop:
    lda PAL
    lda PAL
    jmp loop

flood_header
