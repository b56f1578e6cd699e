#include "pokey/pokey.h"
#include "support/support.h"
#include "video_fixture.h"

#include <functional>

using namespace video_test;

namespace {

constexpr uint16_t nmi_handler = 0x0600, irq_handler = 0x0700;

class AnticTest : public VideoTest {
  protected:
    void reset() override {
        VideoTest::reset();
        gameImage[DMACTL] = 0x22;
        poke(0xFFFA, {nmi_handler & 0xFF, nmi_handler >> 8});
        poke(0xFFFE, {irq_handler & 0xFF, irq_handler >> 8});
    }
    void TearDown() override {
        host_frame_hook = nullptr;
        joy[0].button[1].b = 0;
        VideoTest::TearDown();
    }

    // The interrupt entries of one line step: each pushes three bytes.
    static int interrupts_entered(const std::function<void()> &step) {
        s_reg = 0xFF;
        nmi_busy = irq_busy = 0;
        step();
        return (0xFF - s_reg) / 3;
    }

    // Runs a frame from the wrap to line 259 and lists the lines on which NMIST gained bit 7 and
    // the processor was entered.
    static std::vector<std::pair<int, int>> dli_lines() {
        std::vector<std::pair<int, int>> lines;
        start_frame();
        while (vcount < 259) {
            antic[1] = 0;
            const int entries = interrupts_entered(line_step);
            // On line 248 the VBI is entered as well and leaves NMIST at $40.
            const bool dli = vcount == 248 ? entries == 2 : (antic[1] & 0x80) || entries;
            if (dli) lines.push_back({vcount, entries});
        }
        return lines;
    }
};

TEST_F(AnticTest, VcountReadsHalfTheLineTruncatedTowardZero) {
    const std::pair<int, uint8_t> cases[] = {{-2, 0xFF},  {-1, 0x00},  {0, 0x00},   {1, 0x00},  {2, 0x01},
                                             {248, 0x7C}, {249, 0x7C}, {258, 0x81}, {259, 0x81}};
    for (auto [line, value] : cases) {
        vcount = line;
        EXPECT_EQ(ANTICread(0xD40B), value) << "line " << line;
        EXPECT_EQ(ANTICread(0xD41B), value) << "line " << line << ", a repeat in the page";
    }
}

TEST_F(AnticTest, RegisterReads) {
    antic[1] = 0x40;
    for (uint16_t a : {0xD400, 0xD402, 0xD409, 0xD40A, 0xD40E, 0xD4F0})
        EXPECT_EQ(ANTICread(a), 0xFF) << std::hex << a;
    EXPECT_EQ(ANTICread(0xD40F), 0x40);
    EXPECT_EQ(ANTICread(0xD4FF), 0x40);
    EXPECT_EQ(ANTICread(0xD40C), 0x00) << "no light pen";
    EXPECT_EQ(ANTICread(0xD40D), 0x00) << "no light pen";
}

TEST_F(AnticTest, RegisterWrites) {
    struct Case {
        uint16_t address;
        bool stored;
    };
    const Case cases[] = {{0xD400, true},  {0xD401, true},  {0xD402, true},  {0xD403, true},
                          {0xD404, true},  {0xD405, true},  {0xD406, false}, {0xD407, true},
                          {0xD408, false}, {0xD409, true},  {0xD40B, false}, {0xD40C, false},
                          {0xD40D, false}, {0xD41F, false}, {0xD410, false}};
    for (const Case &c : cases) {
        gameImage[c.address] = 0x00;
        antic[0] = 0x11;
        antic[1] = 0x22;
        ANTICwrite(c.address, 0x5A);
        EXPECT_EQ(gameImage[c.address], c.stored ? 0x5A : 0x00) << std::hex << c.address;
        EXPECT_EQ(antic[0], 0x11) << std::hex << c.address;
        EXPECT_EQ(antic[1], 0x22) << std::hex << c.address;
    }
    ANTICwrite(0xD40E, 0xC0);
    EXPECT_EQ(antic[0], 0xC0);
    EXPECT_EQ(gameImage[0xD40E], 0xC0);
    gameImage[0xD40F] = 0x40;
    ANTICwrite(0xD40F, 0xFF);
    EXPECT_EQ(antic[1], 0x00) << "any write clears NMIST";
    EXPECT_EQ(gameImage[0xD40F], 0x00);
}

TEST_F(AnticTest, WsyncEndsTheLineAndDrawsAPendingLine) {
    struct Case {
        const char *name;
        int tickstilldraw, expected_draw;
    };
    const Case cases[] = {{"not drawn yet", 20, -1}, {"due now", 0, -1}, {"drawn", 99999, 99999}};
    for (const Case &c : cases) {
        tickstoHSYNC = 50;
        tickstilldraw = c.tickstilldraw;
        ANTICwrite(0xD40A, 0);
        EXPECT_EQ(tickstoHSYNC, 7) << c.name;
        EXPECT_EQ(tickstilldraw, c.expected_draw) << c.name;
        EXPECT_EQ(gameImage[0xD40A], 0x00) << c.name << ": not stored";
    }
}

// A 4-cycle store to WSYNC through the run loop: the line draws right after the store and ends
// 3 cycles later.
TEST_F(AnticTest, WsyncThroughTheRunLoop) {
    std::vector<uint8_t> code = wex_test::assemble("sta $D40A\nnop\nnop\n", 0x0400, 8);
    poke(0x0400, code);
    poke(dlist, {0x4F, 0x00, 0x20});
    gameImage[screen_mem] = 0xFF;
    start_frame();
    run_to_line(7);
    updateANTIC(0); // line 8 begins; its draw is 20 cycles away
    tickstoHSYNC = 114;
    pc_reg = 0x0400;
    exec6502debug(4);
    EXPECT_EQ(tickstoHSYNC, 3);
    EXPECT_EQ(tickstilldraw, 99999) << "drawn after the store";
    EXPECT_EQ(row_text(8), describe("1*8 B*312 .*64"));
    exec6502debug(2);
    EXPECT_EQ(vcount, 8);
    exec6502debug(2);
    EXPECT_EQ(vcount, 9) << "the line ended 3 cycles after the store";
    EXPECT_EQ(tickstoHSYNC, 113);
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
        antic[0] = 0xC0;
        gameImage[VSCROL] = static_cast<uint8_t>(c.vscrol);
        poke(dlist, c.list);
        EXPECT_EQ(dli_lines(), c.expected);
    }
}

TEST_F(AnticTest, VerticalBlankOrder) {
    // At presentation the VBI has been entered, NMIST reads $40 and a JVB wait is still on.
    poke(dlist, {0x41, dlist & 0xFF, dlist >> 8});
    antic[0] = 0x40;
    static int presented_on, nmist_then, finished_then, stack_then;
    host_frame_hook = [] {
        presented_on = vcount;
        nmist_then = antic[1];
        finished_then = finished;
        stack_then = s_reg;
    };
    frame_to(247);
    s_reg = 0xFF;
    line_step();
    EXPECT_EQ(presented_on, 248);
    EXPECT_EQ(nmist_then, 0x40);
    EXPECT_EQ(gameImage[0xD40F], 0x40);
    EXPECT_EQ(stack_then, 0xFC) << "entered once, before the presentation";
    EXPECT_EQ(pc_reg, nmi_handler);
    EXPECT_EQ(finished_then, -1);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(framesdrawn, 1);
}

TEST_F(AnticTest, NmienOffRecordsButDoesNotInterrupt) {
    antic[0] = 0x00;
    poke(dlist, {0x82});
    frame_to(14);
    EXPECT_EQ(interrupts_entered(line_step), 0);
    EXPECT_EQ(antic[1], 0x80);
    EXPECT_EQ(gameImage[0xD40F], 0x80);
    run_to_line(247);
    EXPECT_EQ(interrupts_entered(line_step), 0);
    EXPECT_EQ(antic[1], 0x40);
    antic[0] = 0x80;
    frame_to(14);
    EXPECT_EQ(interrupts_entered(line_step), 1) << "bit 7 enables the DLI alone";
    run_to_line(247);
    EXPECT_EQ(interrupts_entered(line_step), 0);
}

TEST_F(AnticTest, SecondJoystickButtonRaisesBreakEveryVerticalBlank) {
    struct Case {
        const char *name;
        int held;
        uint8_t irqen;
        uint8_t expected_irqst;
        uint16_t expected_pc;
    };
    const Case cases[] = {{"held, enabled", 1, 0x80, 0x7F, irq_handler},
                          {"held, not enabled", 1, 0x00, 0x7F, 0x1234},
                          {"released", 0, 0x80, 0xFF, 0x1234}};
    for (const Case &c : cases) {
        reset();
        joy[0].button[1].b = c.held;
        irqst = 0xFF;
        irqen = c.irqen;
        pc_reg = 0x1234;
        frame_to(248);
        EXPECT_EQ(irqst, c.expected_irqst) << c.name;
        EXPECT_EQ(pc_reg, c.expected_pc) << c.name;
    }
}

// The keypad scan runs on the step to line 246: it takes the key waiting in the buffer.
TEST_F(AnticTest, KeypadScanOnTheStepTo246) {
    host_drop_scripted_keys();
    frame_to(244);
    host_push_key(KEY_1, '1');
    line_step();
    EXPECT_TRUE(host_keypressed()) << "line 245";
    line_step();
    EXPECT_FALSE(host_keypressed()) << "line 246";
}

int blocks_asked;
bool counting_open(int) { return true; }
uint8_t *counting_get_block() {
    ++blocks_asked;
    return nullptr;
}
void counting_nothing() {}
const SoundSink counting_sink = {counting_open, counting_get_block, counting_nothing, counting_nothing};

TEST_F(AnticTest, SoundAndMouseOnceAFrameAtTheVerticalBlank) {
    struct Case {
        const char *name;
        int sound, controller;
        int blocks, mdx;
    };
    const Case cases[] = {{"sound on, mouse", 1, 2, 1, 0}, {"sound off, keyboard", 0, 0, 0, 5}};
    const SoundSink *saved = sound_sink;
    sound_sink = &counting_sink;
    start5200sound();
    for (const Case &c : cases) {
        reset();
        sound_on = c.sound;
        whichcon = c.controller;
        blocks_asked = 0;
        mdx = 5; // the scripted host reports no movement
        frame_to(247);
        EXPECT_EQ(blocks_asked, 0) << c.name;
        EXPECT_EQ(mdx, 5) << c.name;
        run_to_line(259);
        EXPECT_EQ(blocks_asked, c.blocks) << c.name;
        EXPECT_EQ(mdx, c.mdx) << c.name;
    }
    kill5200sound();
    sound_sink = saved;
    sound_on = 0;
    whichcon = 0;
}

TEST_F(AnticTest, NewDisplayListTakesEffectAtTheWrap) {
    poke(dlist, {0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70,
                 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70});
    poke(0x1800, {0x4F, 0x00, 0x20, 0x41, 0x00, 0x18});
    gameImage[screen_mem] = 0xFF;
    frame_to(100);
    ANTICwrite(0xD402, 0x00);
    ANTICwrite(0xD403, 0x18);
    const uint16_t before = dladdr;
    run_to_line(248);
    EXPECT_EQ(before, dlist + 12);
    EXPECT_EQ(dladdr, dlist + 31) << "the old list ran on: 30 blank-8 lines and a fetch on line 248";
    EXPECT_EQ(row_text(200), describe("B*320 .*64"));
    frame_to(8);
    EXPECT_EQ(dladdr, 0x1803);
    EXPECT_EQ(row_text(8), describe("1*8 B*312 .*64"));
}

// A VSCROL not smaller than the first scrolled mode line's height puts the next fetch behind the
// current line: the list stops for the frame and the mode line runs on to the vertical blank.
TEST_F(AnticTest, ScrollingPastTheModeLineStopsTheListForTheFrame) {
    gameImage[VSCROL] = 12;
    poke(dlist, {0x70, 0x70, 0x70, 0x62, 0x00, 0x20});
    frame_to(33);
    EXPECT_EQ(dladdr, dlist + 6);
    run_to_line(248);
    EXPECT_EQ(dladdr, dlist + 6) << "nothing fetched after the scrolled line";
    EXPECT_EQ(current_mode, 2);
    EXPECT_EQ(mode_y, 248 - 32 + 1) << "one mode line from row 32 to the vertical blank";
    frame_to(8);
    EXPECT_EQ(dladdr, dlist + 1) << "the wrap restarts the list";
}

TEST_F(AnticTest, ResetState) {
    vcount = 100;
    next_dli = 20;
    vscroll = hscroll = sl = 1;
    next_mode_line = bytes_per_line = 40;
    framesdrawn = 7;
    M2PF[1] = P2PL[3] = 0x0F;
    dladdr = 0x1234;
    finished = -1;
    antic[0] = 0xC0;
    initANTIC();
    EXPECT_EQ(vcount, -2);
    EXPECT_EQ(next_dli, 300);
    EXPECT_EQ(tickstoHSYNC, 137);
    EXPECT_EQ(tickstilldraw, 9999999);
    EXPECT_EQ(tickstoVBI, 29829);
    EXPECT_EQ(vscroll + hscroll + sl + next_mode_line + bytes_per_line + framesdrawn, 0);
    EXPECT_EQ(M2PF[1] | P2PL[3], 0);
    EXPECT_EQ(dladdr, 0x1234) << "kept";
    EXPECT_EQ(finished, -1) << "kept";
    EXPECT_EQ(antic[0], 0xC0) << "kept";
}

} // namespace
