/*
 * Calls the monitor's view functions directly and reads back, as text or as pixels, what they
 * drew. A view test sets up machine memory or chip state, calls the view, checks host.buffer, and
 * then uses expect_shown to compare the lower right quarter of host.screen with it. The fixture
 * makes blank bitmaps and a new machine for each test, so state carries over only between calls
 * within one test. The last tests cover the binary formatter, which needs no machine, and the
 * address entry, which takes scripted keys and echoes them on host.screen.
 */
#include "monitor/monitor_fixture.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

using wex_test::row_text;
using wex_test::text_at;
using namespace std::string_literals;

namespace {

class PanelTest : public MonitorTest {
  protected:
    // Every pixel of the view panel on the screen is the panel bitmap's.
    void expect_shown() {
        // A failed ASSERT_EQ returns from this helper but not from its caller, so the calling test
        // goes on after the first wrong pixel.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(getpixel(host.screen, 320 + x, 240 + y), getpixel(host.buffer, x, y))
                    << x << "," << y;
    }

    std::set<int> colours_of_row(int y) {
        std::set<int> colours;
        for (int row = y; row < y + 8; ++row)
            for (int x = 0; x < host.buffer->w; ++x) colours.insert(getpixel(host.buffer, x, row));
        return colours;
    }
};

std::string hex_row(uint16_t address, const uint8_t *bytes) {
    char text[64];
    int n = std::snprintf(text, sizeof text, "%4x: ", address);
    // snprintf returns the length without the terminator, so each write starts on the previous
    // terminator. A full row is 6 + 8 * 2 + 7 * 2 = 36 characters, well within the array.
    for (int i = 0; i < 8; ++i)
        n += std::snprintf(text + n, sizeof text - n, "%02X%s", bytes[i], i < 7 ? "  " : "");
    return text;
}

TEST_F(PanelTest, MemoryViewWrapsAt0xFFFF) {
    for (int i = 0; i < 0x80; ++i) m.mem[0xFF80 + i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 0x20; ++i) m.mem[i] = static_cast<uint8_t>(0xA0 + i);
    hexview(m, 0xFF80);
    // Twenty rows are 0xA0 bytes: sixteen rows up to 0xFFFF, then four from address 0, where the
    // 16-bit cast below wraps as the view must. Rows start at multiples of 8, so no row itself
    // straddles the end of memory.
    for (int row = 0; row < 20; ++row) {
        const auto a = static_cast<uint16_t>(0xFF80 + 8 * row);
        EXPECT_EQ(row_text(host.buffer, 8 * row), hex_row(a, &m.mem[a])) << "row " << row;
    }
    EXPECT_EQ(row_text(host.buffer, 8 * 16).substr(0, 10), "   0: A0  ");
    EXPECT_TRUE(row_text(host.buffer, 160).empty());
    EXPECT_EQ(row_text(host.buffer, 230), "PRESS ANY KEY TO CONTINUE...");
    EXPECT_EQ(colours_of_row(0), (std::set<int>{0, 14}));
    expect_shown();
}

// A chip's mirrors show its register store, where the chip keeps what was written through them.
TEST_F(PanelTest, MemoryViewShowsTheChipsThroughTheirMirrors) {
    for (int i = 0; i < 16; ++i) m.mem[0xE800 + i] = static_cast<uint8_t>(0x10 + i);
    hexview(m, 0xEB00);
    // The address column keeps the mirror's address while the bytes come from the store at 0xE800.
    // It repeats every 16 bytes, so 0xEB10 shows the same bytes as 0xEB00.
    EXPECT_EQ(row_text(host.buffer, 0), hex_row(0xEB00, &m.mem[0xE800]));
    EXPECT_EQ(row_text(host.buffer, 8), hex_row(0xEB08, &m.mem[0xE808]));
    EXPECT_EQ(row_text(host.buffer, 16), hex_row(0xEB10, &m.mem[0xE800]));
}

TEST_F(PanelTest, VectorView) {
    poke(0x0200, {0x18, 0xFC, 0x02, 0xFD});
    poke(0x021A, {0x34, 0x12});
    listvectors(m);
    EXPECT_EQ(text_at(host.buffer, 8, 0, 39), "Page Two IRQ Vectors:");
    EXPECT_EQ(text_at(host.buffer, 8, 16, 39), "$200 Imm IRQ: FC18");
    EXPECT_EQ(text_at(host.buffer, 8, 24, 39), "$202 Imm VBI: FD02");
    EXPECT_EQ(text_at(host.buffer, 8, 48, 39), "$208 Key IRQ:  0000");
    // Each two-byte vector has one row, low byte first in memory: 0x21A is the 14th, at y 16 + 13
    // * 8 = 120, and the row after it is blank.
    EXPECT_EQ(text_at(host.buffer, 8, 120, 39), "$21A Pokey T3: 1234");
    EXPECT_TRUE(row_text(host.buffer, 128).empty());
    EXPECT_EQ(row_text(host.buffer, 200), "PRESS ANY KEY TO CONTINUE...");
    expect_shown();
}

// The help names every command in the panel's 40 columns: drawn on a wider bitmap, no row is longer.
TEST_F(PanelTest, HelpPanel) {
    printhelp();
    EXPECT_EQ(row_text(host.buffer, 0), "AVAILABLE COMMANDS:");
    EXPECT_EQ(row_text(host.buffer, 8), "s         step one instruction");
    EXPECT_EQ(row_text(host.buffer, 232), "Press any key to continue...");
    EXPECT_EQ(colours_of_row(0), (std::set<int>{0, 13}));
    EXPECT_EQ(colours_of_row(232), (std::set<int>{0, 15}));
    expect_shown();

    BITMAP *panel = host.buffer;
    // On the 320-pixel panel a longer row would be clipped at column 40 and pass unnoticed; here
    // there is room for 80 columns.
    host.buffer = create_bitmap_ex(8, 640, 240);
    clear_to_color(host.buffer, 0);
    printhelp();
    std::set<std::string> first_words;
    // Starts below the heading and stops above the prompt at 232, so neither counts as a command.
    for (int y = 8; y < 232; y += 8) {
        const std::string row = row_text(host.buffer, y);
        EXPECT_LE(row.size(), 40u) << row;
        if (!row.empty()) first_words.insert(row.substr(0, row.find(' ')));
    }
    destroy_bitmap(host.buffer);
    // TearDown destroys host.buffer, so the fixture's own bitmap must be back in place by then.
    host.buffer = panel;
    for (const char *command :
         {"s", "S", "o/O", "R", "T", "f", "r", "b", "w/W", "C", "L", "k",  "E/X",     "D",
          "v", "V", "l",   "c", "p", "1", "i", "K", "B",   "0", "h", "q,", "<Enter>", "Alt+1-4"})
        EXPECT_TRUE(first_words.count(command)) << command;
}

TEST_F(PanelTest, PlayerMissileViewInBothResolutions) {
    const struct {
        const char *what;
        uint8_t dmactl, pmbase;
        uint16_t byte_at; // column 2 (player 1), row 5
        int rows;         // rows the byte fills
    } cases[] = {
        {"one-line", 0x10, 0x17, 0x1000 + 0x300 + 256 * 2 + 5, 1},     // PMBASE AND F8
        {"two-line", 0x00, 0x1B, 0x1800 + 0x180 + 128 * 2 + 5 / 2, 2}, // PMBASE AND FC
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_machine();
        m.mem[0xD400] = c.dmactl;
        m.mem[0xD407] = c.pmbase;
        m.mem[c.byte_at] = 0x81;
        poke(0xC000, {10, 20, 30, 200});
        showPMdebug(m);
        // In two-line resolution a byte covers two rows: row 5 reads byte 5 / 2 = 2, which fills
        // rows 4 and 5. For that case the address is 0x1800 + 0x180 + 0x100 + 2 = 0x1A82. Columns
        // are 64 pixels apart, and 0x81 sets the outermost bits of eight, hence x 128 and 135.
        const int first = c.rows == 1 ? 5 : 4;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool set = y >= first && y < first + c.rows && (x == 128 || x == 135);
                if (y < 224) {
                    ASSERT_EQ(getpixel(host.buffer, x, y), set ? 15 : 0) << x << "," << y;
                }
            }
        EXPECT_EQ(text_at(host.buffer, 64, 232, 4), "10");
        EXPECT_EQ(text_at(host.buffer, 256, 232, 4), "200");
        EXPECT_EQ(colours_of_row(232), (std::set<int>{0, 255}));
        expect_shown();
    }
}

TEST_F(PanelTest, CollisionView) {
    // Lopsided values in four different registers make a reversed bit order or a swapped register
    // show up as wrong text.
    m.gtia.M2PF[1] = 0x01;
    m.gtia.M2PL[2] = 0x80;
    m.gtia.P2PF[3] = 0x0F;
    m.gtia.P2PL[0] = 0xF0;
    showcollisionregs(m);
    EXPECT_EQ(row_text(host.buffer, 0), "M0PF 00000000       M0PL 00000000");
    EXPECT_EQ(row_text(host.buffer, 8), "M1PF 00000001       M1PL 00000000");
    EXPECT_EQ(row_text(host.buffer, 16), "M2PF 00000000       M2PL 10000000");
    EXPECT_EQ(row_text(host.buffer, 64), "P0PF 00000000       P0PL 11110000");
    EXPECT_EQ(row_text(host.buffer, 88), "P3PF 00001111       P3PL 00000000");
    EXPECT_EQ(row_text(host.buffer, 220), "Press any key");
    EXPECT_EQ(colours_of_row(0), (std::set<int>{0, 255}));
    expect_shown();
}

TEST_F(PanelTest, CharacterSetViewAndItsFile) {
    wex_test::TempDir dir;
    const auto previous = std::filesystem::current_path();
    // display_charset writes its file to the current directory, so the test works in a temporary
    // one and moves back at the end.
    std::filesystem::current_path(dir.path());
    // CHBASE FF: characters from 32 on come from 0x0000, past the wrap.
    m.mem[0xD409] = 0xFF;
    m.mem[0xFF00 + 8 * 0x11 + 2] = 0x80; // character 0x11: row 1, column 1, pixel row 2
    m.mem[0x0000 + 8 * 0x00 + 7] = 0x01; // character 0x20: row 2, column 0, pixel row 7
    display_charset(m);
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (getpixel(host.buffer, x, y)) {
                EXPECT_EQ(getpixel(host.buffer, x, y), 15);
                lit.insert({x, y});
            }
    // Sixteen characters make a row, and bit 7 is the leftmost pixel: 0x11 is row 1, column 1, so
    // its bit lands at x 8, y 10. Comparing the whole set also catches stray pixels.
    EXPECT_EQ(lit, (std::set<std::pair<int, int>>{{8, 8 + 2}, {7, 16 + 7}}));
    expect_shown();

    PALETTE pal;
    BITMAP *saved = load_pcx("5200chrs.pcx", pal);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->w, 320);
    EXPECT_EQ(saved->h, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(getpixel(saved, x, y), getpixel(host.buffer, x, y));
    destroy_bitmap(saved);
    EXPECT_EQ(pal[0].r, desktop_palette[0].r); // white paper
    EXPECT_EQ(pal[15].r, desktop_palette[15].r);
    EXPECT_GT(pal[0].r, pal[15].r);

    // The c command writes the file again, over the old one.
    std::filesystem::resize_file("5200chrs.pcx", 10);
    type("c");
    monitor(m);
    // The file was cut to 10 bytes above, so a larger size proves that the command wrote it again.
    EXPECT_GT(std::filesystem::file_size("5200chrs.pcx"), 10u);
    std::filesystem::current_path(previous);
}

// On a full disk that takes no log either, the file's reason reaches the error stream, once.
TEST_F(PanelTest, ACharacterSetFileThatCannotBeWrittenIsSaidOnceWhenTheLogCannotSayIt) {
    wex_test::TinyDisk disk(64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    // The log is opened while the disk still has room and filled up afterwards, so that writing to
    // it fails, not opening it.
    wex_test::ProgramLog opened(disk.path());
    disk.fill();
    testing::internal::CaptureStderr();
    display_charset(m);
    // The second call fails in the same way and must add nothing to the error stream.
    display_charset(m);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "wex5200: cannot write 5200.log (No space left on device); its later lines are lost.\n"
              "wex5200: cannot write 5200chrs.pcx (No space left on device)\n");
    EXPECT_FALSE(std::filesystem::exists(disk / "5200chrs.pcx"));
}

TEST(BitString, BitsSevenToZero) {
    const struct {
        uint8_t byte;
        const char *text;
    } cases[] = {
        {0x00, "00000000"}, {0x24, "00100100"}, {0x80, "10000000"}, {0x01, "00000001"}, {0xFF, "11111111"}};
    for (const auto &c : cases) {
        char text[9];
        sprintbin(text, c.byte);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(PanelTest, AddressEntry) {
    // Entry keeps the low 32 bits, so nine digits lose the first and ffffffff reads as -1. Without
    // a leading hex digit, Enter is still accepted but the old value stays; Esc is refused and
    // also leaves it. In the last case 77 zeros and the 1 fill the 78 places, so the 2 is lost and
    // the value is 1.
    const struct {
        std::string keys;
        bool accepted;
        int32_t value; // starting from 0x1234
        const char *echo;
    } cases[] = {
        {"ff80\r", true, 0xFF80, "ff80"},
        {"  1F\r", true, 0x1F, "  1F"},
        {"ffffffff\r", true, -1, "ffffffff"},
        {"123456789\r", true, 0x23456789, "123456789"},
        {"zz\r", true, 0x1234, "zz"},
        {"\r", true, 0x1234, ""},
        {"1\b2\r", true, 1, "1^2"},      // Backspace is stored like any other key
        {"1\0002\r"s, true, 0x12, "12"}, // a key without a character is not
        {"12\x1b", false, 0x1234, "12"},
        {std::string(77, '0') + "12\r", true, 1, "0000000000000000000000000000000"}, // the 79th is dropped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        // The echo is drawn at the same place each time, so a longer entry from the case before
        // would otherwise show behind a shorter one.
        clear_to_color(host.screen, 0);
        type(c.keys);
        int32_t entered = 0x1234;
        EXPECT_EQ(getstring(&entered), c.accepted);
        EXPECT_EQ(entered, c.value);
        // From x 392 to the screen's right edge there are (640 - 392) / 8 = 31 columns, which is
        // why the longest entry is compared by its first 31 characters.
        EXPECT_EQ(text_at(host.screen, 392, 220, 31), c.echo);
        EXPECT_FALSE(host_keypressed());
    }
}

} // namespace
