// The monitor with a program's symbols, breakpoints and watchpoints, driven by scripted keys, on our
// assembled homebrew program (roms/homebrew/count.s) and its label file, in both models. Addresses
// from the program's listing.
#include "debug/debugger.h"
#include "debug/expression.h"
#include "monitor/monitor_fixture.h"

#include <string>

using wex_test::row_text;
using wex_test::text_at;

namespace {

constexpr uint16_t start = 0x4000, clear_sta = 0x4010, main_loop = 0x401E, after_jsr = 0x4021, bump = 0x404C,
                   bump_ldy = 0x404F, bump_sta = 0x4053, counter = 0x0300, table = 0x0301;

class MonitorDebugging : public MonitorTest, public ::testing::WithParamInterface<Model> {
  protected:
    void SetUp() override {
        MonitorTest::SetUp();
        monitor_debugger() = Debugger{};
        m.model = GetParam();
        wex_test::start_machine(m, wex_test::built_rom("count-asm.a52"));
        ASSERT_EQ(monitor_debugger().symbols.parse(
                      wex_test::read_text(std::filesystem::path(WEX_BINARY_DIR) / "roms/count-asm.lbl")),
                  "");
        // Past the BIOS, which clears the RAM, to the program's entry.
        keys("Tstart\r");
        ASSERT_EQ(m.cpu.pc_reg, start);
    }
    void TearDown() override {
        monitor_debugger() = Debugger{};
        MonitorTest::TearDown();
    }

    // One session of the monitor with these keys; the scripted host reads Esc after them.
    void keys(const std::string &text) {
        type(text);
        monitor(m);
    }
    // What the last command said, under the status panel.
    std::string said() { return text_at(host.screen, 320, 176, 40); }
    std::string detail() { return text_at(host.screen, 320, 184, 40); }
};

TEST_P(MonitorDebugging, SymbolsInTheListingAndInTypedAddresses) {
    keys("Tmain\r");
    ASSERT_EQ(m.cpu.pc_reg, main_loop);
    EXPECT_EQ(said(), "STOP at main ($401E)");
    EXPECT_EQ(text_at(host.screen, 320, 168, 40), "AT main");
    const char *lines[] = {"main:",
                           "401e: JSR    bump",
                           "4021: LDA    counter",
                           "4024: CMP    #$5",
                           "4026: BNE    main",
                           "4028: LDA    #$0",
                           "402a: STA    NMIEN",
                           "402d: STA    WSYNC",
                           "4030: NOP"};
    for (int i = 0; i < static_cast<int>(std::size(lines)); ++i)
        EXPECT_EQ(row_text(host.buffer, 8 * i), lines[i]) << i;
    // A label plus an offset, typed; and the numbers as they always were.
    keys("Tbump+3\r");
    EXPECT_EQ(m.cpu.pc_reg, bump_ldy);
    keys("T4021\r");
    EXPECT_EQ(m.cpu.pc_reg, after_jsr);
}

TEST_P(MonitorDebugging, WriteWatchStopsAtTheWritingInstruction) {
    keys("wtable+3\r");
    EXPECT_EQ(said(), "SET #1 write table+3 ($0304)");
    // First the loop that clears the table, then bump's store through the pointer.
    keys("r");
    EXPECT_EQ(m.cpu.pc_reg, clear_sta);
    EXPECT_EQ(m.cpu.x_reg, 3);
    EXPECT_EQ(said(), "STOP #1 write table+3 ($0304)");
    EXPECT_EQ(detail().substr(0, 11), "     after ");
    EXPECT_TRUE(detail().ends_with(" cycles, at @clear ($4010)")) << detail();
    keys("r");
    EXPECT_EQ(m.cpu.pc_reg, bump_sta);
    EXPECT_EQ(m.cpu.y_reg, 3);
    EXPECT_EQ(m.mem[table + 3], 0) << "stopped before the store";
    keys("s");
    EXPECT_EQ(m.mem[table + 3], 3);
}

TEST_P(MonitorDebugging, ConditionAndLineStopWhereExpected) {
    keys("Ccounter=3\r");
    EXPECT_EQ(said(), "SET #1 when counter=3");
    keys("r");
    EXPECT_EQ(m.cpu.pc_reg, bump_ldy) << "after the INC that made it 3";
    EXPECT_EQ(m.mem[counter], 3);
    EXPECT_EQ(said(), "STOP #1 counter=3");

    // Lines are typed in decimal, as the panel shows them.
    keys("X*\rL100\r");
    EXPECT_EQ(said(), "SET #2 line 100");
    keys("r");
    EXPECT_EQ(scan_line(m), 100);
    EXPECT_EQ(m.antic.vcount, 100);
    EXPECT_EQ(said(), "STOP #2 line 100");
    // A typed condition is in the monitor's hexadecimal.
    keys("X*\rCline=$80 && x=0\r");
    keys("r");
    EXPECT_EQ(scan_line(m), 0x80);
    EXPECT_EQ(m.cpu.x_reg, 0);
}

TEST_P(MonitorDebugging, StepOverAJsrAndRunToTheRts) {
    keys("Tmain\r");
    const uint8_t s = m.cpu.s_reg;
    keys("o");
    EXPECT_EQ(m.cpu.pc_reg, after_jsr) << "back after the JSR";
    EXPECT_EQ(m.cpu.s_reg, s);
    EXPECT_EQ(m.mem[counter], 1) << "bump ran once";
    EXPECT_EQ(said(), "STOP back from the JSR");
    // Anything but a JSR is one step.
    keys("o");
    EXPECT_EQ(m.cpu.pc_reg, after_jsr + 3);

    keys("Tbump\r");
    EXPECT_EQ(m.cpu.pc_reg, bump);
    keys("O");
    EXPECT_EQ(m.cpu.pc_reg, after_jsr) << "out of bump at its RTS";
    EXPECT_EQ(m.cpu.s_reg, s);
    EXPECT_EQ(m.mem[counter], 2);
    EXPECT_EQ(said(), "STOP returned");

    // A breakpoint inside the subroutine stops the step over there.
    keys("Tmain\rbbump+3\ro");
    EXPECT_EQ(m.cpu.pc_reg, bump_ldy);
    EXPECT_EQ(said(), "STOP #1 at bump+3 ($404F)");
}

TEST_P(MonitorDebugging, ListSwitchAndDeleteBreakpoints) {
    keys("bmain\rwtable..table+7\rW$d40b\r");
    listbreakpoints();
    const char *listed[] = {"BREAKPOINTS:", "", "#1  on  at main ($401E)", "#2  on  write $0301..$0308",
                            "#3  on  read $D40B"};
    for (int i = 0; i < static_cast<int>(std::size(listed)); ++i)
        EXPECT_EQ(row_text(host.buffer, 8 * i), listed[i]);
    keys("E1\r");
    EXPECT_EQ(said(), "#1 OFF at main ($401E)");
    keys("r");
    EXPECT_EQ(said(), "STOP #2 write table+7 ($0308)") << "the disabled one did not stop it";
    EXPECT_EQ(m.cpu.pc_reg, clear_sta);
    keys("X2\r");
    EXPECT_EQ(said(), "DELETED #2");
    keys("X9\r");
    EXPECT_EQ(said(), "?? no breakpoint #9");
    keys("E1\r");
    EXPECT_EQ(said(), "#1 ON at main ($401E)");
    keys("r");
    EXPECT_EQ(said(), "STOP #1 at main ($401E)");
    keys("bnothing\r");
    EXPECT_EQ(said(), "?? no label is named 'nothing'");
    keys("wtable+7..table\r");
    EXPECT_EQ(said(), "?? the range ends before it begins");
    keys("L262\r");
    EXPECT_EQ(said(), "?? a frame has lines 0 to 261");
    keys("X*\r");
    listbreakpoints();
    EXPECT_EQ(row_text(host.buffer, 16), "none");
}

INSTANTIATE_TEST_SUITE_P(BothModels, MonitorDebugging, ::testing::Values(Model::standard, Model::console),
                         [](const auto &info) {
                             return std::string(model_names[static_cast<int>(info.param)]);
                         });

} // namespace
