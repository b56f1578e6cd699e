// Our BIOS, as built, and as it behaves in the headless program under small test cartridges. A
// cartridge reports through the registers its main loop holds (the summary line shows them as the
// last frame's vertical blank interrupts it) or through the screen.
#include "roms/headless.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using roms_test::cartridge;
using roms_test::cell_mismatch;
using roms_test::run_headless;

std::vector<uint8_t> bios_image() { return wex_test::read_file(roms_test::built_rom("5200.bin")); }

unsigned word_at(const std::vector<uint8_t> &bios, unsigned address) {
    return bios[address - 0xF800] | bios[address - 0xF800 + 1] << 8;
}

TEST(BiosImage, FillsTheTopTwoKilobytesWithItsVectorsInItsCode) {
    std::vector<uint8_t> bios = bios_image();
    ASSERT_EQ(bios.size(), 2048u);
    for (unsigned vector : {0xFFFAu, 0xFFFCu, 0xFFFEu}) {
        unsigned target = word_at(bios, vector);
        EXPECT_GE(target, 0xFC00u) << std::hex << "vector " << vector << " points into the character set";
        EXPECT_LT(target, 0xFFFAu) << std::hex << "vector " << vector;
        EXPECT_NE(bios[target - 0xF800], 0xFF)
            << std::hex << "vector " << vector << " points at unused space";
    }
    // cc65's joystick driver takes $E8 here for a four-controller console.
    EXPECT_NE(bios[0xFD32 - 0xF800], 0xE8);
}

TEST(BiosImage, CharacterSetIsInTheConsolesInternalOrder) {
    struct Case {
        int code;
        const char *rows[8];
    };
    const Case cases[] = {
        {0x00,
         {"........", "........", "........", "........", "........", "........", "........", "........"}},
        {0x10,
         {"..####..", ".##..##.", ".##.###.", ".######.", ".###.##.", ".##..##.", "..####..", "........"}},
        {0x21,
         {"...##...", "..####..", ".##..##.", ".##..##.", ".######.", ".##..##.", ".##..##.", "........"}},
        {0x3A,
         {".######.", ".....##.", "....##..", "...##...", "..##....", ".##.....", ".######.", "........"}},
        {0x61,
         {"........", "........", "..####..", ".....##.", "..#####.", ".##..##.", "..#####.", "........"}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> rows = roms_test::glyph(c.code);
        for (int r = 0; r < 8; r++) {
            std::string drawn;
            for (int bit = 7; bit >= 0; bit--) drawn += (rows[r] >> bit & 1) ? '#' : '.';
            EXPECT_EQ(drawn, c.rows[r]) << "glyph $" << std::hex << c.code << std::dec << " row " << r;
        }
    }
    std::set<std::vector<uint8_t>> distinct;
    for (int code = 0; code < 128; code++) distinct.insert(roms_test::glyph(code));
    EXPECT_EQ(distinct.size(), 128u) << "two codes share a glyph";
}

// A loop that holds fixed values, so the summary shows whether the cartridge is running.
const char *const running_marker = R"(
start:
    lda #$77
    ldx #$66
    ldy #$55
@loop:
    jmp @loop
)";

TEST(BiosStartup, DiagnosticCartridgeStartsAtOnceAndAnOrdinaryOneAfterItsTitle) {
    struct Case {
        uint8_t diagnostic;
        long frames;
        bool started;
    };
    const Case cases[] = {{0xFF, 10, true}, {0x00, 10, false}, {0x00, 100, false}, {0x00, 200, true}};
    for (const Case &c : cases) {
        roms_test::Run run = run_headless(cartridge(running_marker, c.diagnostic), c.frames);
        bool started = run.a == 0x77 && run.x == 0x66 && run.y == 0x55;
        EXPECT_EQ(started, c.started)
            << "$BFFD = " << int(c.diagnostic) << " after " << c.frames << " frames\n"
            << run.output;
    }
}

TEST(BiosStartup, TitleScreenShowsTheCartridgesTitleAndTheBiosLine) {
    roms_test::Run run = run_headless(cartridge(running_marker), 60);
    // The title's "H" in mode 7 (COLPF1), below 56 blank lines; our line's "W" in mode 6 (COLPF2).
    for (int cell = 0; cell < 20; cell++)
        EXPECT_EQ(cell_mismatch(run, cell * 16, 64, 0x28, 2, 2, 0x0E), "") << "title cell " << cell;
    EXPECT_EQ(cell_mismatch(run, 2 * 16, 104, 0x37, 2, 1, 0x98), "");
}

TEST(BiosVerticalBlank, ClockAdvancesOncePerFrameAndCarries) {
    const char *body = R"(
start:
@loop:
    lda RTC_LO
    ldx RTC_HI
    ldy ATTRACT_TIMER
    jmp @loop
)";
    std::vector<uint8_t> cart = cartridge(body, 0xFF);
    roms_test::Run early = run_headless(cart, 100);
    roms_test::Run late = run_headless(cart, 300);
    EXPECT_EQ((late.x * 256 + late.a) - (early.x * 256 + early.a), 200u);
    EXPECT_EQ(early.x, 0u);
    EXPECT_EQ(late.x, 1u);
    EXPECT_EQ(early.y, 0u) << "the attract timer counts 256-frame periods";
    EXPECT_EQ(late.y, 1u);
    roms_test::Run touched = run_headless(cart, 300, {"--press 290:1"});
    EXPECT_EQ(touched.y, 0u) << "a keypad key clears the attract timer";
    EXPECT_EQ(touched.x, 1u) << "and leaves the clock alone";
}

TEST(BiosVerticalBlank, ShadowsReachTheChipsEveryFrame) {
    // Our own display list and colours through the shadows only, and a new background every frame.
    const char *body = R"(
start:
    lda #<dl
    sta sDLISTL
    lda #>dl
    sta sDLISTH
    lda #$2A            ; display list, normal playfield, players
    sta sDMACTL
    ldx #colours_end - colours - 1
@colours:
    lda colours,x
    sta sCOLPM0,x
    dex
    bpl @colours
    lda #$80
    sta HPOSP0
    lda #$FF
    sta GRAFP0
@loop:
    lda RTC_LO
    sta sCOLBK
    jmp @loop
colours:
    .byte $46, $00, $00, $00    ; sCOLPM0-3
    .byte $1A, $2C, $96, $C6    ; sCOLOR0-3
colours_end:
dl:
    .byte $70, $70, $70, $47, <big, >big, $42, <small, >small, $41, <dl, >dl
big:
    .byte $21, $61, $A1, $E1
    .res 16, 0
small:
    .res 40, $21
)";
    std::vector<uint8_t> cart = cartridge(body, 0xFF);
    roms_test::Run first = run_headless(cart, 50);
    roms_test::Run next = run_headless(cart, 51);
    EXPECT_EQ(uint8_t(next.pixel(8, 20) - first.pixel(8, 20)), 1) << "COLBK follows sCOLBK frame by frame";
    const uint8_t playfield[4] = {0x1A, 0x2C, 0x96, 0xC6};
    for (int cell = 0; cell < 4; cell++)
        EXPECT_EQ(cell_mismatch(next, cell * 16, 32, 0x21, 2, 2, playfield[cell]), "") << "COLPF" << cell;
    EXPECT_EQ(cell_mismatch(next, 0, 48, 0x21, 1, 1, 0x2C), "") << "COLPF1 in mode 2";
    for (int x = 160; x < 176; x++) EXPECT_EQ(next.pixel(x, 20), 0x46) << "player 0 in COLPM0, column " << x;
}

TEST(BiosVerticalBlank, PotShadowsFollowTheArrowKeys) {
    const char *body = R"(
start:
@loop:
    lda sPOT0
    ldx sPOT1
    ldy sPOT2
    jmp @loop
)";
    struct Case {
        const char *hold;
        unsigned pot0, pot1, pot2;
    };
    const Case cases[] = {{"", 114, 114, 114},
                          {"--hold 1-60:LEFT", 20, 114, 114},
                          {"--hold 1-60:RIGHT", 220, 114, 114},
                          {"--hold 1-60:UP", 114, 20, 114},
                          {"--hold 1-60:DOWN", 114, 220, 114},
                          {"--hold 1-60:S", 114, 114, 20}};
    std::vector<uint8_t> cart = cartridge(body, 0xFF);
    for (const Case &c : cases) {
        std::vector<std::string> input;
        if (*c.hold) input.push_back(c.hold);
        roms_test::Run run = run_headless(cart, 60, input);
        EXPECT_EQ(run.a, c.pot0) << "'" << c.hold << "' sPOT0";
        EXPECT_EQ(run.x, c.pot1) << "'" << c.hold << "' sPOT1";
        EXPECT_EQ(run.y, c.pot2) << "'" << c.hold << "' sPOT2";
    }
}

TEST(BiosCriticalFlag, SkipsTheDeferredVerticalBlankButNotTheClock) {
    for (int critical : {0, 1}) {
        std::string body = R"(
start:
    lda DfrVBIVec
    sta $3002
    lda DfrVBIVec + 1
    sta $3003
    lda #<deferred
    sta DfrVBIVec
    lda #>deferred
    sta DfrVBIVec + 1
    lda #)" + std::to_string(critical) +
                           R"(
    sta CRIT_CODE_FLAG
@loop:
    ldx RTC_LO
    ldy $3000
    jmp @loop
deferred:
    inc $3000
    jmp ($3002)
)";
        roms_test::Run run = run_headless(cartridge(body, 0xFF), 60);
        EXPECT_GT(run.x, 50u) << "critical " << critical << ": the clock";
        if (critical)
            EXPECT_EQ(run.y, 0u) << "the deferred handler ran";
        else
            EXPECT_GT(run.y, 50u) << "the deferred handler did not run every frame";
    }
}

// Each handler leaves its mark in $3000 and goes on through the vector it replaced; the keypad's
// keeps the first key number it is given in $3001.
const char *const dispatch_handlers = R"(
hook:
    ldx #5
@save:
    lda KeyContVec,x
    sta $3010,x
    dex
    bpl @save
    lda #<key
    sta KeyContVec
    lda #>key
    sta KeyContVec + 1
    lda #<break
    sta BREAKVec
    lda #>break
    sta BREAKVec + 1
    lda #<brk_instruction
    sta BRKIRQVec
    lda #>brk_instruction
    sta BRKIRQVec + 1
    lda #IRQ_KEY | IRQ_BREAK
    sta sIRQEN
    sta IRQEN
    rts
key:
    ldx $3003
    bne @seen
    sta $3001
    inc $3003
@seen:
    lda #1
    sta $3000
    jmp ($3010)
break:
    lda #2
    sta $3000
    jmp ($3012)
brk_instruction:
    lda #3
    sta $3000
    jmp ($3014)
)";

TEST(BiosIrq, EachSourceReachesItsVector) {
    struct Case {
        const char *name;
        const char *input;
        const char *before_loop;
        unsigned mark;
    };
    const Case cases[] = {
        {"nothing", "", "", 0},
        {"keypad 1", "--press 20:1", "", 1},
        {"BREAK key", "--press 20:M", "", 2},
        {"BRK instruction", "", "brk\n    .byte 0\n", 3},
    };
    for (const Case &c : cases) {
        std::string body = std::string("start:\n    jsr hook\n    ") + c.before_loop +
                           "@loop:\n    ldy $3000\n    jmp @loop\n" + dispatch_handlers;
        std::vector<std::string> input;
        if (*c.input) input.push_back(c.input);
        roms_test::Run run = run_headless(cartridge(body, 0xFF), 30, input);
        EXPECT_EQ(run.y, c.mark) << c.name << "\n" << run.output;
    }
}

TEST(BiosIrq, KeypadContinuationReceivesTheKeyNumber) {
    struct Case {
        const char *key;
        unsigned number;
    };
    const Case cases[] = {{"0", 0x00},  {"1", 0x01},  {"2", 0x02},  {"3", 0x03},  {"4", 0x04},
                          {"5", 0x05},  {"6", 0x06},  {"7", 0x07},  {"8", 0x08},  {"9", 0x09},
                          {"F5", 0x0A}, {"F6", 0x0B}, {"F1", 0x0C}, {"F2", 0x0D}, {"F3", 0x0E}};
    std::string body =
        std::string("start:\n    jsr hook\n@loop:\n    ldx $3003\n    ldy $3001\n    jmp @loop\n") +
        dispatch_handlers;
    std::vector<uint8_t> cart = cartridge(body, 0xFF);
    for (const Case &c : cases) {
        roms_test::Run run = run_headless(cart, 40, {std::string("--press 20:") + c.key});
        EXPECT_EQ(run.x, 1u) << "key " << c.key << " never reached KeyContVec";
        EXPECT_EQ(run.y, c.number) << "key " << c.key;
    }
}

// A runtime that keeps its own data in sIRQEN (GARBAGE, advanced all the time when CHANGING) and
// writes ENABLES to IRQEN directly. The keypad continuation counts the changes of key number in
// $3002 and keeps the last number in $3001; BREAKVec counts in $3003.
const char *const direct_enables = R"(
start:
    lda #<key
    sta KeyContVec
    lda #>key
    sta KeyContVec + 1
    lda #<break
    sta BREAKVec
    lda #>break
    sta BREAKVec + 1
    lda #$FF
    sta $3001
    lda #ENABLES
    sta IRQEN
    lda #GARBAGE
    sta sIRQEN
@loop:
.if CHANGING
    inc sIRQEN
.endif
    lda $3001
    ldx $3002
    ldy $3003
    jmp @loop
key:
    cmp $3001
    beq @same
    sta $3001
    inc $3002
@same:
    jmp xit
break:
    inc $3003
xit:
    pla
    tay
    pla
    tax
    pla
    rti
)";

TEST(BiosIrq, ServesPokeysPendingInterruptWhateverSirqenHolds) {
    struct Case {
        const char *garbage;
        bool changing;
    };
    const Case cases[] = {{"$00", false}, {"$3F", false}, {"$80", false}, {"$00", true}};
    for (const Case &c : cases) {
        std::string name = std::string("sIRQEN ") + c.garbage + (c.changing ? " counting" : "");
        auto cart = [&](const char *enables) {
            return cartridge(std::string("GARBAGE = ") + c.garbage + "\nCHANGING = " +
                                 (c.changing ? "1" : "0") + "\nENABLES = " + enables + "\n" + direct_enables,
                             0xFF);
        };
        roms_test::Run keys =
            run_headless(cart("IRQ_KEY"), 120, {"--press 20:1", "--press 45:5", "--press 70:F6"});
        EXPECT_EQ(keys.a, 0x0Bu) << name << ": the last key";
        EXPECT_EQ(keys.x, 3u) << name << ": keys served, each with the keypad enabled again";
        roms_test::Run breaks =
            run_headless(cart("IRQ_KEY | IRQ_BREAK"), 80, {"--press 20:M", "--press 50:M"});
        EXPECT_GE(breaks.y, 2u) << name << ": BREAKs served, each with BREAK enabled again";
        EXPECT_EQ(breaks.x, 0u) << name << ": BREAK taken for a key";
    }
}

TEST(BiosInterrupts, ReturnWithTheRegistersIntact) {
    // Display-list interrupts on every text line, keypad and BREAK interrupts, and a BRK in the loop.
    // The interrupts may end the run anywhere, so the loop reports on the screen: a green background
    // while every register holds, red for good once one differs.
    std::string body = std::string(R"(
start:
    jsr hook
    lda #<dl
    sta sDLISTL
    lda #>dl
    sta sDLISTH
    lda #$C8
    sta sCOLBK
    lda #$A5
    ldx #$5A
    ldy #$C3
@loop:
    cmp #$A5
    bne @broken
    cpx #$5A
    bne @broken
    cpy #$C3
    bne @broken
    brk
    .byte 0
    jmp @loop
@broken:
    lda #$44
    sta sCOLBK
@dead:
    jmp @dead
dl:
    .byte $70, $70, $F0, $82, $82, $82, $82, $82, $82, $8F, $41, <dl, >dl
)") + dispatch_handlers;
    roms_test::Run run = run_headless(cartridge(body, 0xFF), 120,
                                      {"--press 20:1", "--press 40:M", "--press 60:5", "--press 80:M"});
    EXPECT_EQ(run.pixel(10, 10), 0xC8) << run.output;
}

// A timer handler installed the documented way: its address in the timer's vector (POKEYT1Vec,
// POKEYT2Vec, or POKEYT3Vec for timer 4: cc65's VTIMR1, 2 and 4), the timer's bit in sIRQEN and
// IRQEN. The BIOS acknowledges the interrupt and enters the handler with A, X and Y saved; the
// handler counts in $80-$81 and returns through XITVBI. The main loop checks that its registers
// hold, and marks $82 for good if one does not.
std::string timer_counter(int timer, int audctl, int audf) {
    const std::string n = std::to_string(timer);
    return "VECTOR = POKEYT" + std::to_string(timer == 4 ? 3 : timer) + "Vec\nAUDF = AUDF" + n +
           "\nTIMER_BIT = IRQ_TIMER" + n + "\nCONTROL = " + std::to_string(audctl) +
           "\nDIVIDER = " + std::to_string(audf) + R"(
start:
    lda #<timer
    sta VECTOR
    lda #>timer
    sta VECTOR + 1
    lda #CONTROL
    sta AUDCTL
    lda #DIVIDER
    sta AUDF
    sta STIMER
    lda sIRQEN
    ora #TIMER_BIT
    sta sIRQEN
    sta IRQEN
    lda #$A5
    sta $83
    ldx #$5A
    ldy #$C3
@loop:
    cmp #$A5
    bne @broken
    cpx #$5A
    bne @broken
    cpy #$C3
    bne @broken
    jmp @loop
@broken:
    lda #1
    sta $82
    jmp @broken
timer:
    inc $80
    bne :+
    inc $81
:   jmp XITVBI
)";
}

// Counted over 30 frames at the documents' worked periods. An interrupt that falls due twice while
// the vertical blank's handler runs is taken once: at 259 cycles that can lose one a frame. The
// standard model's POKEY has no timers, so there the same cartridge just runs.
TEST(BiosIrq, ATimerHandlerInstalledThroughItsVectorGetsItsInterrupts) {
    struct Case {
        const char *name;
        Model model;
        int timer, audctl, audf;
        double per_frame;
    };
    const Case cases[] = {
        {"64 kHz, AUDF1 = $1B: 784 cycles", Model::console, 1, 0x00, 0x1B, 29868.0 / 784},
        {"1.79 MHz, AUDF1 = $FF: 259 cycles", Model::console, 1, 0x40, 0xFF, 29868.0 / 259},
        {"timer 2 at 64 kHz, AUDF2 = $FF: 7,168 cycles", Model::console, 2, 0x00, 0xFF, 29868.0 / 7168},
        {"timer 4 at 15 kHz, AUDF4 = 9: 1,140 cycles", Model::console, 4, 0x01, 9, 29868.0 / 1140},
        {"the standard model", Model::standard, 1, 0x40, 0xFF, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = std::make_unique<Machine>();
        m->model = c.model;
        wex_test::start_machine(*m, cartridge(timer_counter(c.timer, c.audctl, c.audf), 0xFF));
        for (int f = 0; f < 20; ++f) run_frame(*m);
        const int before = m->mem[0x80] | m->mem[0x81] << 8;
        for (int f = 0; f < 30; ++f) run_frame(*m);
        const int counted = (m->mem[0x80] | m->mem[0x81] << 8) - before;
        EXPECT_LE(counted, 30 * c.per_frame + 1);
        EXPECT_GE(counted, 30 * c.per_frame - (c.per_frame > 100 ? 30 : 0) - 1);
        EXPECT_EQ(m->mem[0x83], 0xA5) << "the cartridge did not start";
        EXPECT_EQ(m->mem[0x82], 0) << "a register changed under the main loop";
    }
}

} // namespace
