// A program's names from the three files ld65 writes, as the build made them for our two homebrew
// programs (roms/homebrew), and the files it refuses.
#include "debug/symbols.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

std::string built(const std::string &name) {
    return wex_test::read_text(std::filesystem::path(WEX_BINARY_DIR) / "roms" / name);
}

Symbols parsed(const std::string &text) {
    Symbols s;
    EXPECT_EQ(s.parse(text), "");
    return s;
}

struct Named {
    const char *name;
    uint16_t address; // as the assembler's listing and the linker's map place it
};

// count.s: CODE from $4000, BSS from $0300, ZEROPAGE from $80 (roms/homebrew/count.cfg).
constexpr Named asm_labels[] = {{"start", 0x4000}, {"@clear", 0x4010}, {"main", 0x401E}, {"delay", 0x4034},
                                {"@loop", 0x4036}, {"idle", 0x4043},   {"bump", 0x404C}, {"counter", 0x0300},
                                {"table", 0x0301}, {"result", 0x0309}, {"ptr", 0x0080}};

TEST(Symbols, LabelFileAndDebugInfoOfAnAssembledProgram) {
    for (const char *file : {"count-asm.lbl", "count-asm.dbg"}) {
        SCOPED_TRACE(file);
        const Symbols s = parsed(built(file));
        for (const Named &n : asm_labels) {
            uint16_t address = 0;
            EXPECT_EQ(s.find(n.name, address), Symbols::Found::yes) << n.name;
            EXPECT_EQ(address, n.address) << n.name;
            ASSERT_NE(s.at(n.address), nullptr) << n.name;
            EXPECT_EQ(s.at(n.address)->name, n.name);
        }
        // Only labels: the hardware names the source includes are equates, which neither file names.
        EXPECT_EQ(s.size(), std::size(asm_labels));
    }
}

// cc65's names, by the map file's exports, the label file and the debug info: each gives _main the
// same address, and the label file's linker names are known as such.
TEST(Symbols, MapFileLabelFileAndDebugInfoOfACompiledProgram) {
    const Symbols map = parsed(built("count-c.map")), labels = parsed(built("count-c.lbl")),
                  debug = parsed(built("count-c.dbg"));
    uint16_t in_map = 0, in_labels = 1, in_debug = 2;
    ASSERT_EQ(map.find("_main", in_map), Symbols::Found::yes);
    ASSERT_EQ(labels.find("_main", in_labels), Symbols::Found::yes);
    ASSERT_EQ(debug.find("_main", in_debug), Symbols::Found::yes);
    EXPECT_EQ(in_map, in_labels);
    EXPECT_EQ(in_map, in_debug);
    EXPECT_GE(in_map, 0x4000);

    // The map's equates are values, not addresses: __BSS_SIZE__ is one, __BSS_RUN__ a label.
    uint16_t bss = 0;
    EXPECT_EQ(map.find("__BSS_SIZE__", bss), Symbols::Found::unknown);
    ASSERT_EQ(map.find("__BSS_RUN__", bss), Symbols::Found::yes);
    EXPECT_EQ(map.at(bss)->rank, Symbol::linker);
    // The label file names cc65's variables, and _counter is the first of BSS.
    uint16_t counter = 0;
    ASSERT_EQ(labels.find("_counter", counter), Symbols::Found::yes);
    EXPECT_EQ(counter, bss);
    EXPECT_EQ(labels.at(counter)->name, "_counter") << "the program's own name before the linker's";
    EXPECT_EQ(labels.at(counter, false)->name, "_counter");

    // The debug info names only the program's own module: the code of cc65's start-up, which the label
    // file names, is no part of the function before it.
    uint16_t startup = 0, bump = 0;
    ASSERT_EQ(labels.find("start", startup), Symbols::Found::yes);
    ASSERT_EQ(debug.find("_bump", bump), Symbols::Found::yes);
    EXPECT_EQ(labels.describe(startup, Symbols::code_reach), "start");
    EXPECT_EQ(debug.describe(startup, Symbols::code_reach), "");
    EXPECT_EQ(debug.describe(static_cast<uint16_t>(bump + 5), Symbols::code_reach), "_bump+5");
}

TEST(Symbols, NamesForAddresses) {
    const Symbols labels = parsed(built("count-asm.lbl"));
    const struct {
        uint16_t address;
        const char *name;
    } cases[] = {
        {0x4000, "start"},    {0x4001, "start+1"}, {0x4010, "@clear"}, // a local label names its own address
        {0x4013, "start+19"},                                          // but no other
        {0x0301, "table"},    {0x0308, "table+7"}, {0x0309, "result"}, {0x0408, "result+255"},
        {0x0409, ""},                       // a page past the last label
        {0x0200, ""},                       // below every label of RAM
        {0x007F, ""},                       // below ptr
        {0x4100, "bump+180"}, {0xC000, ""}, // a chip, not the cartridge's bytes
        {0xF800, ""},                       // the BIOS
    };
    for (const auto &c : cases) EXPECT_EQ(labels.describe(c.address), c.name) << std::hex << c.address;
    // Code reaches as far as the next label.
    EXPECT_EQ(labels.describe(0x4800, Symbols::code_reach), "bump+1972");
    EXPECT_EQ(labels.describe(0xBFFF, Symbols::code_reach), "bump+32691");
    EXPECT_EQ(labels.describe(0xC000, Symbols::code_reach), "");
}

TEST(Symbols, SizesFromTheDebugInfoReachFurther) {
    const Symbols s =
        parsed("version\tmajor=2,minor=0\n"
               "sym\tid=0,name=\"screen\",addrsize=absolute,size=960,scope=0,val=0x1000,type=lab\n"
               "sym\tid=1,name=\"COLS\",addrsize=zeropage,scope=0,val=0x28,type=equ\n"
               "sym\tid=2,name=\"ptr1\",addrsize=zeropage,scope=0,type=imp\n");
    EXPECT_EQ(s.size(), 1u);
    EXPECT_EQ(s.describe(0x1000 + 959), "screen+959");
    EXPECT_EQ(s.describe(0x1000 + 960), "");
}

TEST(Symbols, SameNameTwice) {
    const Symbols s = parsed("al 004000 .main\nal 004000 .main\nal 004010 .@loop\nal 004020 .@loop\n");
    EXPECT_EQ(s.size(), 3u) << "one name at one address is held once";
    uint16_t address = 0;
    EXPECT_EQ(s.find("main", address), Symbols::Found::yes);
    EXPECT_EQ(s.find("@loop", address), Symbols::Found::ambiguous);
    EXPECT_EQ(s.find("loop", address), Symbols::Found::unknown);
}

TEST(Symbols, FilesRefused) {
    const struct {
        const char *what;
        std::string text;
        std::string error;
    } cases[] = {
        {"empty", "", "it holds no label (ca65 and cl65 keep them with -g)"},
        {"a map without exports", built("count-asm.map"),
         "it holds no label (ca65 and cl65 keep them with -g)"},
        {"a picture", std::string("\x89PNG\r\n\x1a\n", 8),
         "line 1: not a label line (al ADDRESS .NAME), nor a map file or debug info"},
        {"a bad label line", "al 004000 .main\nal xyz .foo\n",
         "line 2: not a label line (al ADDRESS .NAME), nor a map file or debug info"},
        {"a control character in a name", "al 004000 .ma\x01in\n",
         "line 1: a name with characters no label has"},
        {"a name too long", "al 004000 ." + std::string(300, 'a') + "\n",
         "line 1: a name longer than 255 characters"},
        {"a debug label without a value", "version\tmajor=2\nsym\tid=0,name=\"x\",type=lab\n",
         "line 2: a label without a hexadecimal val=0x..."},
        {"a map export cut short", "Modules list:\n\nExports list by name:\n---\nmain 004000\n",
         "line 5: an export that is not NAME VALUE FLAGS"},
    };
    for (const auto &c : cases) {
        Symbols s;
        EXPECT_EQ(s.parse(c.text), c.error) << c.what;
        EXPECT_TRUE(s.empty()) << c.what;
    }
}

} // namespace
