; Alternates between two logged addresses, the I/O expansion and serial pages, so that no line ever
; comes twice in a row.

.include "header.inc"

IOEXP  = $E000
SERIAL = $D300

.code
start:
    sei
loop:
    lda IOEXP
    lda SERIAL
    jmp loop

flood_header
