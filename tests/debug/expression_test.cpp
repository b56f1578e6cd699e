// Addresses and conditions as typed in the monitor (hexadecimal) and on the command line (decimal),
// with and without the program's names.
#include "debug/expression.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

// Two names are there for the hard cases: add also reads as the hexadecimal number $0ADD, and @x
// stands at two addresses, so looking it up is ambiguous. The addresses in this label text are
// hexadecimal whatever base an expression is typed in.
Symbols names() {
    Symbols s;
    EXPECT_EQ(s.parse("al 004000 .start\nal 000300 .counter\nal 000301 .table\nal 004010 .@x\n"
                      "al 004020 .@x\nal 00ABCD .add\n"),
              "");
    return s;
}

TEST(Expressions, Addresses) {
    const Symbols s = names();
    using enum NumberBase;
    // base decides how an unmarked number is read; $ and 0x override it. Too many bits are not
    // always an error: 12345 keeps its low 16, $2345, and counter - 0x301 = -1 becomes $FFFF,
    // while 99999999999 is refused.
    const struct {
        const char *text;
        NumberBase base;
        bool with_names;
        uint16_t address;
        const char *error;
    } cases[] = {
        {"4000", hexadecimal, false, 0x4000, ""},
        {"4000", decimal, false, 4000, ""},
        {"$4000", decimal, false, 0x4000, ""},
        {"0x4000", decimal, false, 0x4000, ""},
        {" ff80 ", hexadecimal, false, 0xFF80, ""},
        {"start", hexadecimal, true, 0x4000, ""},
        {"table+7", hexadecimal, true, 0x0308, ""},   // offsets are decimal, as listings show them
        {"table+$10", hexadecimal, true, 0x0311, ""}, // unless marked
        {"start-1", decimal, true, 0x3FFF, ""},
        {"counter - 0x301", decimal, true, 0xFFFF, ""}, // wraps at 16 bits
        {"add", hexadecimal, true, 0xABCD, ""},         // a name before a hexadecimal number
        {"add", hexadecimal, false, 0x0ADD, ""},
        {"beef", hexadecimal, true, 0xBEEF, ""}, // no label of that name: a number
        {"12345", hexadecimal, false, 0x2345, ""},
        {"beef", decimal, true, 0, "no label is named 'beef'"},
        {"main", hexadecimal, false, 0, "'main' is no number, and no symbols are loaded"},
        {"@x", hexadecimal, true, 0, "'@x' names more than one address"},
        {"12g4", hexadecimal, false, 0, "'12g4' is not a hexadecimal number"},
        {"", hexadecimal, false, 0, "an address or a number is missing"},
        {"start+", hexadecimal, true, 0, "an address or a number is missing"},
        {"start x", hexadecimal, true, 0, "'x' is left over"},
        {"$", decimal, false, 0, "an address or a number is missing"},
        {"99999999999", decimal, false, 0, "'99999999999' is too large"},
    };
    for (const auto &c : cases) {
        uint16_t address = 0;
        // A null symbol table stands for a program without names: the same add is $ABCD with the
        // table and $0ADD without it.
        EXPECT_EQ(parse_address(c.text, c.with_names ? &s : nullptr, c.base, address), c.error) << c.text;
        // For a refused row only the message is checked; the 0 in its address column is a filler,
        // not a promised result.
        if (!*c.error) {
            EXPECT_EQ(address, c.address) << c.text;
        }
    }
}

class ConditionTest : public wex_test::MachineTest {
  protected:
    Symbols s = names();
    // Parses in decimal, checks that the condition keeps its text as typed, then evaluates it. The
    // frame number comes from the caller and not from the machine, so a row on frame needs it
    // passed in.
    bool check(const char *text, uint64_t frame = 0) {
        Condition c;
        EXPECT_EQ(parse_condition(text, &s, NumberBase::decimal, c), "") << text;
        EXPECT_EQ(c.text, text);
        return holds(c, {m, frame});
    }
};

TEST_F(ConditionTest, ComparisonsOfRegistersBytesLinesAndFrames) {
    // The rows below are judged by this state: table-1 is $0301 - 1 = $0300, which holds 3. start
    // alone is true with the program counter at $4000, while counter alone asks for $0300 there
    // and is false.
    m.cpu.a_reg = 5;
    m.cpu.x_reg = 0;
    m.cpu.pc_reg = 0x4000;
    m.mem[0x0300] = 3;
    m.mem[0xC01A] = 0x46; // COLBK, as stored
    m.antic.vcount = -2;  // the frame's line 260
    const struct {
        const char *text;
        bool holds;
    } cases[] = {
        {"a=5", true},
        {"A == 5", true},
        {"a!=5", false},
        {"a<>4", true},
        {"a<5", false},
        {"a<=5", true},
        {"a>4", true},
        {"a>=6", false},
        {"x=0 && a=5", true},
        {"x=1 && a=5", false},
        {"x=1 || a=5", true},
        {"x=1 || a=4 && counter=3", false},
        {"x=0 && a=4 || counter=3", true}, // && binds first
        {"counter=3", true},
        {"table-1=3", true},
        {"$c01a=$46", true},
        {"$c03a=$46", true}, // a mirror reads as its register
        {"pc=start", true},
        {"start", true}, // an address alone: the program counter is there
        {"counter", false},
        {"line=260", true},
        {"frame=12", true},
        {"frame>12", false},
    };
    for (const auto &c : cases) EXPECT_EQ(check(c.text, 12), c.holds) << c.text;
}

TEST_F(ConditionTest, Refused) {
    // A value compared with a byte is checked for range, not wrapped as an address is:
    // counter-1000 is 768 - 1000 = -232 and is refused.
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"a", "'a' needs a comparison, such as a=1"},
        {"a=256", "256 is out of range: at most 255"},
        {"counter=300", "300 is out of range: at most 255"},
        {"line=262", "262 is out of range: at most 261"},
        {"a=-1", "'-' where an address belongs"},
        {"a=counter-1000", "-232 is out of range: at most 255"},
        {"a=", "an address or a number is missing"},
        {"a=5 &&", "an address or a number is missing"},
        {"a=5 b", "'b' is left over"},
        {"nothing=1", "no label is named 'nothing'"},
    };
    for (const auto &c : cases) {
        Condition out;
        // Filled beforehand so that a parser that writes its output before it finds the error is
        // caught.
        out.text = "kept";
        EXPECT_EQ(parse_condition(c.text, &s, NumberBase::decimal, out), c.error) << c.text;
        EXPECT_EQ(out.text, "kept") << "a refused condition leaves the one there was";
    }
    // Hexadecimal in the monitor: a=ff is a byte, and pc wraps as an address does.
    Condition c;
    EXPECT_EQ(parse_condition("a=ff", &s, NumberBase::hexadecimal, c), "");
    // This parse replaces the a=ff condition in c, so the check below is of pc alone: $4000 - 1 =
    // $3FFF.
    EXPECT_EQ(parse_condition("pc=start-1", &s, NumberBase::hexadecimal, c), "");
    m.cpu.pc_reg = 0x3FFF;
    EXPECT_TRUE(holds(c, {m, 0}));
}

TEST_F(ConditionTest, PlaceNames) {
    // A register or line place carries an address of 0 that its name does not show. A byte's name
    // is built from its address: $0302 - $0301 gives table+1, and without symbols the address
    // stands alone.
    EXPECT_EQ(place_name({Place::a, 0}, &s), "a");
    EXPECT_EQ(place_name({Place::line, 0}, &s), "line");
    EXPECT_EQ(place_name({Place::byte, 0x0302}, &s), "table+1 ($0302)");
    EXPECT_EQ(place_name({Place::byte, 0x0302}, nullptr), "$0302");
}

} // namespace
