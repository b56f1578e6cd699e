; wex5200's demo cartridge: a title in text modes, colour bars from a display-list interrupt, a
; bitmap, a player moved by the first controller's stick, a tone on the fire button and on every
; keypad key, and Start to begin. It relies only on the BIOS's documented vectors and shadows.

.include "../hardware.inc"

; Zero page above the BIOS's shadows.
playing     = $80       ; 0 on the title, 1 once Start was pressed
key_new     = $81       ; set by the keypad handler, cleared by the main loop
key_code    = $82       ; the last key's number, 0-14
key_timer   = $83       ; frames left of the key's tone
bar_phase   = $84       ; the colour bars scroll by one line per frame
player_x    = $85
player_y    = $86
old_y       = $87
key_chain   = $88       ; the KeyContVec the BIOS had installed (2 bytes)
line_ptr    = $8A       ; bitmap building (2 bytes)
line_y      = $8C
frame_seen  = $8D
bar_end     = $8E       ; bar_phase + BAR_LINES, where the interrupt stops
ZP_LAST     = bar_end

; RAM.
PM_AREA     = $1800     ; single-line player/missile memory
PLAYER0     = PM_AREA + $400
BITMAP      = $2000     ; 48 lines of 40 bytes, mode 14
BITMAP_LINES = 48
PROMPT      = $3000     ; 20 characters, mode 6
STATUS      = $3020     ; 40 characters, mode 2

BAR_LINES   = 31
PLAYER_COLOUR = $3A     ; used nowhere else on the screen
PLAYER_HEIGHT = 8
X_MIN       = 48
X_MAX       = 200
Y_MIN       = 24
Y_MAX       = 224
STICK_LOW   = $62       ; below: left or up
STICK_HIGH  = $82       ; at or above: right or down
KEYS        = 15        ; key numbers 0-9, *, #, Start, Pause, Reset
KEY_START   = $0C
FIRE_PITCH  = $28
TONE_ON     = $A8       ; pure tone, volume 8
TONE_OFF    = $A0
KEY_FRAMES  = 20

; Text as screen codes: ASCII $20-$5F are codes $00-$3F; `colour` is the mode 6/7 colour bits
; (0 for mode 2).
.macro screen text, colour
    .repeat .strlen(text), i
        .byte (.strat(text, i) - $20) | colour
    .endrepeat
.endmacro

.segment "CODE"
start:
    ldx #$FF
    txs
    lda #0
    ldx #ZP_LAST - playing
@clear_zp:
    sta playing,x
    dex
    bpl @clear_zp
    lda #0
    sta IRQEN           ; no keypad interrupt while its vector changes
    lda KeyContVec
    sta key_chain
    lda KeyContVec + 1
    sta key_chain + 1
    lda #<keypad
    sta KeyContVec
    lda #>keypad
    sta KeyContVec + 1
    lda sIRQEN
    sta IRQEN
    lda #<bars
    sta DLIVec
    lda #>bars
    sta DLIVec + 1

    lda #0
    tax
@clear_player:
    sta PLAYER0,x
    inx
    bne @clear_player

    ldx #19
@prompt:
    lda prompt_title,x
    sta PROMPT,x
    dex
    bpl @prompt
    ldx #39
@status:
    lda status_text,x
    sta STATUS,x
    dex
    bpl @status
    jsr draw_bitmap

    lda #120
    sta player_x
    lda #120
    sta player_y
    sta old_y

    ldx #shadows_end - shadows - 1
@shadows:
    lda shadows,x
    sta sDLISTL,x
    dex
    bpl @shadows
    lda #>PM_AREA
    sta PMBASE
    lda #$02            ; player DMA
    sta GRACTL
    lda #0
    sta SIZEP0
    sta HPOSP0          ; off the screen until the game begins

main:
    lda RTC_LO
@wait:
    sta WSYNC           ; idle to the end of each line until the clock moves
    cmp RTC_LO
    beq @wait
    jsr frame
    jmp main

; One frame of work, after the vertical blank.
frame:
    lda bar_phase
    clc
    adc #1
    and #$1F
    sta bar_phase
    adc #BAR_LINES
    sta bar_end

    lda key_new
    beq @keys_done
    lda #0
    sta key_new
    ldx key_code
    lda key_pitch,x
    sta AUDF2
    lda #TONE_ON
    sta AUDC2
    lda #KEY_FRAMES
    sta key_timer
    lda key_labels,x
    sta STATUS + STATUS_KEY - status_text
    cpx #KEY_START
    bne @keys_done
    lda playing
    bne @keys_done
    jsr begin
@keys_done:
    lda key_timer
    beq @tone_done
    dec key_timer
    bne @tone_done
    lda #TONE_OFF
    sta AUDC2
@tone_done:

    lda playing
    beq @show
    jsr move_player
    lda TRIG0           ; 0 while the button is held
    bne @no_fire
    lda #FIRE_PITCH
    sta AUDF1
    lda #TONE_ON
    sta AUDC1
    bne @show
@no_fire:
    lda #TONE_OFF
    sta AUDC1
@show:
    jmp show_status

begin:
    lda #1
    sta playing
    ldx #19
@prompt:
    lda prompt_play,x
    sta PROMPT,x
    dex
    bpl @prompt
    jmp draw_player

; The stick, read through the BIOS's pot shadows.
move_player:
    lda sPOT0
    cmp #STICK_LOW
    bcs @not_left
    lda player_x
    cmp #X_MIN + 2
    bcc @vertical
    sbc #2
    sta player_x
    bcs @vertical
@not_left:
    cmp #STICK_HIGH
    bcc @vertical
    lda player_x
    cmp #X_MAX
    bcs @vertical
    adc #2
    sta player_x
@vertical:
    lda sPOT1
    cmp #STICK_LOW
    bcs @not_up
    lda player_y
    cmp #Y_MIN + 2
    bcc draw_player
    sbc #2
    sta player_y
    bcs draw_player
@not_up:
    cmp #STICK_HIGH
    bcc draw_player
    lda player_y
    cmp #Y_MAX
    bcs draw_player
    adc #2
    sta player_y
    ; fall through
draw_player:
    lda player_x
    sta HPOSP0
    ldx old_y
    ldy #PLAYER_HEIGHT
    lda #0
@erase:
    sta PLAYER0,x
    inx
    dey
    bne @erase
    ldx player_y
    stx old_y
@draw:
    lda ball,y
    sta PLAYER0,x
    inx
    iny
    cpy #PLAYER_HEIGHT
    bne @draw
    rts

; The status line: both pots and the fire button in hexadecimal (the last key is shown as it comes).
show_status:
    lda sPOT0
    ldx #STATUS_X - status_text
    jsr show_hex
    lda sPOT1
    ldx #STATUS_Y - status_text
    jsr show_hex
    lda TRIG0
    ldx #STATUS_FIRE - status_text
    ; fall through
show_hex:
    pha
    lsr a
    lsr a
    lsr a
    lsr a
    tay
    lda hex_digits,y
    sta STATUS,x
    pla
    and #$0F
    tay
    lda hex_digits,y
    sta STATUS + 1,x
    rts

; Mode 14, four colours: an XOR texture of blocks two bytes wide and four lines tall.
draw_bitmap:
    lda #<BITMAP
    sta line_ptr
    lda #>BITMAP
    sta line_ptr + 1
    lda #0
    sta line_y
@line:
    ldy #39
@byte:
    tya
    lsr a
    sta frame_seen
    lda line_y
    lsr a
    lsr a
    eor frame_seen
    and #3
    tax
    lda fill_patterns,x
    sta (line_ptr),y
    dey
    bpl @byte
    lda line_ptr
    clc
    adc #40
    sta line_ptr
    bcc @next
    inc line_ptr + 1
@next:
    inc line_y
    lda line_y
    cmp #BITMAP_LINES
    bne @line
    rts

; The keypad: the BIOS enters KeyContVec with the key number in A ($FF for none) and A, X and Y
; saved, and its exit restores them.
keypad:
    cmp #KEYS
    bcs @chain
    sta key_code
    lda #1
    sta key_new
@chain:
    jmp (key_chain)

; Display-list interrupt: one background colour per scan line, then black again.
bars:
    pha
    tya
    pha
    ldy bar_phase
@line:
    lda bar_colours,y
    sta WSYNC
    sta COLBK
    iny
    cpy bar_end
    bne @line
    lda #0
    sta WSYNC
    sta COLBK
    pla
    tay
    pla
    rti

.segment "RODATA"
shadows:
    .word display_list  ; sDLISTL, sDLISTH
    .byte $3E           ; sDMACTL: normal playfield, display list, players, single-line
    .byte PLAYER_COLOUR, $00, $00, $00 ; sCOLPM0-3
    .byte $C8, $0E, $96, $1C ; sCOLOR0-3
    .byte $00           ; sCOLBK
shadows_end:
    .assert shadows_end - shadows = sCOLBK + 1 - sDLISTL, error, "one byte per shadow"

display_list:
    .byte $70, $70, $70
    .byte $47
    .word title
    .byte $46
    .word PROMPT
    .byte $80           ; one blank line; the bars start on the next
    .byte $70, $70, $70, $70
    .byte $4E
    .word BITMAP
    .repeat BITMAP_LINES - 1
        .byte $0E
    .endrepeat
    .byte $70
    .byte $42
    .word STATUS
    .byte $42
    .word help_text
    .repeat 10
        .byte $70       ; blank to the bottom, so the last line is off the screen
    .endrepeat
    .byte $41
    .word display_list

title:
    screen "    WEX5200 DEMO    ", $40
prompt_title:
    screen "    PRESS  START    ", $80
prompt_play:
    screen "  STICK FIRE KEYS   ", $C0
status_text:
    screen "STICK X ", 0
STATUS_X:
    screen "72  Y ", 0
STATUS_Y:
    screen "72  KEY ", 0
STATUS_KEY:
    screen "-   FIRE ", 0
STATUS_FIRE:
    screen "01       ", 0
    .assert * - status_text = 40, error, "a mode-2 line is 40 characters"
help_text:
    screen "ARROWS MOVE  SPACE FIRES  DIGITS BEEP   ", 0
    .assert * - help_text = 40, error, "a mode-2 line is 40 characters"

hex_digits:
    screen "0123456789ABCDEF", 0
fill_patterns:
    .byte $00, $55, $AA, $FF
ball:
    .byte %00111100
    .byte %01111110
    .byte %11011011
    .byte %11111111
    .byte %10111101
    .byte %11000011
    .byte %01111110
    .byte %00111100
    .assert * - ball = PLAYER_HEIGHT, error, "one byte per line"

; By key number: the key's legend on the status line and its tone's AUDF value.
key_labels:
    screen "0123456789*#SPR", 0
    .assert * - key_labels = KEYS, error, "one legend per key"
key_pitch:
    .byte $40, $B6, $C1, $D9, $A2, $80, $90, $5B, $60, $6C, $3C, $48, $F3, $A2, $79
    .assert * - key_pitch = KEYS, error, "one tone per key"

; Two rounds of the bar colours so the interrupt can start anywhere in the first.
bar_colours:
    .repeat 2
        .byte $42, $44, $46, $48, $4A, $4C, $4A, $48, $46, $44, $42, $72, $74, $76, $78, $7A
        .byte $7C, $7A, $78, $76, $74, $72, $D2, $D4, $D6, $D8, $DA, $DC, $DA, $D8, $D6, $D4
    .endrepeat

.segment "HEADER"
    screen "  WEX5200 DEMO      ", $40
    .byte $B6, $B6      ; year, screen codes of "26"
    .word start
