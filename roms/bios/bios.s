; wex5200's own BIOS for $F800-$FFFF. It sets the machine up, serves the interrupts through the
; vectors in page 2, keeps the shadow registers in page 0, shows the cartridge's title and starts it.
;
; The default handlers sit at the addresses homebrew code expects to find them (the cc65 headers
; name them), so a cartridge can chain to them by address as well as through the saved vectors.
; NMOS 6502 code only. Chip registers are read with LDA, CMP, BIT or AND and written with STA,
; STX or STY: read-modify-write instructions on a register address do not reach the chip.

.include "../hardware.inc"
.include "charset.s"

TITLE_FRAMES = 120      ; two seconds of title screen

; Chips' registers written with zero at reset, each a quiet value.
QUIET_GTIA_LAST = CONSOL - HPOSP0
QUIET_ANTIC_LAST = CHBASE - DMACTL
QUIET_AUDIO_LAST = AUDCTL - AUDF1

; --- IRQ --------------------------------------------------------------------------------------
; Entered through ImmIRQVec. Saves A, X and Y (the exit restores them). A BRK instruction, B set
; in the pushed status, goes through BRKIRQVec; otherwise the first pending POKEY interrupt is
; acknowledged and goes on through its vector: the timers first (their handlers keep time), then
; the keypad, BREAK and the serial port. Anything else is treated as a BRK too. Every vector is
; entered with A, X and Y on the stack, so its handler returns through XITVBI ($FCB2), which
; restores them, or with the same PLA TAY PLA TAX PLA RTI.
;
; POKEY raises a status bit only while its enable bit is set, so IRQST alone tells what to serve:
; sIRQEN may hold a runtime's own data when it writes IRQEN directly. IRQEN cannot be read, so the
; enables come back as sIRQEN plus every pending bit, each certainly enabled: the served one comes
; back on, and one raised with it stays pending to be served next instead of being dropped.
.segment "IRQ"
sysirq:
    pha
    txa
    pha
    tya
    pha
    tsx
    lda $0104,x         ; the status pushed before A, X and Y
    and #$10
    beq @pokey
    jmp (BRKIRQVec)
@pokey:
    lda IRQST           ; active low
    eor #$FF
    tay                 ; Y: the pending interrupts
    ldx #0
@find:
    tya
    and irq_sources,x
    bne @found
    inx
    cpx #irq_vectors - irq_sources
    bne @find
    jmp (BRKIRQVec)
@found:
    tya                 ; a zero enable bit acknowledges the interrupt
    ora sIRQEN
    eor irq_sources,x
    sta IRQEN
    tya
    ora sIRQEN
    sta IRQEN
    lda irq_vectors,x
    tax
    lda ImmIRQVec,x     ; RTS goes on after the address pushed: the vector's less one
    cmp #1
    lda ImmIRQVec + 1,x
    sbc #0
    pha
    lda ImmIRQVec,x
    sec
    sbc #1
    pha
    rts

; The sources in the order they are served, and their vectors.
irq_sources:
    .byte IRQ_TIMER1, IRQ_TIMER2, IRQ_TIMER4, IRQ_KEY, IRQ_BREAK
    .byte IRQ_SERIAL_IN, IRQ_SERIAL_NEED, IRQ_SERIAL_DONE
irq_vectors:
    .byte POKEYT1Vec - ImmIRQVec, POKEYT2Vec - ImmIRQVec, POKEYT3Vec - ImmIRQVec
    .byte KeyIRQVec - ImmIRQVec, BREAKVec - ImmIRQVec
    .byte SerInRdyVec - ImmIRQVec, SerOutNeedVec - ImmIRQVec, SerOutFinVec - ImmIRQVec
    .assert * - irq_vectors = irq_vectors - irq_sources, error, "one vector per source"

; The processor's IRQ vector.
irq:
    jmp (ImmIRQVec)

; --- NMI --------------------------------------------------------------------------------------
; A display-list interrupt goes straight to DLIVec with every register as it was. A vertical
; blank saves A, X and Y and goes through ImmVBIVec. NMIST is cleared at the vertical blank, so
; an NMI that finds neither bit (a DLI on the blank's own line, entered after the blank's
; handler) returns at once.
nmi:
    bit NMIST
    bpl @notdli
    jmp (DLIVec)
@notdli:
    bvc @none
    sta NMIRES
    pha
    txa
    pha
    tya
    pha
    jmp (ImmVBIVec)
@none:
    rti

; --- Exit -------------------------------------------------------------------------------------
; The end of every handler entered with A, X and Y saved: the deferred vertical blank, the keypad
; continuation, BREAK, BRK and the unused POKEY vectors.
.segment "VBI"
xitvbi:
    .assert * = XITVBI, error, "the exit where cartridges find it"
    pla
    tay
    pla
    tax
    pla
    rti

; --- Vertical blank ---------------------------------------------------------------------------
; The default immediate handler: clocks, shadows to the chips, pots to their shadows.
    .assert * - xitvbi = 6, error, "the immediate handler follows the exit"
sysvbi:
    inc RTC_LO
    bne @clocked
    inc RTC_HI
    inc ATTRACT_TIMER
    bne @clocked
    dec ATTRACT_TIMER   ; stays at $FF until a key clears it
@clocked:
    lda sDLISTL
    sta DLISTL
    lda sDLISTH
    sta DLISTH
    lda sDMACTL
    sta DMACTL
    ldx #sCOLBK - sCOLPM0 ; COLPM0-COLPM3, COLPF0-COLPF3, COLBK are in the shadows' order
@colours:
    lda sCOLPM0,x
    sta COLPM0,x
    dex
    bpl @colours
    ldx #7
@pots:
    lda POT0,x
    sta sPOT0,x
    dex
    bpl @pots
    sta POTGO
    lda CRIT_CODE_FLAG
    bne xitvbi
    jmp (DfrVBIVec)

; --- Keypad -----------------------------------------------------------------------------------
; The default keypad handler: KeyContVec is entered with the key number in A, 0-9 for the digits,
; $0A *, $0B #, $0C Start, $0D Pause, $0E Reset. KBCODE holds the keypad code in bits 1-4; code 0
; (no key, as when the key has gone before the interrupt is taken) gives $FF, no key number and
; above all of them, so the continuation still sees every interrupt but matches no key.
.segment "KEYBOARD"
syskbd:
    lda #0
    sta ATTRACT_TIMER
    lda KBCODE
    lsr a
    and #$0F
    tax
    lda key_numbers,x
    jmp (KeyContVec)

; Key numbers by keypad code.
key_numbers:
    .byte $FF, $0B, $00, $0A, $0E, $09, $08, $07, $0D, $06, $05, $04, $0C, $03, $02, $01

; cc65's joystick driver counts four controllers when this byte is $E8; this BIOS serves two.
.segment "CONTROLLERS"
    .byte 2

; --- Reset ------------------------------------------------------------------------------------
.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta NMIEN
    sta IRQEN
    ldx #QUIET_GTIA_LAST
@gtia:
    sta HPOSP0,x
    dex
    bpl @gtia
    ldx #QUIET_ANTIC_LAST
@antic:
    sta DMACTL,x
    dex
    bpl @antic
    ldx #QUIET_AUDIO_LAST
@audio:
    sta AUDF1,x
    dex
    bpl @audio
    sta NMIRES

    ; RAM: pages 1 to $3F through a pointer in page 0, then page 0 itself.
    ldy #0
    sty $00
    ldx #1
@page:
    stx $01
@byte:
    sta ($00),y
    iny
    bne @byte
    inx
    cpx #$40
    bne @page
    ldx #0
@zero:
    sta $00,x
    inx
    bne @zero

    ldx #page2_vectors_end - page2_vectors - 1
@vectors:
    lda page2_vectors,x
    sta ImmIRQVec,x
    dex
    bpl @vectors

    ldx #title_shadows_end - title_shadows - 1
@shadows:
    lda title_shadows,x
    sta sDLISTL,x
    dex
    bpl @shadows

    lda #>charset
    sta CHBASE
    lda #$04            ; pots on, first controller's keypad
    sta CONSOL
    lda #$02            ; key scanning
    sta SKCTL
    lda #IRQ_KEY
    sta sIRQEN
    sta IRQEN
    lda #$C0            ; display-list and vertical-blank interrupts
    sta NMIEN
    cli

    lda CARTDIAG
    cmp #$FF
    beq @start
    ldx #TITLE_FRAMES
@frame:
    lda RTC_LO
@wait:
    cmp RTC_LO
    beq @wait
    dex
    bne @frame
@start:
    jmp (CARTSTARTVec)

; --- Display-list interrupt -------------------------------------------------------------------
.segment "DLI"
sysdli:
    rti

; --- Tables -----------------------------------------------------------------------------------
.segment "RODATA"
page2_vectors:
    .word sysirq        ; ImmIRQVec
    .word sysvbi        ; ImmVBIVec
    .word xitvbi        ; DfrVBIVec
    .word sysdli        ; DLIVec
    .word syskbd        ; KeyIRQVec
    .word xitvbi        ; KeyContVec
    .word xitvbi        ; BREAKVec
    .word xitvbi        ; BRKIRQVec
    .word xitvbi        ; SerInRdyVec
    .word xitvbi        ; SerOutNeedVec
    .word xitvbi        ; SerOutFinVec
    .word xitvbi        ; POKEYT1Vec
    .word xitvbi        ; POKEYT2Vec
    .word xitvbi        ; POKEYT3Vec
page2_vectors_end:
    .assert page2_vectors_end - page2_vectors = POKEYT3Vec + 2 - ImmIRQVec, error, "one word per vector"

; sDLISTL to sCOLBK while the title shows; the cartridge starts with them too.
title_shadows:
    .word title_dl      ; sDLISTL, sDLISTH
    .byte $22           ; sDMACTL: normal playfield, display list on
    .byte $38, $88, $C8, $1C ; sCOLPM0-3
    .byte $28, $0E, $98, $C8 ; sCOLOR0-3
    .byte $00           ; sCOLBK
title_shadows_end:
    .assert title_shadows_end - title_shadows = sCOLBK + 1 - sDLISTL, error, "one byte per shadow"

title_dl:
    .byte $70, $70, $70, $70, $70, $70, $70
    .byte $47           ; the cartridge's title, mode 7 straight from its header
    .word CARTTITLE
    .byte $70, $70, $70
    .byte $46           ; our own line, mode 6
    .word bios_line
    .byte $41           ; wait for the vertical blank and start again
    .word title_dl

; Screen codes of the mode-6 line, in COLPF2 (character literals are translated once mapped, so
; the ASCII codes are given as numbers).
.charmap $20, $80
.repeat 10, i
    .charmap $30 + i, $90 + i
.endrepeat
.repeat 26, i
    .charmap $41 + i, $A1 + i
.endrepeat
bios_line:
    .byte "  WEX5200 FREE BIOS "
    .assert * - bios_line = 20, error, "a mode-6 line is 20 characters"

; --- Processor vectors ------------------------------------------------------------------------
.segment "VECTORS"
    .word nmi
    .word reset
    .word irq
