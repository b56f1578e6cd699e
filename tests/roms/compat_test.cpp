// Small cartridges of our own that do what existing cartridges do: keypad keys held and scanned in
// turn, 16 KB images linked as one chip, chips reached through their mirrors, 4 and 8 KB images, and
// WSYNC and VCOUNT timing. Each runs headless on our BIOS.
#include "roms/headless.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

using roms_test::cartridge;
using roms_test::run_headless;

// Returns from a handler entered with A, X and Y saved: the keypad continuation and the deferred
// vertical blank.
const char *const exit_handler = R"(
xit:
    pla
    tay
    pla
    tax
    pla
    rti
)";

// The keypad continuation keeps the last key number in $3001 and counts its calls in $3002; the
// deferred vertical blank counts the frames whose KBCODE shows a key in $3003.
const char *const keypad_counter = R"(
start:
    lda #<key
    sta KeyContVec
    lda #>key
    sta KeyContVec + 1
    lda #<frame
    sta DfrVBIVec
    lda #>frame
    sta DfrVBIVec + 1
@loop:
    lda $3001
    ldx $3002
    ldy $3003
    jmp @loop
key:
    sta $3001
    inc $3002
    jmp xit
frame:
    lda KBCODE
    and #$1E            ; the keypad code
    beq xit
    inc $3003
    jmp xit
)";

TEST(CompatKeypad, AKeyIsDownForAsLongAsItIsHeldAndInterruptsOnce) {
    struct Case {
        std::vector<std::string> input;
        unsigned key, interrupts, frames_down;
    };
    const Case cases[] = {
        {{"--hold 20-60:5"}, 5, 1, 41},
        {{"--hold 20-30:F1", "--hold 40-50:F1"}, 0x0C, 2, 22},
        {{"--press 20:9"}, 9, 1, 6},
        {{"--press 20:1", "--press 22:2"}, 2, 2, 8},
    };
    const std::vector<uint8_t> cart = cartridge(std::string(keypad_counter) + exit_handler, 0xFF);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input[0]);
        const roms_test::Run run = run_headless(cart, 80, c.input);
        EXPECT_EQ(run.a, c.key);
        EXPECT_EQ(run.x, c.interrupts);
        EXPECT_EQ(run.y, c.frames_down);
    }
}

// The deferred vertical blank selects the other keypad every frame; the continuation keeps each
// keypad's last key number, the first's in $3020 and the second's in $3021.
const char *const keypads_in_turn = R"(
start:
    lda #<key
    sta KeyContVec
    lda #>key
    sta KeyContVec + 1
    lda #<frame
    sta DfrVBIVec
    lda #>frame
    sta DfrVBIVec + 1
    lda #$FF
    sta $3020
    sta $3021
@loop:
    lda $3020
    ldx $3021
    jmp @loop
key:
    ldx $3010
    sta $3020,x
    jmp xit
frame:
    lda RTC_LO
    and #1
    sta $3010           ; the keypad the next scan reads
    ora #$04            ; pots on
    sta CONSOL
    jmp xit
)";

TEST(CompatKeypad, APressReachesAProgramThatScansTheTwoKeypadsInTurn) {
    const std::vector<uint8_t> cart = cartridge(std::string(keypads_in_turn) + exit_handler, 0xFF);
    for (int first : {20, 21}) {
        for (int second : {30, 31}) {
            SCOPED_TRACE(testing::Message() << "frames " << first << " and " << second);
            const roms_test::Run run = run_headless(
                cart, 50,
                {"--press " + std::to_string(first) + ":3", "--press " + std::to_string(second) + ":SLASH"});
            EXPECT_EQ(run.a, 3u) << "the first controller's 3";
            EXPECT_EQ(run.x, 0x0Cu) << "the second controller's Start";
        }
    }
}

// 16 KB linked as one chip at $8000-$BFFF, as cc65 links it, started at $9000: a table comes first.
// It paints the background and idles in its upper half.
const char *const one_chip = R"(
.include ")" WEX_SOURCE_DIR R"(/roms/hardware.inc"
        .org $8000
        .res $1000, $FF
start:  lda #$46
        sta sCOLBK
        jmp idle
        .res $A800 - *, $FF
idle:   jmp idle
        .res CARTTITLE - *, $FF
        .res 20, $28 | $40
        .byte $B6, $FF
        .word start
)";

TEST(CompatLayout, ASixteenKilobyteChipRunsWhereItWasLinked) {
    const std::vector<uint8_t> cart = wex_test::assemble(one_chip, 0x8000, 0x4000);
    struct Case {
        const char *layout;
        bool runs;
    };
    for (const Case &c : {Case{"", true}, Case{"--layout linear", true}, Case{"--layout halves", false}}) {
        SCOPED_TRACE(c.layout);
        std::vector<std::string> input;
        if (*c.layout) input.push_back(c.layout);
        const roms_test::Run run = run_headless(cart, 30, input);
        EXPECT_EQ(run.pixel(10, 10) == 0x46, c.runs);
    }
}

// Every chip through its mirrors only: NMIEN at $D41E stops the vertical blank, so no shadow is
// copied over what follows; the display list, DMACTL, COLBK, COLPF0 and a tone on channel 1 are all
// written at repeats of their registers.
const char *const mirrors = R"(
start:
    lda #$00
    sta $D41E           ; NMIEN
    lda #<dl
    sta $D4F2           ; DLISTL
    lda #>dl
    sta $D4F3           ; DLISTH
    lda #$22
    sta $D450           ; DMACTL
    lda #$C8
    sta $CFFA           ; COLBK
    lda #$1A
    sta $C7D6           ; COLPF0
    lda #$40
    sta $EB00           ; AUDF1
    lda #$AF
    sta $EB01           ; AUDC1: a pure tone at full volume
    lda #$00
    sta $EF08           ; AUDCTL
    lda #$03
    sta $ECFF           ; SKCTL
@idle:
    jmp @idle
dl:
    .byte $70, $70, $70, $4E, <screen, >screen
    .res 7, $0E
    .byte $41, <dl, >dl
screen:
    .res 320, $55       ; COLPF0 throughout
)";

TEST(CompatMirrors, AProgramThatWritesOnlyMirrorsIsSeenAndHeard) {
    const roms_test::Run run = run_headless(cartridge(mirrors, 0xFF), 30);
    EXPECT_EQ(run.pixel(160, 20), 0xC8) << "COLBK on a blank line";
    EXPECT_EQ(run.pixel(160, 33), 0x1A) << "COLPF0 in the bitmap the display list shows";
    ASSERT_GT(run.sound.size(), 1000u);
    int changes = 0;
    for (size_t i = run.sound.size() - 1000; i < run.sound.size(); ++i)
        changes += run.sound[i] != run.sound[i - 1];
    EXPECT_GT(changes, 20) << "the tone sounds";
}

// A small chip is seen again and again below $BFFF: the program starts at its top copy and goes on
// in its lowest, at $4000, where it paints the background.
TEST(CompatSizes, FourAndEightKilobyteChipsRepeatThroughTheWindow) {
    for (size_t size : {size_t{4096}, size_t{8192}}) {
        SCOPED_TRACE(size);
        const std::string body = "LOWEST = " + std::to_string(0xC000 - size - 0x4000) + R"(
start:
    jmp low - LOWEST
low:
    lda #$46
    sta sCOLBK
@idle:
    jmp @idle
)";
        const roms_test::Run run = run_headless(cartridge(body, 0xFF, size), 30);
        EXPECT_EQ(run.pixel(10, 10), 0x46);
    }
}

// A loop of "STA WSYNC; JMP loop" holds the processor a line a pass, but the frames go on: the
// BIOS's clock counts them.
TEST(CompatWsync, AWsyncLoopLetsTheFramesGoOn) {
    const roms_test::Run run = run_headless(cartridge(R"(
start:
@loop:
    lda RTC_LO
    sta WSYNC
    jmp @loop
)",
                                                      0xFF),
                                            120);
    EXPECT_EQ(run.frames, 120);
    EXPECT_GE(run.a, 110u) << "the clock, after the BIOS's start-up";
    EXPECT_LE(run.a, 120u);
}

// When VCOUNT reaches 50 (line 100) the program waits for the line's end, paints the background
// and writes WSYNC ten times, five pairs, before painting it black again: each write waits for a
// line of its own, so ten lines show the colour, from line 101.
TEST(CompatWsync, EveryWriteWaitsForALineOfItsOwn) {
    const roms_test::Run run = run_headless(cartridge(R"(
start:
    lda #<dl
    sta sDLISTL
    lda #>dl
    sta sDLISTH
    lda #$00
    sta sCOLBK
@frame:
    lda VCOUNT
    cmp #50
    bne @frame
    sta WSYNC
    lda #$46
    sta COLBK
    ldx #5
@pairs:
    sta WSYNC
    sta WSYNC
    dex
    bne @pairs
    lda #$00
    sta COLBK
@leave:
    lda VCOUNT
    cmp #50
    beq @leave
    jmp @frame
dl:
    .res 26, $70
    .byte $41, <dl, >dl
)",
                                                      0xFF),
                                            30);
    std::vector<int> painted;
    for (int row = 0; row < 240; ++row)
        if (run.pixel(160, row) == 0x46) painted.push_back(row);
    ASSERT_EQ(painted.size(), 10u);
    EXPECT_EQ(painted.front(), 101);
    EXPECT_EQ(painted.back(), 110);
}

TEST(CompatVcount, ReadsUpToHex82AndNoHigher) {
    const roms_test::Run run = run_headless(cartridge(R"(
start:
@loop:
    lda VCOUNT
    cmp $3000
    bcc @lower
    sta $3000
@lower:
    ldx $3000
    jmp @loop
)",
                                                      0xFF),
                                            10);
    EXPECT_EQ(run.x, 0x82u);
}

} // namespace
