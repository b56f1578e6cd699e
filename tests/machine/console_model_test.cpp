// The console model: its processor's interrupt rules and jam, and its time. Probe cartridges of our own
// count the cycles the processor has left on lines of each kind, and the figures come out as the
// public hardware documents give them.
#include "machine/machine.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using wex_test::assemble;

namespace {

constexpr uint16_t results = 0x0600, done_flag = 0x05FF;
constexpr uint8_t done = 0xA5;

struct LineCase {
    const char *name;
    uint8_t dmactl;
    const char *display_list; // a label of the probe's
    int vcount;               // the line measured is 2 * vcount + 1
    int cycles;               // the documents' figure
};

// Display lists: a row's first line falls on an odd line when a one-line blank ($00) comes first.
// clang-format off
const LineCase line_cases[] = {
    {"DMA off",                                   0x00, "dl_blank", 20, 105},
    {"blank line",                                0x22, "dl_blank", 20, 105},
    {"blank line, single-line players and missiles", 0x3E, "dl_blank", 20, 100},
    {"blank line, double-line players and missiles", 0x2E, "dl_blank", 20, 100},
    {"40-column text, narrow, first line",        0x21, "dl_text2", 20, 47},
    {"40-column text, narrow, other line",        0x21, "dl_text2", 21, 73},
    {"40-column text, normal, first line",        0x22, "dl_text2", 20, 32},
    {"40-column text, normal, other line",        0x22, "dl_text2", 21, 65},
    {"40-column text, wide, first line",          0x23, "dl_text2", 20, 17},
    {"40-column text, wide, other line",          0x23, "dl_text2", 21, 57},
    {"40-column text scrolled, normal, first line", 0x22, "dl_scroll2", 20, 17},
    {"40-column text scrolled, normal, other line", 0x22, "dl_scroll2", 21, 57},
    {"40-column text and sprites, first line",    0x3E, "dl_text2", 20, 27},
    {"40-column text and sprites, other line",    0x3E, "dl_text2", 21, 60},
    {"20-column text, normal, first line",        0x22, "dl_text6", 20, 64},
    {"20-column text, normal, other line",        0x22, "dl_text6", 21, 85},
    {"bitmap mode F, narrow",                     0x21, "dl_f", 20, 72},
    {"bitmap mode F, normal",                     0x22, "dl_f", 20, 64},
    {"bitmap mode F, wide",                       0x23, "dl_f", 20, 56},
    {"bitmap mode D, normal, first line",         0x22, "dl_d_odd", 20, 64},
    {"bitmap mode D, normal, second line",        0x22, "dl_d", 20, 105},
};
// clang-format on
constexpr int line_case_count = sizeof line_cases / sizeof line_cases[0];

// For each case, for X = 0, 2, 3 ... 120 in turn, once a frame: wait for line 2v, STA WSYNC, spend X
// cycles, STA WSYNC again and read VCOUNT. The second store makes line 2v+1's release point while
// X + 4 (its own cycles) fit in the line's cycles, and VCOUNT then still reads v. The first X that
// misses is stored as X + 3, the cycles of line 2v+1.
std::string probe_source() {
    std::string lo = "dl_lo:", hi = "dl_hi:", dma = "dmactl:", lines = "vtarget:";
    for (const LineCase &c : line_cases) {
        lo += std::string("\n        .byte <") + c.display_list;
        hi += std::string("\n        .byte >") + c.display_list;
        dma += "\n        .byte " + std::to_string(c.dmactl);
        lines += "\n        .byte " + std::to_string(c.vcount);
    }
    return R"(
WSYNC = $D40A
VCOUNT = $D40B
target = $C0
xval = $C4
case = $C5
ptr = $C2
        .org $4000
)" + std::string(wex_test::delay_macro) +
           R"(
start:  sei
        cld
        ldx #$FF
        txs
        lda #0
        sta $D40E       ; NMIEN: no interrupts
        sta case
        lda #$20
        sta $D407       ; PMBASE
case_loop:
        ldy case
        lda dl_lo,y
        sta $D402
        lda dl_hi,y
        sta $D403
        lda dmactl,y
        sta $D400
        lda vtarget,y
        sta target
        ; into the next frame, which starts the new display list
w1:     lda VCOUNT
        cmp #$70
        bne w1
w2:     lda VCOUNT
        cmp #$04
        bne w2
        lda #0
        sta xval
x_loop: lda xval
        asl
        tax
        lda blocks,x
        sta ptr
        lda blocks+1,x
        sta ptr+1
        jmp (ptr)
measured:
        cmp target
        bne missed
        inc xval
        lda xval
        cmp #121
        bne x_loop
        lda #0
        beq store
missed: lda xval
        clc
        adc #3
store:  ldy case
        sta $0600,y
        inc case
        lda case
        cmp #)" +
           std::to_string(line_case_count) +
           R"(
        bne case_loop
        lda #$A5
        sta $05FF
forever: jmp forever

.repeat 121, n
.ident(.sprintf("block%d", n)):
:       lda VCOUNT
        cmp target
        beq :-
:       lda VCOUNT
        cmp target
        bne :-
        sta WSYNC
        delay n
        sta WSYNC
        lda VCOUNT
        jmp measured
.endrep

blocks:
.repeat 121, n
        .word .ident(.sprintf("block%d", n))
.endrep

)" + lo + "\n" +
           hi + "\n" + dma + "\n" + lines +
           R"(

dl_blank:
        .repeat 30
        .byte $70
        .endrep
        .byte $41, <dl_blank, >dl_blank
dl_text2:
        .byte $70, $70, $70, $00, $42, <$4000, >$4000
        .repeat 25
        .byte $02
        .endrep
        .byte $41, <dl_text2, >dl_text2
dl_scroll2:
        .byte $70, $70, $70, $00, $52, <$4000, >$4000
        .repeat 25
        .byte $12
        .endrep
        .byte $41, <dl_scroll2, >dl_scroll2
dl_text6:
        .byte $70, $70, $70, $00, $46, <$4000, >$4000
        .repeat 25
        .byte $06
        .endrep
        .byte $41, <dl_text6, >dl_text6
dl_f:
        .byte $70, $70, $70, $4F, <$4000, >$4000
        .repeat 100
        .byte $0F
        .endrep
        .byte $41, <dl_f, >dl_f
dl_d:
        .byte $70, $70, $70, $4D, <$4000, >$4000
        .repeat 90
        .byte $0D
        .endrep
        .byte $41, <dl_d, >dl_d
dl_d_odd:
        .byte $70, $70, $70, $00, $4D, <$4000, >$4000
        .repeat 90
        .byte $0D
        .endrep
        .byte $41, <dl_d_odd, >dl_d_odd

        .res $BFFD - *, $FF
        .byte $FF       ; a diagnostic cartridge: our BIOS starts it at once
        .word start
)";
}

class ConsoleTiming : public wex_test::MachineTest {
  protected:
    void start(const std::vector<uint8_t> &cart) {
        m.model = Model::console;
        wex_test::start_machine(m, cart);
    }
};

TEST_F(ConsoleTiming, ProbesCountTheDocumentedCyclesOnEachKindOfLine) {
    start(wex_test::assemble(probe_source(), 0x4000, 0x8000));
    // 122 frames a case at most.
    for (int frame = 0; frame < 130 * line_case_count && m.mem[done_flag] != done; ++frame) run_frame(m);
    ASSERT_EQ(m.mem[done_flag], done) << "the probe did not finish";
    for (int i = 0; i < line_case_count; ++i) {
        const LineCase &c = line_cases[i];
        EXPECT_NEAR(m.mem[results + i], c.cycles, 2) << c.name;
    }
}

// A frame of the manual's 40 x 24 text screen leaves the processor 29,868 - 10,838 cycles; with DMA
// off it has 105 of every line's 114.
TEST_F(ConsoleTiming, AFrameOfTextLeavesTheProcessorWhatTheManualSays) {
    const struct {
        const char *name;
        uint8_t dmactl;
        int cycles;
    } cases[] = {{"40 x 24 text", 0x22, 29868 - 10838}, {"DMA off", 0x00, 262 * 105}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(assemble(R"(
        .org $4000
start:  lda #0
        sta $D40E
        lda #<dl
        sta $D402
        lda #>dl
        sta $D403
        lda #)" + std::to_string(c.dmactl) +
                           R"(
        sta $D400
loop:   jmp loop
dl:     .byte $70, $70, $70, $42, <$4000, >$4000
        .repeat 23
        .byte $02
        .endrep
        .byte $41, <dl, >dl
        .res $BFFD - *, $FF
        .byte $FF
        .word start
)",
                       0x4000, 0x8000));
        // Past the BIOS's start, which clears the RAM first.
        for (int f = 0; f < 20; ++f) run_frame(m);
        ASSERT_EQ(m.mem[0xD400], c.dmactl);
        const uint64_t frame = m.antic.frames;
        int cycles = 0;
        while (m.antic.frames == frame) {
            step6502(m);
            cycles += m.cpu.clockticks6502;
        }
        EXPECT_NEAR(cycles, c.cycles, 3);
    }
}

// A BIOS whose NMI and IRQ handlers count in $90 and $91; the IRQ handler acknowledges by disabling.
std::vector<uint8_t> counting_bios() {
    return assemble(R"(
        .org $F800
reset:  jmp ($BFFE)
nmi:    inc $90
        rti
irq:    inc $91
        pha
        lda #0
        sta $E80E
        pla
        rti
        .res $FFFA - *, $FF
        .word nmi, reset, irq
)",
                    0xF800, 0x800);
}

class ConsoleProcessor : public wex_test::MachineTest {
  protected:
    // `code` at $4000 on the counting BIOS.
    void start(const std::string &code) {
        const std::vector<uint8_t> bios = counting_bios();
        const std::vector<uint8_t> cart = assemble("        .org $4000\nstart:\n" + code +
                                                       "\n        .res $BFFE - *, $FF\n        .word start\n",
                                                   0x4000, 0x8000);
        m.model = Model::console;
        clear_machine(m);
        ASSERT_EQ(loadROM(m, bios.data(), bios.size()), 0);
        ASSERT_EQ(loadCART(m, cart.data(), cart.size()), 0);
        reset_machine(m);
    }
    uint16_t vector(uint16_t at) { return static_cast<uint16_t>(m.mem[at] | m.mem[at + 1] << 8); }
};

TEST_F(ConsoleProcessor, ResetAsTheChipDoesIt) {
    start("loop: jmp loop");
    EXPECT_EQ(m.cpu.pc_reg, vector(0xFFFC));
    EXPECT_EQ(m.cpu.s_reg, 0xFD);
    EXPECT_EQ(m.cpu.flag_reg, FLAG_U | FLAG_I);
    EXPECT_NE(log.text().find("Machine model: console\n"), std::string::npos) << log.text();
}

// IRQ is POKEY's level: held off while I is set, taken after the instruction that follows CLI, and
// over once the handler acknowledges it.
TEST_F(ConsoleProcessor, IrqIsALevelThatTheIFlagHoldsOff) {
    start(R"(
        sei
        lda #0
        sta $D40E
        lda #$40
        sta $E80E       ; IRQEN: keyboard
wait:   lda $93
        beq wait
        jmp go
        .res $4040 - *, $EA
go:     cli             ; $4040
        nop             ; $4041, runs before the IRQ
        nop             ; $4042, where the IRQ returns
loop:   jmp loop
)");
    for (int f = 0; f < 2; ++f) run_frame(m);
    pokey_interrupt(m, irq_keyboard);
    for (int f = 0; f < 2; ++f) run_frame(m);
    EXPECT_EQ(m.mem[0x91], 0) << "taken with I set";
    m.mem[0x93] = 1;
    for (int i = 0; i < 100 && m.cpu.pc_reg != 0x4041; ++i) step6502(m);
    ASSERT_EQ(m.cpu.pc_reg, 0x4041);
    step6502(m);
    EXPECT_EQ(m.cpu.pc_reg, vector(0xFFFE)) << "the NOP after CLI ran, then the IRQ";
    EXPECT_EQ(m.cpu.clockticks6502, 2 + 7);
    EXPECT_EQ(m.mem[0x100 + m.cpu.s_reg + 2], 0x42);
    EXPECT_EQ(m.mem[0x100 + m.cpu.s_reg + 3], 0x40);
    EXPECT_EQ(m.mem[0x100 + m.cpu.s_reg + 1] & FLAG_B, 0) << "B clear in the pushed status";
    for (int f = 0; f < 3; ++f) run_frame(m);
    EXPECT_EQ(m.mem[0x91], 1) << "acknowledged, so taken once";
}

TEST_F(ConsoleProcessor, NmiTakesSevenCyclesAndEveryVerticalBlankHasOne) {
    start(R"(
        lda #$40
        sta $D40E       ; NMIEN: the vertical blank
loop:   jmp loop
)");
    run_frame(m);
    const uint8_t s = m.cpu.s_reg, count = m.mem[0x90];
    const int64_t ticks = m.cpu.totalticks;
    const int left = m.antic.tickstoHSYNC;
    nmi6502(m);
    EXPECT_EQ(m.cpu.pc_reg, vector(0xFFFA));
    EXPECT_EQ(m.cpu.s_reg, static_cast<uint8_t>(s - 3));
    EXPECT_EQ(m.cpu.totalticks - ticks, 7);
    EXPECT_EQ(left - m.antic.tickstoHSYNC, 7) << "charged to the line";
    EXPECT_NE(m.cpu.flag_reg & FLAG_I, 0);
    for (int f = 0; f < 10; ++f) run_frame(m);
    EXPECT_EQ(m.mem[0x90], count + 1 + 10);
}

// A JAM opcode stops the processor until reset, takes no interrupts, and is said once in the log.
TEST_F(ConsoleProcessor, JamStopsTheProcessorUntilReset) {
    start(R"(
        lda #$40
        sta $D40E
        ldx #0
        ldy #0
wait:   dex
        bne wait
        dey
        bne wait
        .byte $12       ; JAM
)");
    const std::string jam = "Processor jammed by opcode 12 at ";
    for (int f = 0; f < 20 && !m.cpu.jammed; ++f) run_frame(m);
    ASSERT_TRUE(m.cpu.jammed);
    const uint16_t pc = m.cpu.pc_reg;
    EXPECT_EQ(m.mem[pc], 0x12);
    const uint8_t nmis = m.mem[0x90];
    EXPECT_GT(nmis, 0);
    for (int f = 0; f < 5; ++f) run_frame(m);
    EXPECT_EQ(m.cpu.pc_reg, pc);
    EXPECT_EQ(m.mem[0x90], nmis) << "no NMI while jammed";
    std::string text = log.text();
    char line[80];
    std::snprintf(line, sizeof line, "%s%04X until reset\n", jam.c_str(), pc);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(jam), text.rfind(jam)) << "once";
    reset_machine(m);
    EXPECT_FALSE(m.cpu.jammed);
    EXPECT_EQ(m.cpu.pc_reg, vector(0xFFFC));
    for (int f = 0; f < 20 && !m.cpu.jammed; ++f) run_frame(m);
    run_frame(m);
    text = log.text();
    EXPECT_NE(text.find(jam), text.rfind(jam)) << "said again for the jam after the reset";
}

} // namespace
