// Probe cartridges of our own on our BIOS, in the console model: what a program sees of the keypad
// scan, SKSTAT and the pots, frame by frame as the host gives its input.
#include "machine/machine.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr uint16_t started = 0x05FE;

// `body` at $4000 with the hardware names in scope, started by our BIOS at once at `start`, once
// the BIOS has cleared the RAM and set $05FE.
std::vector<uint8_t> probe(const std::string &body) {
    return wex_test::assemble(".include \"" WEX_SOURCE_DIR "/roms/hardware.inc\"\n"
                              "        .org $4000\n"
                              "entry:  lda #$A5\n"
                              "        sta $05FE\n"
                              "        jmp start\n" +
                                  body +
                                  "\n        .res CARTDIAG - *, $FF\n"
                                  "        .byte $FF\n"
                                  "        .word entry\n",
                              0x4000, 0x8000);
}

class ConsoleProbe : public wex_test::MachineTest {
  protected:
    void start(const std::string &body) {
        m.model = Model::console;
        wex_test::start_machine(m, probe(body));
        for (int f = 0; f < 20 && m.mem[started] != 0xA5; ++f) frames(1);
        ASSERT_EQ(m.mem[started], 0xA5) << "the probe never started";
        frames(1);
    }
    void frames(int n, uint16_t first_keys = 0, uint16_t second_keys = 0) {
        for (int f = 0; f < n; ++f) {
            m.input.controller[0].keypad = first_keys;
            m.input.controller[1].keypad = second_keys;
            run_frame(m);
        }
    }
    unsigned word(uint16_t at) const { return m.mem[at] | m.mem[at + 1] << 8; }
};

// The keypad continuation counts its calls in $80-$81; then `main`.
std::string counting_keys(int skctl, const std::string &main) {
    return R"(
start:  lda #<key
        sta KeyContVec
        lda #>key
        sta KeyContVec + 1
        lda #)" +
           std::to_string(skctl) +
           R"(
        sta SKCTL
)" + main + R"(
key:    inc $80
        bne :+
        inc $81
:       jmp XITVBI
)";
}

// The processor's IRQ straight through ImmIRQVec to a handler that counts in $80-$81 and
// acknowledges at once, with ANTIC's DMA and the vertical blank's NMI off, so that no interrupt
// waits for another's end.
std::string counting_interrupts(int skctl) {
    return R"(
start:  lda #<irq
        sta ImmIRQVec
        lda #>irq
        sta ImmIRQVec + 1
        lda #0
        sta sDMACTL
        lda #)" +
           std::to_string(skctl) +
           R"(
        sta SKCTL
loop:   jmp loop
irq:    pha
        inc $80
        bne :+
        inc $81
:       lda #0
        sta IRQEN
        lda #IRQ_KEY
        sta IRQEN
        pla
        rti
)";
}

// One key position a line, all 64 every 64 lines, and a keypad code found at four of them: a key
// held for 10 frames (2,620 lines) is found about 164 times without debounce. With debounce it
// interrupts once, and again only when pressed anew.
TEST_F(ConsoleProbe, AHeldKeyInterruptsAtEveryFindWithoutDebounceAndOnceWithIt) {
    struct Case {
        const char *name;
        int skctl;
        unsigned per_press;
    };
    const Case cases[] = {{"debounce off", 0x02, 164}, {"debounce on", 0x03, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(counting_interrupts(c.skctl));
        ASSERT_EQ(word(0x80), 0u);
        frames(10, 1 << 5);
        EXPECT_NEAR(word(0x80), c.per_press, 2);
        frames(5);
        const unsigned after_first = word(0x80);
        EXPECT_NEAR(after_first, c.per_press, 2) << "nothing once the key is let go";
        frames(10, 1 << 5);
        EXPECT_NEAR(word(0x80) - after_first, c.per_press, 2);
    }
}

// A game that pauses until the next keypad interrupt, with Pause held down from before: without
// debounce the held key's next find ends the wait, counted in $83.
TEST_F(ConsoleProbe, APauseWaitingForTheNextKeyIsReleasedByAHeldKey) {
    start(counting_keys(0x02, R"(
wait:   lda $80
:       cmp $80
        beq :-
        inc $83
        jmp wait
)"));
    frames(3, 1 << key_pause);
    EXPECT_GE(m.mem[0x83], 2);
}

// The main loop copies SKSTAT to $90 and KBCODE to $91, with CONSOL choosing the second controller
// and debounce on, so that no key comes while the last one's interrupt waits.
TEST_F(ConsoleProbe, SkstatAndKbcodeDescribeTheSelectedController) {
    struct Case {
        const char *name;
        uint16_t first_keys, second_keys;
        bool first_top, second_top;
        uint8_t skstat;
        int code; // KBCODE's bits 1-4, -1 when no key is delivered
    };
    // clang-format off
    const Case cases[] = {
        {"nothing",                             0,      0,              false, false, 0xFF, -1},
        {"# on the second controller",          0,      1 << key_hash, false, false, 0xFB, keypad_code[key_hash]},
        {"a key on the first does not count",   1 << 3, 0,              false, false, 0xFF, -1},
        {"the second's upper button is SHIFT",  0,      0,              false, true,  0xF7, -1},
        {"the first's is not seen",             0,      0,              true,  false, 0xFF, -1},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(R"(
start:  lda #$05        ; the second controller, pots on
        sta CONSOL
        lda #$03
        sta SKCTL
loop:   lda SKSTAT
        sta $90
        lda KBCODE
        sta $91
        jmp loop
)");
        const uint8_t kbcode_before = m.mem[0x91];
        m.input.controller[0].top_button = c.first_top;
        m.input.controller[1].top_button = c.second_top;
        frames(3, c.first_keys, c.second_keys);
        EXPECT_EQ(m.mem[0x90], c.skstat);
        if (c.code < 0)
            EXPECT_EQ(m.mem[0x91], kbcode_before);
        else
            EXPECT_EQ(m.mem[0x91] >> 1 & 15, c.code);
    }
}

// POTGO, then POT0-POT3 and ALLPOT read once a line for 240 lines into $0600 on, with ANTIC's DMA
// and the BIOS's vertical blank (which starts a scan of its own) off.
std::string pot_reader(int skctl) {
    return R"(
start:  lda #0
        sta NMIEN
        sta DMACTL
        lda #)" +
           std::to_string(skctl) +
           R"(
        sta SKCTL
        sta WSYNC
        sta POTGO
        ldx #0
line:   sta WSYNC
        lda POT0
        sta $0600,x
        lda POT0 + 1
        sta $0700,x
        lda POT0 + 2
        sta $0800,x
        lda POT0 + 3
        sta $0900,x
        lda ALLPOT
        sta $0A00,x
        inx
        cpx #240
        bne line
        lda #$A5
        sta $05FF
loop:   jmp loop
)";
}

// Each pot counts one a line from POTGO until it reaches its stick's value, and its ALLPOT bit is
// set while it counts; with no controller behind them POT4-POT7 count to the end of the scan.
TEST_F(ConsoleProbe, PotsCountALineAtATimeAfterPotgo) {
    const uint8_t values[4] = {100, 50, 227, 1};
    m.input.controller[0].pot_x = values[0];
    m.input.controller[0].pot_y = values[1];
    m.input.controller[1].pot_x = values[2];
    m.input.controller[1].pot_y = values[3];
    start(pot_reader(0x02));
    for (int f = 0; f < 10 && m.mem[0x05FF] != 0xA5; ++f) run_frame(m);
    ASSERT_EQ(m.mem[0x05FF], 0xA5);
    const int first = m.mem[0x0600];
    EXPECT_LE(first, 1) << "the first read comes a line after POTGO";
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(testing::Message() << "POT" << n);
        for (int line = 0; line < 240; ++line) {
            const int expected = std::min(first + line, int{values[n]});
            ASSERT_EQ(m.mem[0x0600 + 0x100 * n + line], expected) << "line " << line;
            ASSERT_EQ(m.mem[0x0A00 + line] >> n & 1, expected < values[n]) << "ALLPOT at line " << line;
        }
    }
    EXPECT_EQ(m.mem[0x0A00 + 239] & 0xF0, first + 239 < 228 ? 0xF0 : 0x00) << "POT4-POT7";
    EXPECT_EQ(m.mem[0x0A00 + 100] & 0xF0, 0xF0);
}

// Fast pot scan counts every cycle: the whole scan is over within two lines.
TEST_F(ConsoleProbe, FastPotScanEndsWithinTwoLines) {
    m.input.controller[0].pot_x = 200;
    m.input.controller[1].pot_y = 3;
    start(pot_reader(0x06));
    for (int f = 0; f < 10 && m.mem[0x05FF] != 0xA5; ++f) run_frame(m);
    ASSERT_EQ(m.mem[0x05FF], 0xA5);
    EXPECT_NE(m.mem[0x0A00], 0) << "still counting a line after POTGO";
    EXPECT_EQ(m.mem[0x0A00 + 2], 0);
    EXPECT_EQ(m.mem[0x0600 + 2], 200);
    EXPECT_EQ(m.mem[0x0900 + 2], 3);
}

} // namespace
