#include "monitor/monitor_fixture.h"

#include <string>

using wex_test::text_at;

namespace {

// A long run of NOPs (2 cycles, one byte each) from 0x2000: cycles and addresses map one to one.
class MonitorCommandTest : public MonitorTest {
  protected:
    void SetUp() override {
        MonitorTest::SetUp();
        nop_machine();
    }

    // A fresh machine at 0x2000 in a run of NOPs.
    void nop_machine() {
        fresh_machine();
        for (int a = 0x2000; a < 0x3000; ++a) m.mem[a] = 0xEA;
        m.cpu.pc_reg = 0x2000;
    }
};

TEST_F(MonitorCommandTest, StepsAndCountedRuns) {
    const struct {
        const char *keys;
        int64_t cycles;
    } cases[] = {
        {"s", 2},
        {"S", 100},
        {"ss", 4},
        {"R100\r", 0x100},  // the count is hexadecimal
        {"R 8\r", 8},       // leading spaces are skipped
        {"R12g4\r", 0x12},  // digits up to the first other character
        {"Rffffffff\r", 0}, // negative: nothing runs
        {"R0\r", 0},
        {"R\r", 0},         // no digit in the first entry: 0
        {"R10\rR\r", 0x20}, // no digit later: the last entry again
        {"R10\rRzz\r", 0x20},
        {"R20\x1b", 0}, // Esc abandons the entry and the command
        {"Q \rq", 0},   // Q, Space and Enter only redraw; q quits before s
        {"T2000\r", 0}, // already there
        {"T2010\r", 0x20},
        {"T12010\r", 0x20}, // the low 16 bits
        {"T2010\rT2010\r", 0x20},
        {"hxs", 2}, // a view's wait takes one key, the next is a command
        {"vxs", 2},
        {"Vff80\rxs", 2},
        {"lxs", 2},
        {"ixs", 2},
        {"pxs", 2},
        {"1xs", 2},
        {"D2000\rxs", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        nop_machine();
        type(c.keys);
        EXPECT_EQ(monitor(m), 0);
        EXPECT_EQ(m.cpu.totalticks, c.cycles);
        EXPECT_EQ(m.cpu.pc_reg, 0x2000 + c.cycles / 2);
        EXPECT_FALSE(host_keypressed()) << "keys left over";
    }
}

TEST_F(MonitorCommandTest, StepRunsOneInstructionOfRealCode) {
    load("lda #$11\nldx #$22\nsta $0300\n");
    type("s");
    monitor(m);
    EXPECT_EQ(m.cpu.a_reg, 0x11);
    EXPECT_EQ(m.cpu.x_reg, 0);
    EXPECT_EQ(m.cpu.pc_reg, 0x2002);

    type("sS");
    monitor(m);
    EXPECT_EQ(m.cpu.x_reg, 0x22);
    EXPECT_EQ(m.mem[0x0300], 0x11);
}

TEST_F(MonitorCommandTest, BudgetRunsEndOnTheFirstInstructionPastIt) {
    // 3-cycle JMPs: S stops at the first count of at least 100 cycles.
    load("loop: jmp loop\n");
    type("S");
    monitor(m);
    EXPECT_EQ(m.cpu.totalticks, 102);
}

TEST_F(MonitorCommandTest, FrameStepStopsAtLine247OfTheNextFrame) {
    load("loop: jmp loop\n");
    type("f");
    monitor(m);
    EXPECT_EQ(m.antic.vcount, 247);
    const int64_t first = m.cpu.totalticks;

    type("f");
    monitor(m);
    EXPECT_EQ(m.antic.vcount, 247);
    // A whole frame of 262 lines of 114 cycles, give or take one instruction.
    EXPECT_NEAR(m.cpu.totalticks - first, 262 * 114, 3);
}

TEST_F(MonitorCommandTest, RunToAnAddressNeverReachedEndsOnTheHaltKey) {
    load("loop: jmp loop\n");
    type("T1234\r");
    host_push_key(KEY_F4, 0);
    monitor(m);
    EXPECT_GT(m.cpu.totalticks, 0);
    EXPECT_LT(m.cpu.totalticks, 2 * 262 * 114); // the next keyboard poll sees it
    EXPECT_NE(log_text().find("Halt pressed!"), std::string::npos);
}

// Whole frames, each followed by the keyboard poll, which takes one key a frame: a keypad key reaches
// the game in the next frame, and the halt key ends the run after its frame.
TEST_F(MonitorCommandTest, RunGoesFrameByFrameUntilTheHaltKey) {
    load("loop: jmp loop\n");
    type("r");
    host_push_key(KEY_1, '1');
    host_push_key(KEY_F4, 0);
    monitor(m);
    EXPECT_EQ(m.antic.frames, 2u);
    EXPECT_EQ(m.mem[0xE809], keypad_code[1] * 2 + 1);
    EXPECT_NE(log_text().find("Halt pressed!"), std::string::npos);
}

TEST_F(MonitorCommandTest, RunToAnAddressNeverReachedEndsAfterItsCycleCap) {
    load("loop: jmp loop\n");
    type("T1234\r");
    monitor(m);
    EXPECT_GE(m.cpu.totalticks, 100000000);
    EXPECT_LT(m.cpu.totalticks, 100000000 + 3);
    EXPECT_EQ(m.cpu.pc_reg, 0x2000);
}

TEST_F(MonitorCommandTest, InterruptCommands) {
    const struct {
        const char *what;
        char key;
        uint8_t irqen;
        uint8_t irqst;
        bool taken;
    } cases[] = {
        {"keyboard, enabled", 'K', 0x40, 0xBF, true},
        {"keyboard, disabled", 'K', 0x80, 0xFF, false},
        {"BREAK, enabled", 'B', 0x80, 0x7F, true},
        {"BREAK, disabled", 'B', 0x40, 0xFF, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        nop_machine();
        set_vector(0xFFFE, 0x2800);
        m.pokey.irqen = c.irqen;
        type(std::string(1, c.key));
        monitor(m);
        EXPECT_EQ(m.pokey.irqst, c.irqst);
        EXPECT_EQ(m.cpu.pc_reg, c.taken ? 0x2800 : 0x2000);
        EXPECT_EQ(m.cpu.irq_busy, c.taken ? 1 : 0);
        EXPECT_EQ(m.cpu.s_reg, c.taken ? 0xFC : 0xFF);
        if (c.taken) {
            EXPECT_EQ(m.mem[0x1FF] << 8 | m.mem[0x1FE], 0x2000) << "return address";
        }
        if (c.key == 'K') {
            EXPECT_EQ(m.mem[0xE809], 0x0C);
        }
    }
}

TEST_F(MonitorCommandTest, FirstTriggerIsPressedUntilItsNextRead) {
    load("lda $C010\n");
    type("0");
    monitor(m);
    EXPECT_EQ(m.gtia.trig[0], 0);
    EXPECT_EQ(m.cpu.pc_reg, 0x2000);

    m.cpu.a_reg = 0x55;
    type("s");
    monitor(m);
    EXPECT_EQ(m.cpu.a_reg, 1) << "the read sees the host's released button";
    EXPECT_EQ(m.gtia.trig[0], 1);
}

TEST_F(MonitorCommandTest, StatusPanelAndListingShowTheMachine) {
    load("lda #$11\nsta HITCLR\nHITCLR = $C01E\n");
    m.cpu.a_reg = 0x12;
    m.cpu.x_reg = 0x34;
    m.cpu.y_reg = 0x56;
    m.cpu.s_reg = 0xFD;
    m.cpu.flag_reg = 0x24;
    m.pokey.irqen = 0xC0;
    m.pokey.irqst = 0xBF;
    poke(0xD402, {0x00, 0x30});
    m.mem[0xD409] = 0xE0;
    m.mem[0xD407] = 0x18;
    monitor(m);
    // The frame covers the panel's first eight columns after every command.
    const struct {
        int y;
        const char *row;
    } rows[] = {
        {0, "A 12  X 34  Y 56  S FD  PC 2000 NVGBDIZC"}, {8, "                                00100100"},
        {32, "NMIST 00000000      IRQST 10111111"},      {24, "NMIEN 00000000      IRQEN 11000000"},
        {48, "DLIST 3000   CHBASE E000   PMBASE 1800"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(text_at(host.screen, 320 + 64, r.y, 32), std::string(r.row).substr(8));
    EXPECT_EQ(text_at(host.screen, 320, 240, 40), "2000: LDA    #$11");
    EXPECT_EQ(text_at(host.screen, 320, 248, 40), "2002: STA    HITCLR");
}

// Every row of the status panel, each field given a value of its own.
TEST_F(MonitorCommandTest, StatusPanelShowsEveryField) {
    poke(0x0001, {0x12, 0x34});
    poke(0xC012, {0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34, 0x0E, 0x81, 0x00, 0x82, 0x00, 0x83});
    poke(0xD400, {0x22, 0x04, 0x00, 0x3F, 0x05, 0x0A});
    poke(0xD407, {0x20, 0x00, 0xE0});
    m.gtia.P2PL[0] = 1, m.gtia.P2PL[1] = 2, m.gtia.P2PL[2] = 4, m.gtia.P2PL[3] = 8;
    Antic &a = m.antic;
    a.antic[0] = 0xC0, a.antic[1] = 0x40;
    a.tickstoVBI = 1234, a.vcount = 131, a.next_mode_line = 140, a.tickstoHSYNC = 77, a.next_dli = 150;
    a.dladdr = 0x3F10, a.scanaddr = 0x4A2B, a.tickstilldraw = -3;
    Cpu &c = m.cpu;
    c.pc_reg = 0xABCD, c.totalticks = 5000000000, c.nmi_busy = 1, c.irq_busy = 0, c.irq_pending = 1;
    // The frame seen through a window narrower than the status panel's left edge, so that the whole
    // panel stays in view.
    BITMAP *frame = host.frame_bitmap;
    host.frame_bitmap = create_sub_bitmap(frame, 0, 0, 320, 240);
    type("q");
    monitor(m);
    destroy_bitmap(host.frame_bitmap);
    host.frame_bitmap = frame;
    const struct {
        int y;
        const char *row;
    } rows[] = {
        {16, "VBI 1234   RTC 1234    TOTAL 5000000000"},
        {24, "NMIEN 11000000      IRQEN 00000000"},
        {32, "NMIST 01000000      IRQST 11111111"},
        {48, "DLIST 3F00   CHBASE E000   PMBASE 2000"},
        {56, "PFCOL's: 31  32  33  34"},
        {64, "PMCOL's: 21  22  23  24"},
        {72, "COLBK:    E  VCOUNT 41"},
        {80, "HSCROL 00000101     VSCROL 00001010"},
        {88, "DMACTL 00100010     CHACTL 00000100"},
        {96, "GRACTL 10000010     PRIOR  10000001"},
        {104, "CONSOL 10000011"},
        {112, "P2PL  1  2  4  8"},
        {120, "VCOUNT 131          NEXT ML   140"},
        {128, "HSYNC  77           NEXT DLI  150"},
        {136, "dladdr 3F10         scanaddr 4A2B"},
        {144, "tickstilldraw -3"},
        {152, "MODEL standard"},
        {160, "NMI: 1   IRQ: 0  IRQ_PENDING 1"},
        {220, "ABCD>  q"}, // the prompt and the command key
    };
    for (const auto &r : rows) EXPECT_EQ(text_at(host.screen, 320, r.y, 40), r.row) << "row " << r.y;
}

TEST_F(MonitorCommandTest, StatusPanelShowsTheConsoleModelAndAJam) {
    BITMAP *frame = host.frame_bitmap;
    host.frame_bitmap = create_sub_bitmap(frame, 0, 0, 320, 240);
    m.model = Model::console;
    type("q");
    monitor(m);
    EXPECT_EQ(text_at(host.screen, 320, 152, 40), "MODEL console");
    m.cpu.jammed = true;
    type("q");
    monitor(m);
    EXPECT_EQ(text_at(host.screen, 320, 152, 40), "MODEL console   JAMMED");
    destroy_bitmap(host.frame_bitmap);
    host.frame_bitmap = frame;
}

} // namespace

namespace {
// The frame the machine last made, in the picture's place on the monitor's screen.
bool shows_the_frame(const Machine &m) {
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (getpixel(host.screen, x, y) != m.video.gfxdest[y][x]) return false;
    return true;
}
} // namespace

// The picture is there from the first pass, before any command has run the machine.
TEST_F(MonitorCommandTest, TheFirstPassShowsThePicture) {
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 384; ++x) m.video.gfxdest[y][x] = static_cast<uint8_t>(x + 3 * y);
    host_push_key(0, 'q');
    // The monitor quits at its first key: the screen is as the first pass left it.
    EXPECT_EQ(monitor(m), 0);
    EXPECT_TRUE(shows_the_frame(m));
    EXPECT_NE(getpixel(host.screen, 330, 0), m.video.gfxdest[0][330])
        << "the status panel covers the picture's right columns";
}

// F4 at the prompt leaves the monitor as Esc and q do; Alt+1 to Alt+4 set the view and are no
// commands.
TEST_F(MonitorCommandTest, F4LeavesAndViewKeysAreNoCommands) {
    host_push_key(KEY_F4, 0);
    EXPECT_EQ(monitor(m), 0);
    EXPECT_FALSE(host_keypressed());

    const int saved_scale = settings.scale;
    key_shifts = KB_ALT_FLAG;
    host_push_key(KEY_1, '1'); // without Alt the collision view, which waits for a key
    host_push_key(KEY_S, 's');
    EXPECT_EQ(monitor(m), 0) << "the script runs out: Esc";
    key_shifts = 0;
    EXPECT_EQ(settings.scale, 1);
    EXPECT_EQ(m.cpu.totalticks, 2) << "s was a command, not the end of a view's wait";
    settings.scale = saved_scale;
}
