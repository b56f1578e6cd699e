#include "pokey/pokey.h"
#include "support/support.h"
#include "video_fixture.h"

using namespace video_test;

namespace {

constexpr uint16_t nmi_handler = 0x0600, irq_handler = 0x0700;

class AnticTest : public VideoTest {
  protected:
    void reset() override {
        VideoTest::reset();
        m.mem[DMACTL] = 0x22;
        poke(0xFFFA, {nmi_handler & 0xFF, nmi_handler >> 8});
        poke(0xFFFE, {irq_handler & 0xFF, irq_handler >> 8});
    }

    // The interrupt entries of one line step: each pushes three bytes.
    int interrupts_entered() {
        m.cpu.s_reg = 0xFF;
        m.cpu.nmi_busy = m.cpu.irq_busy = 0;
        line_step();
        return (0xFF - m.cpu.s_reg) / 3;
    }

    // Runs a frame from the wrap to line 259 and lists the lines on which NMIST gained bit 7 and
    // the processor was entered.
    std::vector<std::pair<int, int>> dli_lines() {
        std::vector<std::pair<int, int>> lines;
        start_frame();
        while (m.antic.vcount < 259) {
            m.antic.antic[1] = 0;
            const int entries = interrupts_entered();
            const int line = m.antic.vcount;
            // On line 248 the VBI is entered as well and leaves NMIST at $40.
            const bool dli = line == 248 ? entries == 2 : (m.antic.antic[1] & 0x80) || entries;
            if (dli) lines.push_back({line, entries});
        }
        return lines;
    }
};

// Lines -2 and -1 are the frame's last two, 260 and 261: VCOUNT reads 0 to $82, each value on two
// lines.
TEST_F(AnticTest, VcountReadsTheLineHalved) {
    const std::pair<int, uint8_t> cases[] = {{-2, 0x82},  {-1, 0x82},  {0, 0x00},   {1, 0x00},  {2, 0x01},
                                             {248, 0x7C}, {249, 0x7C}, {258, 0x81}, {259, 0x81}};
    for (auto [line, value] : cases) {
        m.antic.vcount = line;
        EXPECT_EQ(ANTICread(m, 0xD40B), value) << "line " << line;
        EXPECT_EQ(ANTICread(m, 0xD41B), value) << "line " << line << ", a repeat in the page";
    }
    int lines_with[256] = {};
    start_frame();
    for (int n = 0; n < 262; ++n) {
        ++lines_with[ANTICread(m, 0xD40B)];
        line_step();
    }
    EXPECT_EQ(m.antic.vcount, -2) << "a whole frame";
    for (int v = 0; v < 256; ++v) EXPECT_EQ(lines_with[v], v <= 0x82 ? 2 : 0) << "VCOUNT " << v;
}

TEST_F(AnticTest, RegisterReads) {
    m.antic.antic[1] = 0x40;
    for (uint16_t a : {0xD400, 0xD402, 0xD409, 0xD40A, 0xD40E, 0xD4F0})
        EXPECT_EQ(ANTICread(m, a), 0xFF) << std::hex << a;
    EXPECT_EQ(ANTICread(m, 0xD40F), 0x40);
    EXPECT_EQ(ANTICread(m, 0xD4FF), 0x40);
    EXPECT_EQ(ANTICread(m, 0xD40C), 0x00) << "no light pen";
    EXPECT_EQ(ANTICread(m, 0xD40D), 0x00) << "no light pen";
}

TEST_F(AnticTest, RegisterWrites) {
    struct Case {
        uint16_t address;
        bool stored;
    };
    const Case cases[] = {{0xD400, true},  {0xD401, true},  {0xD402, true}, {0xD403, true},  {0xD404, true},
                          {0xD405, true},  {0xD406, false}, {0xD407, true}, {0xD408, false}, {0xD409, true},
                          {0xD40B, false}, {0xD40C, false}, {0xD40D, false}};
    for (const Case &c : cases) {
        for (uint16_t mirror = c.address; mirror <= 0xD4FF; mirror += 0x10) {
            m.mem[c.address] = 0x00;
            m.antic.antic[0] = 0x11;
            m.antic.antic[1] = 0x22;
            ANTICwrite(m, mirror, 0x5A);
            EXPECT_EQ(m.mem[c.address], c.stored ? 0x5A : 0x00) << std::hex << mirror;
            if (mirror != c.address) {
                EXPECT_EQ(m.mem[mirror], 0x00) << std::hex << mirror << ": the base keeps it";
            }
            EXPECT_EQ(m.antic.antic[0], 0x11) << std::hex << mirror;
            EXPECT_EQ(m.antic.antic[1], 0x22) << std::hex << mirror;
        }
    }
    ANTICwrite(m, 0xD43E, 0xC0);
    EXPECT_EQ(m.antic.antic[0], 0xC0);
    EXPECT_EQ(m.mem[0xD40E], 0xC0);
    m.mem[0xD40F] = 0x40;
    ANTICwrite(m, 0xD4FF, 0xFF);
    EXPECT_EQ(m.antic.antic[1], 0x00) << "any write clears NMIST";
    EXPECT_EQ(m.mem[0xD40F], 0x00);
}

// A WSYNC write halts the processor until 7 cycles before the end of the line, or of the next line
// when the store ends at or after that point. The code runs from the start of line 8, whose draw is
// 20 cycles in; each case gives the cycles left in the line when its code begins.
TEST_F(AnticTest, WsyncHaltsUntilTheReleasePoint) {
    struct Case {
        const char *name;
        const char *code;
        int left;               // cycles left in the line when the code begins
        int instructions;       // run this many
        int cycles;             // that took this many cycles, halts included
        int line, tickstohsync; // and left the processor here
    };
    const Case cases[] = {
        {"from the line's start", "sta $D40A", 114, 1, 107, 8, 7},
        {"at a mirror of WSYNC", "sta $D4FA", 114, 1, 107, 8, 7},
        {"ending at the release point", "sta $D40A", 11, 1, 4, 8, 7},
        {"ending past it: the next line's", "sta $D40A", 10, 1, 4 + 6 + 107, 9, 7},
        {"ending in the next line", "sta $D40A", 2, 1, 4 + 105, 9, 7},
        {"two in a row cost two lines", "sta $D40A\nsta $D40A", 114, 2, 107 + 4 + 3 + 107, 9, 7},
        {"an indexed store", "ldx #0\nsta $D40A,x", 114, 2, 107, 8, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        poke(0x0400, wex_test::assemble(c.code, 0x0400, 8));
        poke(dlist, {0x4F, 0x00, 0x20});
        m.mem[screen_mem] = 0xFF;
        start_frame();
        run_to_line(7);
        updateANTIC(m); // line 8 begins; its draw is 20 cycles away
        m.antic.tickstilldraw -= 114 - c.left;
        m.antic.tickstoHSYNC = c.left;
        if (m.antic.tickstilldraw < 0) line_step_draw();
        m.cpu.pc_reg = 0x0400;
        const int64_t before = m.cpu.totalticks;
        for (int i = 0; i < c.instructions; ++i) step6502(m);
        EXPECT_EQ(m.cpu.totalticks - before, c.cycles);
        EXPECT_EQ(m.antic.vcount, c.line);
        EXPECT_EQ(m.antic.tickstoHSYNC, c.tickstohsync);
        EXPECT_GT(m.antic.tickstilldraw, 99) << "the line the halt ends on has been drawn";
        EXPECT_EQ(row_text(8), describe("1*8 B*312 .*64"));
        if (c.line == 9) {
            EXPECT_EQ(row_text(9), describe("B*320 .*64")) << "the line after it too";
        }
        EXPECT_EQ(m.mem[0xD40A], 0x00) << "not stored";
    }
}

// A loop of "STA WSYNC; JMP loop" steps one line a pass, and the frame goes on to its vertical blank.
TEST_F(AnticTest, AWsyncLoopLetsTheFrameGoOn) {
    poke(0x0400, wex_test::assemble("loop: sta $D40A\njmp loop\n", 0x0400, 8));
    m.cpu.pc_reg = 0x0400;
    run_frame(m);
    const int64_t first = m.cpu.totalticks;
    run_frame(m);
    EXPECT_EQ(m.cpu.totalticks - first, 262 * 114) << "a whole frame of cycles";
    EXPECT_EQ(m.antic.frames, 2u);
    const int64_t start = m.cpu.totalticks;
    const int line = m.antic.vcount;
    for (int pass = 0; pass < 10; ++pass) {
        step6502(m);
        step6502(m);
    }
    EXPECT_EQ(m.antic.vcount, line + 10);
    EXPECT_EQ(m.cpu.totalticks - start, 10 * 114);
}

struct DliCase {
    const char *name;
    std::vector<uint8_t> list; // from line 8
    int vscrol;
    std::vector<std::pair<int, int>> expected; // line, processor entries
};

std::vector<uint8_t> blank_lines_to(int line, std::vector<uint8_t> tail) {
    std::vector<uint8_t> list((line - 8) / 8, 0x70);
    for (int l = 8 + 8 * static_cast<int>(list.size()); l < line; ++l) list.push_back(0x00);
    list.insert(list.end(), tail.begin(), tail.end());
    return list;
}

const DliCase dli_cases[] = {
    {"one-line mode: the next line", {0x70, 0x70, 0x70, 0x8F}, 0, {{33, 1}}},
    {"one blank line: the next line", {0x80}, 0, {{9, 1}}},
    {"eight blank lines: their last", {0xF0}, 0, {{15, 1}}},
    {"text line: its eighth line", {0x82}, 0, {{15, 1}}},
    {"two in one frame", {0x82, 0x8F}, 0, {{15, 1}, {17, 1}}},
    {"on line 248: with the VBI, DLI first", blank_lines_to(241, {0xF0}), 0, {{248, 2}}},
    {"on line 249: never", blank_lines_to(242, {0xF0}), 0, {}},
    {"the line that ends a scrolled run: its cut last line", {0x22, 0x82}, 3, {{16, 1}}},
    {"scheduled before a JVB still fires", {0xA2, 0x41, 0x00, 0x10}, 5, {{15, 1}}},
};

TEST_F(AnticTest, DisplayListInterruptLines) {
    for (const DliCase &c : dli_cases) {
        SCOPED_TRACE(c.name);
        reset();
        m.antic.antic[0] = 0xC0;
        m.mem[VSCROL] = static_cast<uint8_t>(c.vscrol);
        poke(dlist, c.list);
        EXPECT_EQ(dli_lines(), c.expected);
    }
}

// A frame ends on the vertical blank's line step, where the host presents it: the VBI has been
// entered but none of its handler has run, NMIST reads $40 and the JVB wait is over.
TEST_F(AnticTest, VerticalBlankOrder) {
    poke(dlist, {0x41, dlist & 0xFF, dlist >> 8});
    poke(0x0400, {0x4C, 0x00, 0x04}); // JMP *
    m.antic.antic[0] = 0x40;
    frame_to(247);
    EXPECT_EQ(m.antic.finished, -1) << "the JVB wait lasts to the vertical blank";
    m.cpu.pc_reg = 0x0400;
    m.cpu.s_reg = 0xFF;
    run_frame(m);
    EXPECT_EQ(m.antic.vcount, 248);
    EXPECT_EQ(m.antic.antic[1], 0x40);
    EXPECT_EQ(m.mem[0xD40F], 0x40);
    EXPECT_EQ(m.cpu.s_reg, 0xFC) << "entered once, before the frame ends";
    EXPECT_EQ(m.cpu.pc_reg, nmi_handler);
    EXPECT_EQ(m.antic.finished, 0);
    EXPECT_EQ(m.antic.frames, 1u);
}

TEST_F(AnticTest, NmienOffRecordsButDoesNotInterrupt) {
    m.antic.antic[0] = 0x00;
    poke(dlist, {0x82});
    frame_to(14);
    EXPECT_EQ(interrupts_entered(), 0);
    EXPECT_EQ(m.antic.antic[1], 0x80);
    EXPECT_EQ(m.mem[0xD40F], 0x80);
    run_to_line(247);
    EXPECT_EQ(interrupts_entered(), 0);
    EXPECT_EQ(m.antic.antic[1], 0x40);
    m.antic.antic[0] = 0x80;
    frame_to(14);
    EXPECT_EQ(interrupts_entered(), 1) << "bit 7 enables the DLI alone";
    run_to_line(247);
    EXPECT_EQ(interrupts_entered(), 0);
}

// The upper buttons are the BREAK key.
TEST_F(AnticTest, SecondJoystickButtonRaisesBreakEveryVerticalBlank) {
    struct Case {
        const char *name;
        bool held[2];
        uint8_t irqen;
        uint8_t expected_irqst;
        uint16_t expected_pc;
    };
    const Case cases[] = {{"held, enabled", {true, false}, 0x80, 0x7F, irq_handler},
                          {"held, not enabled: no trace", {true, false}, 0x00, 0xFF, 0x1234},
                          {"released", {false, false}, 0x80, 0xFF, 0x1234},
                          {"the second controller's, enabled", {false, true}, 0x80, 0x7F, irq_handler}};
    for (const Case &c : cases) {
        reset();
        for (int n = 0; n < 2; ++n) m.input.controller[n].top_button = c.held[n];
        m.pokey.irqst = 0xFF;
        m.pokey.irqen = c.irqen;
        m.cpu.pc_reg = 0x1234;
        frame_to(248);
        EXPECT_EQ(m.pokey.irqst, c.expected_irqst) << c.name;
        EXPECT_EQ(m.cpu.pc_reg, c.expected_pc) << c.name;
        // Still held: raised again at the next vertical blank.
        m.pokey.irqst = 0xFF;
        frame_to(248);
        EXPECT_EQ(m.pokey.irqst, c.expected_irqst) << c.name << ", next frame";
    }
}

// The keypad scan runs on the step to line 246: the key the frame holds reaches KBCODE there.
TEST_F(AnticTest, KeypadScanOnTheStepTo246) {
    m.input.controller[0].keypad = 1 << 1;
    m.pokey.irqen = irq_keyboard;
    frame_to(244);
    line_step();
    EXPECT_EQ(m.mem[0xE809], 0x00) << "line 245";
    EXPECT_EQ(m.pokey.irqst, 0xFF) << "line 245";
    line_step();
    EXPECT_EQ(m.mem[0xE809], keypad_code[1] * 2 + 1) << "line 246";
    EXPECT_EQ(m.pokey.irqst, 0xFF & ~irq_keyboard) << "line 246";
    EXPECT_EQ(m.cpu.pc_reg, irq_handler) << "line 246";
}

// Each vertical blank turns the frame's emulated time into its samples: 29,868 cycles at 84 a
// sample are 355 or 356.
TEST_F(AnticTest, SoundOnceAFrameAtTheVerticalBlank) {
    Pokey_sound_init(m.sound, pokey_clock, sound_sample_rate, 1);
    m.frame_sound.count = -1;
    frame_to(247);
    EXPECT_EQ(m.frame_sound.count, -1) << "nothing before the vertical blank";
    run_to_line(248);
    EXPECT_EQ(m.frame_sound.count, 355);
    m.frame_sound.count = -1;
    run_to_line(259);
    EXPECT_EQ(m.frame_sound.count, -1) << "nothing after it";
    frame_to(248);
    EXPECT_EQ(m.frame_sound.count, 356) << "the fraction carried over";
}

TEST_F(AnticTest, NewDisplayListTakesEffectAtTheWrap) {
    poke(dlist, {0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70,
                 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70});
    poke(0x1800, {0x4F, 0x00, 0x20, 0x41, 0x00, 0x18});
    m.mem[screen_mem] = 0xFF;
    frame_to(100);
    ANTICwrite(m, 0xD402, 0x00);
    ANTICwrite(m, 0xD403, 0x18);
    const uint16_t before = m.antic.dladdr;
    run_to_line(248);
    EXPECT_EQ(before, dlist + 12);
    EXPECT_EQ(m.antic.dladdr, dlist + 30) << "the old list ran on: 30 blank-8 lines, no fetch after line 247";
    EXPECT_EQ(row_text(200), describe("B*320 .*64"));
    frame_to(8);
    EXPECT_EQ(m.antic.dladdr, 0x1803);
    EXPECT_EQ(row_text(8), describe("1*8 B*312 .*64"));
}

// A VSCROL not smaller than the first scrolled mode line's height puts the next fetch behind the
// current line: the list stops for the frame and the mode line runs on to the vertical blank.
TEST_F(AnticTest, ScrollingPastTheModeLineStopsTheListForTheFrame) {
    m.mem[VSCROL] = 12;
    poke(dlist, {0x70, 0x70, 0x70, 0x62, 0x00, 0x20});
    frame_to(33);
    EXPECT_EQ(m.antic.dladdr, dlist + 6);
    run_to_line(248);
    EXPECT_EQ(m.antic.dladdr, dlist + 6) << "nothing fetched after the scrolled line";
    EXPECT_EQ(m.antic.current_mode, 2);
    EXPECT_EQ(m.antic.mode_y, 248 - 32 + 1) << "one mode line from row 32 to the vertical blank";
    frame_to(8);
    EXPECT_EQ(m.antic.dladdr, dlist + 1) << "the wrap restarts the list";
}

// A reset puts all of ANTIC as at power-on, the display-list state and the interrupt bytes too.
TEST_F(AnticTest, ResetState) {
    Antic &a = m.antic;
    a.vcount = 100;
    a.next_dli = 20;
    a.vscroll = a.hscroll = a.sl = 1;
    a.next_mode_line = a.bytes_per_line = 40;
    a.frames = 7;
    m.gtia.M2PF[1] = m.gtia.P2PL[3] = 0x0F;
    a.dladdr = 0x1234;
    a.scanaddr = 0x2345;
    a.current_mode = 2;
    a.mode_y = 5;
    a.finished = -1;
    a.antic[0] = 0xC0;
    a.antic[1] = 0x40;
    initANTIC(m);
    EXPECT_EQ(a.vcount, -2);
    EXPECT_EQ(a.next_dli, 300);
    EXPECT_EQ(a.tickstoHSYNC, 114);
    EXPECT_EQ(a.tickstilldraw, 9999999);
    EXPECT_EQ(a.tickstoVBI, 29829);
    EXPECT_EQ(a.vscroll + a.hscroll + a.sl + a.next_mode_line + a.bytes_per_line, 0);
    EXPECT_EQ(a.frames, 0u);
    EXPECT_EQ(m.gtia.M2PF[1] | m.gtia.P2PL[3], 0);
    EXPECT_EQ(a.dladdr, 0);
    EXPECT_EQ(a.scanaddr, 0);
    EXPECT_EQ(a.current_mode + a.mode_y, 0);
    EXPECT_EQ(a.finished, 0);
    EXPECT_EQ(a.antic[0] | a.antic[1], 0);
}

} // namespace
