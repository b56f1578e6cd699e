// Breakpoints and watchpoints on our assembled homebrew program (roms/homebrew/count.s) running on our
// BIOS, in both models: each stops where its listing says it must.
#include "debug/debugger.h"
#include "disasm/disasm.h"
#include "machine/machine.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

// From the program's listing: CODE at $4000, BSS at $0300.
constexpr uint16_t clear_sta = 0x4010, bump = 0x404C, bump_ldy = 0x404F, bump_sta = 0x4053,
                   main_loop = 0x401E, delay = 0x4034, idle = 0x4043, counter = 0x0300, table = 0x0301;

class DebuggerTest : public wex_test::MachineTest, public ::testing::WithParamInterface<Model> {
  protected:
    Debugger d;

    void SetUp() override {
        m.model = GetParam();
        wex_test::start_machine(m, wex_test::built_rom("count-asm.a52"));
        ASSERT_EQ(d.symbols.parse(
                      wex_test::read_text(std::filesystem::path(WEX_BINARY_DIR) / "roms/count-asm.lbl")),
                  "");
        // The BIOS clears the RAM first: the program's own run starts at its entry.
        d.add(at(0x4000));
        ASSERT_EQ(run(), "#1 at start ($4000)");
        d.clear();
    }

    // A debugging run of at most `limit` instructions: the reason it stopped, or empty.
    std::string run(long limit = 2000000) {
        d.start(m, m.antic.frames);
        for (long i = 0; i < limit; ++i)
            if (std::string why = d.step(m, m.antic.frames, i == 0, [this] { step6502(m); }); !why.empty())
                return why;
        return "";
    }

    Breakpoint watch(Breakpoint::Kind kind, uint16_t first, uint16_t last) {
        Breakpoint b;
        b.kind = kind;
        b.first = first;
        b.last = last;
        return b;
    }
    Breakpoint at(uint16_t address) { return watch(Breakpoint::address, address, address); }
    Breakpoint when(const char *text) {
        Breakpoint b;
        b.kind = Breakpoint::condition;
        EXPECT_EQ(parse_condition(text, d.names(), NumberBase::hexadecimal, b.when), "");
        b.text = text;
        return b;
    }
};

TEST_P(DebuggerTest, WatchedWriteStopsAtTheWritingInstruction) {
    d.add(watch(Breakpoint::write, table + 3, table + 3));
    // First the loop that clears the table, indexed by X.
    EXPECT_EQ(run(), "#2 write table+3 ($0304)");
    EXPECT_EQ(m.cpu.pc_reg, clear_sta);
    EXPECT_EQ(m.cpu.x_reg, 3);
    // Then bump's store through the pointer.
    EXPECT_EQ(run(), "#2 write table+3 ($0304)");
    EXPECT_EQ(m.cpu.pc_reg, bump_sta) << "before STA (ptr),Y";
    EXPECT_EQ(m.cpu.y_reg, 3);
    EXPECT_EQ(m.mem[table + 3], 0) << "not yet written";
    // The run goes on from there: the store is made, and the next one at table+4 does not stop it.
    EXPECT_EQ(run(200), "");
    EXPECT_EQ(m.mem[table + 3], 3);
    EXPECT_EQ(m.mem[table + 4], 4);
}

TEST_P(DebuggerTest, WatchedRangeAndReadsOfAChipRegisterThroughAMirror) {
    d.add(watch(Breakpoint::write, table + 2, table + 7));
    EXPECT_EQ(run(), "#2 write table+7 ($0308)");
    EXPECT_EQ(m.cpu.pc_reg, clear_sta);
    d.clear();
    // VCOUNT answers at $D40B and at every $10 above it; the program reads it at $D40B.
    d.add(watch(Breakpoint::read, 0xD47B, 0xD47B));
    EXPECT_EQ(run(), "#3 read $D40B");
    EXPECT_EQ(m.cpu.pc_reg, idle);
    EXPECT_EQ(m.mem[0x0309], 0x2A) << "the result was stored before";
}

TEST_P(DebuggerTest, ConditionStopsAsItComesTrue) {
    d.add(when("counter=3"));
    EXPECT_EQ(run(), "#2 counter=3");
    EXPECT_EQ(m.cpu.pc_reg, bump_ldy) << "after the INC that made it 3";
    EXPECT_EQ(m.mem[counter], 3);
    // It stays true until the next bump, and that is no new stop.
    d.add(at(delay));
    EXPECT_EQ(run(), "#3 at delay ($4034)");
}

TEST_P(DebuggerTest, AddressesLinesAndSwitches) {
    const int first = d.add(at(bump));
    const int second = d.add(at(main_loop));
    EXPECT_EQ(run(), "#3 at main ($401E)");
    EXPECT_EQ(run(), "#2 at bump ($404C)");
    EXPECT_TRUE(d.toggle(first));
    EXPECT_EQ(run(), "#3 at main ($401E)") << "a disabled breakpoint does not stop";
    EXPECT_TRUE(d.remove(second));
    EXPECT_FALSE(d.remove(second));
    EXPECT_FALSE(d.toggle(99));
    EXPECT_TRUE(d.toggle(first));
    EXPECT_EQ(run(), "#2 at bump ($404C)");
    EXPECT_EQ(m.mem[counter], 1);
    d.clear();

    Breakpoint line;
    line.kind = Breakpoint::line;
    line.scan_line = 100;
    d.add(line);
    EXPECT_EQ(run(), "#4 line 100");
    const int64_t stopped_at = m.cpu.totalticks;
    EXPECT_EQ(scan_line(m), 100);
    EXPECT_EQ(run(), "#4 line 100") << "the same line of the next frame";
    // A frame is 262 lines of 114 cycles, give or take where instructions end.
    EXPECT_NEAR(m.cpu.totalticks - stopped_at, 262 * 114, 10);
}

TEST_P(DebuggerTest, InterruptEntryPushesAreWatchedWrites) {
    d.add(at(idle));
    ASSERT_EQ(run(), "#2 at idle ($4043)");
    d.clear();
    // In the idle loop S stays at $FF: only an interrupt entry writes the bytes below it.
    d.add(watch(Breakpoint::write, 0x01FD, 0x01FF));
    EXPECT_EQ(run(), "#3 write $01FF by an interrupt entry");
    EXPECT_EQ(m.cpu.s_reg, 0xFC);
    EXPECT_EQ(m.cpu.pc_reg, m.mem[0xFFFA] | m.mem[0xFFFB] << 8) << "at the NMI handler's first instruction";
    EXPECT_EQ(scan_line(m), 248) << "the vertical blank's";
}

INSTANTIATE_TEST_SUITE_P(BothModels, DebuggerTest, ::testing::Values(Model::standard, Model::console),
                         [](const auto &info) {
                             return std::string(model_names[static_cast<int>(info.param)]);
                         });

} // namespace

namespace {

// The compiled program (roms/homebrew/count.c) by its debug info: a write to _table[3] stops at the
// store cc65 made for it, before the store.
TEST(DebuggerCc65, WatchedWriteStopsAtTheCompiledStore) {
    for (Model model : {Model::standard, Model::console}) {
        SCOPED_TRACE(model_names[static_cast<int>(model)]);
        auto machine = std::make_unique<Machine>();
        Machine &m = *machine;
        wex_test::LogCapture log(m);
        m.model = model;
        wex_test::start_machine(m, wex_test::built_rom("count-c.a52"));
        Debugger d;
        ASSERT_EQ(
            d.symbols.parse(wex_test::read_text(std::filesystem::path(WEX_BINARY_DIR) / "roms/count-c.dbg")),
            "");
        uint16_t table = 0;
        ASSERT_EQ(d.symbols.find("_table", table), Symbols::Found::yes);
        Breakpoint b;
        b.kind = Breakpoint::write;
        b.first = b.last = static_cast<uint16_t>(table + 3);
        d.add(b);
        // Past cc65's start-up, which clears the BSS, into the function: each stop there is bump's.
        auto run = [&] {
            d.start(m, m.antic.frames);
            for (long i = 0; i < 20000000; ++i)
                if (std::string why = d.step(m, m.antic.frames, i == 0, [&m] { step6502(m); }); !why.empty())
                    return why;
            return std::string();
        };
        const std::string expected = "#1 write " + d.where(b.first);
        auto in_bump = [&] {
            return d.symbols.describe(m.cpu.pc_reg, Symbols::code_reach).starts_with("_bump+");
        };
        std::string why;
        for (int stops = 0; stops < 10 && (why.empty() || !in_bump()); ++stops) {
            why = run();
            ASSERT_EQ(why, expected);
        }
        EXPECT_EQ(d.symbols.describe(m.cpu.pc_reg, Symbols::code_reach).rfind("_bump+", 0), 0u);
        uint16_t at = m.cpu.pc_reg;
        EXPECT_EQ(instruction_text(m.mem, at, model, &d.symbols).rfind("STA ", 0), 0u);
        EXPECT_EQ(m.mem[table + 3], 0) << "not yet written";
        step6502(m);
        EXPECT_EQ(m.mem[table + 3], 3);
    }
}

} // namespace
