// The demo cartridge, as built and as it runs headless for 1,800 frames under scripted input.
#include "roms/headless.h"
#include "support/support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

// The one colour value that find_player takes as the player, so nothing else on the screen may use
// it.
constexpr uint8_t player_colour = 0x3A;
constexpr double samples_per_frame = 21280.0 / 60.0;

// Starts inside out, so the first matching pixel sets all four edges through min and max. The
// edges are inclusive, and right stays -1 when no pixel matched.
struct Box {
    int left = 320, top = 240, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

Box find_player(const roms_test::Run &run) {
    Box box;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (run.pixel(x, y) == player_colour) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// The spread of the samples over frames [first, last]; 0 is silence.
int loudness(const roms_test::Run &run, int first, int last) {
    // At about 354.67 samples a frame, frames 510 to 550 become samples 180880 up to, but not
    // including, 195066.
    size_t from = static_cast<size_t>(first * samples_per_frame),
           to = static_cast<size_t>(last * samples_per_frame);
    // A range that is empty or outruns the recording gives -1, which fails both the "> 0" and the
    // "== 0" checks rather than passing for silence.
    if (to > run.sound.size() || from >= to) return -1;
    auto [low, high] = std::minmax_element(run.sound.begin() + static_cast<long>(from),
                                           run.sound.begin() + static_cast<long>(to));
    return *high - *low;
}

TEST(DemoImage, IsAThirtyTwoKilobyteCartridgeWithAHeader) {
    std::vector<uint8_t> cart = wex_test::read_file(roms_test::built_rom("demo.a52"));
    ASSERT_EQ(cart.size(), 32768u);
    // The image fills $4000-$BFFF, so its first byte is address $4000. The index is unchecked,
    // which is why the size is asserted first.
    auto at = [&](unsigned address) { return cart[address - 0x4000]; };
    EXPECT_NE(at(0xBFFD), 0xFF) << "the demo shows the BIOS's title screen";
    // The start vector is stored low byte first.
    unsigned start = at(0xBFFE) | at(0xBFFF) << 8;
    EXPECT_GE(start, 0x4000u);
    // The 24-byte header begins at $BFE8, so code must start below it.
    EXPECT_LT(start, 0xBFE8u);
    EXPECT_NE(at(start), 0xFF) << "the start vector points at unused space";
}

class DemoRun : public ::testing::Test {
  protected:
    // The three long runs are made once and shared, so tests must only read them. Their inputs
    // build on each other: nothing, then Start, then Start with stick, fire and keypad, so a
    // difference between two runs comes from the extra input.
    static void SetUpTestSuite() {
        std::filesystem::path demo = roms_test::built_rom("demo.a52");
        played_ = new roms_test::Run(
            roms_test::run_headless(demo, 1800,
                                    {"--press 200:F1", "--hold 300-400:RIGHT", "--hold 300-340:DOWN",
                                     "--hold 500-560:SPACE", "--press 700:5"}));
        started_ = new roms_test::Run(roms_test::run_headless(demo, 1800, {"--press 200:F1"}));
        waiting_ = new roms_test::Run(roms_test::run_headless(demo, 1800));
    }
    static void TearDownTestSuite() {
        delete played_;
        delete started_;
        delete waiting_;
    }
    static inline roms_test::Run *played_, *started_, *waiting_;
};

TEST_F(DemoRun, StartShowsThePlayerAndTheStickMovesIt) {
    Box still = find_player(*started_), moved = find_player(*played_);
    EXPECT_TRUE(find_player(*waiting_).empty()) << "the player shows before Start";
    ASSERT_FALSE(still.empty()) << "no player after Start";
    ASSERT_FALSE(moved.empty());
    // Both edges are inclusive, so a difference of 15 means 16 columns.
    EXPECT_EQ(still.right - still.left, 15) << "an eight-pixel player, two columns a pixel";
    EXPECT_GE(moved.left, still.left + 100) << "right for 100 frames";
    EXPECT_GE(moved.top, still.top + 40) << "down for 40 frames";
}

TEST_F(DemoRun, FireButtonAndKeypadPlayTones) {
    EXPECT_GT(loudness(*played_, 510, 550), 0) << "fire held";
    EXPECT_EQ(loudness(*started_, 510, 550), 0) << "fire not held";
    EXPECT_GT(loudness(*played_, 700, 712), 0) << "keypad 5";
    EXPECT_EQ(loudness(*started_, 700, 712), 0);
    EXPECT_GT(loudness(*started_, 200, 212), 0) << "Start beeps too";
    EXPECT_EQ(loudness(*played_, 1200, 1700), 0) << "silence once every key is up";
}

TEST_F(DemoRun, StatusLineShowsTheLastKeysLegend) {
    // The KEY field of the mode-2 status line, in COLPF1.
    auto legend = [](const roms_test::Run &run, char shown) {
        // Cell 22 starts at column 176. Subtracting $20 turns ASCII into the character set's code,
        // so 'S' ($53) becomes $33.
        return roms_test::cell_mismatch(run, 22 * 8, 145, shown - 0x20, 1, 1, 0x0E);
    };
    EXPECT_EQ(legend(*waiting_, '-'), "") << "before any key";
    EXPECT_EQ(legend(*started_, 'S'), "") << "Start";
    EXPECT_EQ(legend(*played_, '5'), "") << "keypad 5 after Start";
}

TEST_F(DemoRun, DisplayListInterruptPaintsColourBars) {
    std::set<uint8_t> bars;
    // The set drops repeated colours, so the 28 rows must hold at least ten different ones.
    for (int y = 60; y < 88; y++) bars.insert(played_->pixel(0, y));
    EXPECT_GE(bars.size(), 10u) << "background colours down the bars";
    EXPECT_EQ(played_->pixel(0, 56), 0x00) << "black above the bars";
}

} // namespace
