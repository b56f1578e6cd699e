; The 6502 functional test as a cartridge: its RAM image ($0000-$3FFF of the test's 64 KB) at
; $4000, copied into RAM by the BIOS of functional-bios.s, which also takes the test's interrupt
; vectors. The picture stays off.

.segment "CODE"
    .incbin "6502_functional_test.bin", 0, $4000

.segment "HEADER"
    .res 24, $FF        ; the header is the BIOS's business, and this BIOS reads none
