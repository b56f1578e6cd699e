/*
 * Checks the sound generator sample by sample: each test turns a list of register writes into a
 * stream of bytes and compares it with levels, flip times or noise bits worked out from the chip
 * clock. The arithmetic rests on 84 ticks per sample, a rest level of 128 and, at gain 64, a swing
 * of 2 per volume step. The first group of tests drives a bare Sound, while the last goes through
 * a whole machine and its frame buffer. The noise tests share one table of bits, which is recorded
 * from the generator before any test runs.
 */
#include "machine/machine.h"
#include "pokey/generator.h"
#include "support/support.h"
#include "video/video.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace pokey_test;

namespace {

// A generator of its own for each test.
class SoundGenerator : public ::testing::Test {
  protected:
    // Tests call this again and again on the same Sound, so a second start has to wipe the
    // registers, phases and noise positions of the first; the tests that compare two runs of the
    // same writes depend on it.
    void start(const std::vector<Write> &writes, uint8_t chips = 1) { start_generator(s, writes, chips); }
    // The qualified name is needed: inside the class, plain generate finds this one-argument
    // member and hides the function of the namespace.
    std::vector<uint8_t> generate(int n) { return pokey_test::generate(s, n); }
    Sound s;
};

struct ConstantCase {
    const char *name;
    std::vector<Write> writes;
    int expected;
    // How many chips are mixed, which is separate from the chip a write addresses: the last row
    // writes to chip 1 while only chip 0 is mixed.
    uint8_t chips = 1;
};

// In volume-only mode a channel adds its volume to 128 without swinging: 0x18 is volume 8, so 128
// + 16 = 144, and four channels at 15 give 128 + 120 = 248. Eight would reach 368 and are held at
// 255. AUDF1 values 0 and 1 would flip every 28 or 56 ticks, less than the 84 of a sample, so the
// output stays high instead.
const ConstantCase constant_cases[] = {
    {"nothing written", {}, 128},
    {"every volume 0",
     {{AUDF1, 99}, {AUDC1, 0xA0}, {AUDF2, 9}, {AUDC2, 0x80}, {AUDF3, 50}, {AUDC3, 0x20}},
     128},
    {"AUDF1=0 parks at the high level", {{AUDC1, 0xAF}, {AUDF1, 0}}, 158},
    {"AUDF1=1 parks at the high level", {{AUDC1, 0xAF}, {AUDF1, 1}}, 158},
    {"volume only 0x18", {{AUDC1, 0x18}}, 144},
    {"volume only ignores a real period", {{AUDF1, 99}, {AUDC1, 0x18}}, 144},
    {"four channels volume only at 15", {{AUDC1, 0x1F}, {AUDC2, 0x1F}, {AUDC3, 0x1F}, {AUDC4, 0x1F}}, 248},
    {"gain scales the amplitude", {{AUDC3, 0x1F, 0, 32}}, 143},
    {"registers 9 to 15 do nothing", {{9, 0x1F}, {12, 0x1F}, {15, 0x1F}}, 128},
    {"only the low four bits select the register", {{0x11, 0x18}}, 144},
    {"second chip mixed in", {{AUDC1, 0x18}, {AUDC1, 0x18, 1}}, 160, 2},
    {"eight channels clamp at 255",
     {{AUDC1, 0x1F, 0},
      {AUDC2, 0x1F, 0},
      {AUDC3, 0x1F, 0},
      {AUDC4, 0x1F, 0},
      {AUDC1, 0x1F, 1},
      {AUDC2, 0x1F, 1},
      {AUDC3, 0x1F, 1},
      {AUDC4, 0x1F, 1}},
     255,
     2},
    {"a chip beyond the mixed ones is not heard", {{AUDC1, 0x1F, 1}}, 128},
};

TEST_F(SoundGenerator, ConstantLevels) {
    for (const ConstantCase &c : constant_cases) {
        SCOPED_TRACE(c.name);
        start(c.writes, c.chips);
        // From here on s means the samples and hides the generator of the same name, so register
        // writes have to come before this line.
        const std::vector<uint8_t> s = generate(2 * block_samples);
        EXPECT_EQ(std::count(s.begin(), s.end(), c.expected), long(s.size())) << "first sample " << int(s[0]);
    }
}

struct WaveCase {
    const char *name;
    std::vector<Write> writes;
    int low, high;
    int half_period; // chip ticks between flips
};

// Half periods follow from the clock. At 64 kHz a flip takes (AUDF + 1) * 28 ticks, so 99 gives
// 2,800; at 15 kHz it takes (AUDF + 1) * 114. On the full clock a single channel adds 4, so 200
// gives 204, and a joined pair adds 7: 0x1234 is 4,660, which gives 4,667. In a joined pair the
// second channel's AUDF is the high byte, and its AUDC sets the sound.
const WaveCase wave_cases[] = {
    {"AUDF1=99: 5,600 ticks, about 319 Hz", {{AUDC1, 0xAF}, {AUDF1, 99}}, 98, 158, 2800},
    {"AUDF1=2: one sample interval is still a wave", {{AUDC1, 0xAF}, {AUDF1, 2}}, 98, 158, 84},
    {"channels 1+2 joined on the full clock",
     {{AUDCTL, 0x50}, {AUDF1, 0x34}, {AUDF2, 0x12}, {AUDC2, 0xAF}},
     98,
     158,
     4667},
    {"the low byte written last retunes the joined pair",
     {{AUDCTL, 0x50}, {AUDF2, 0x12}, {AUDC2, 0xAF}, {AUDF1, 0x34}},
     98,
     158,
     4667},
    {"channels 3+4 joined at 64 kHz",
     {{AUDCTL, 0x08}, {AUDF3, 0x10}, {AUDF4, 0x01}, {AUDC4, 0xAF}},
     98,
     158,
     273 * 28},
    {"15 kHz clock", {{AUDCTL, 0x01}, {AUDC1, 0xAF}, {AUDF1, 0}}, 98, 158, 114},
    {"channel 3 on the full clock", {{AUDCTL, 0x20}, {AUDC3, 0xAF}, {AUDF3, 200}}, 98, 158, 204},
    {"channel 2 unjoined ignores the full clock", {{AUDCTL, 0x40}, {AUDC2, 0xAF}, {AUDF2, 9}}, 98, 158, 280},
    {"channel 4 at volume 8", {{AUDC4, 0xA8}, {AUDF4, 50}}, 112, 144, 51 * 28},
    {"the AUDF written after AUDC unparks", {{AUDF1, 0}, {AUDC1, 0xAF}, {AUDF1, 99}}, 98, 158, 2800},
};

TEST_F(SoundGenerator, SquareWaves) {
    for (const WaveCase &c : wave_cases) {
        SCOPED_TRACE(c.name);
        start(c.writes);
        const std::vector<uint8_t> s = generate(2 * block_samples);
        for (uint8_t v : s) ASSERT_TRUE(v == c.low || v == c.high) << "sample " << int(v);
        const std::vector<int> t = transitions(s);
        // Keeps the loop below from passing on a flat line. The slowest row, 7,644 ticks a flip,
        // still flips about 45 times in 4,096 samples.
        ASSERT_GT(t.size(), 10u);
        // Flip i happens at the first sample at or after its tick.
        for (size_t i = 1; i < t.size(); ++i) {
            // Each flip shows up 0 to 83 ticks late, so the distance between two of them is off by
            // less than one sample. The error is measured from the first flip and not from the
            // previous one, so a period that is wrong by even a little adds up and fails.
            const long drift = long(t[i] - t[0]) * ticks_per_sample - long(i) * c.half_period;
            ASSERT_LT(std::labs(drift), ticks_per_sample) << "flip " << i << " at sample " << t[i];
        }
    }
}

// Equal periods started together keep all eight channels in phase, so their swings of 30 add up to
// 240: 128 + 240 and 128 - 240 both leave the byte's range and must stop at 255 and 0 rather than
// wrap.
TEST_F(SoundGenerator, EightChannelsInStepClampAtBothEnds) {
    std::vector<Write> writes;
    for (uint8_t chip = 0; chip < 2; ++chip)
        for (uint16_t ch = 0; ch < 4; ++ch) {
            // AUDF and AUDC alternate, so a channel's registers lie two apart. The cast is
            // required, as braces do not allow the int sum to narrow.
            writes.push_back({uint16_t(AUDC1 + 2 * ch), 0xAF, chip});
            writes.push_back({uint16_t(AUDF1 + 2 * ch), 99, chip});
        }
    start(writes, 2);
    const std::vector<uint8_t> s = generate(block_samples);
    EXPECT_EQ(std::count(s.begin(), s.end(), 0) + std::count(s.begin(), s.end(), 255), long(s.size()));
    EXPECT_GT(std::count(s.begin(), s.end(), 0), 0);
    EXPECT_GT(std::count(s.begin(), s.end(), 255), 0);
}

// Channel 1 with AUDF1=2 has an event at every sample tick, just before the sample, so sample k
// shows the output chosen at tick 84k (sample 0 the level it starts at, high).
struct NoiseCase {
    const char *name;
    uint8_t audctl, audc;
    // Gated cases need the previous bit because a 0 in the 5-bit sequence leaves the output as it
    // was.
    std::function<int(int k, int previous)> expected; // the output bit at sample k
};

constexpr int poly17_size = 131071;
// Indexed by tick modulo 15. As 84 and 15 share the factor 3, the samples land on entries 0, 3, 6,
// 9 and 12 only; the 31 entries of the next table are all reached.
const uint8_t bit4[15] = {1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0};
const uint8_t bit5[31] = {0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 1,
                          0, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1};

// Place in a sequence of the given size at sample k's tick: pos(2, 31) is 168 % 31 = 13.
int pos(int k, int size) { return int((long(k) * ticks_per_sample) % size); }

// The noise bits as an ungated 17-bit channel plays them: 84 and 131,071 share no factor, so one
// pass of 131,071 samples shows every bit once.
std::vector<uint8_t> played_noise_bits() {
    Sound s;
    start_generator(s, {{AUDCTL, 0x00}, {AUDF1, 2}, {AUDC1, 0x8F}});
    // One sample more than the sequence is long, since sample 0 is the starting level and carries
    // no noise bit.
    const std::vector<uint8_t> out = generate(s, poly17_size + 1);
    std::vector<uint8_t> bits(poly17_size);
    // Sorts the bits from playing order into tick order; k = 131,071 lands on entry 0, so every
    // entry is filled.
    for (int k = 1; k <= poly17_size; ++k) bits[size_t(pos(k, poly17_size))] = out[size_t(k)] == 158;
    return bits;
}
const std::vector<uint8_t> bit17 = played_noise_bits();

// The lambdas read bit17 when the test calls them. For the gated pure tone, sample 1 reads
// bit5[22] = 1 and flips to low, sample 2 reads bit5[13] = 1 and flips back, and sample 3 reads
// bit5[4] = 0 and stays high.
const NoiseCase noise_cases[] = {
    {"17-bit noise", 0x00, 0x8F, [](int k, int) { return int(bit17[pos(k, poly17_size)]); }},
    {"9-bit noise reads the first 511 bits", 0x80, 0x8F, [](int k, int) { return int(bit17[pos(k, 511)]); }},
    {"4-bit noise", 0x00, 0xCF, [](int k, int) { return int(bit4[pos(k, 15)]); }},
    {"4-bit noise ignores the 9-bit switch", 0x80, 0xCF, [](int k, int) { return int(bit4[pos(k, 15)]); }},
    {"pure tone gated by the 5-bit sequence", 0x00, 0x2F,
     [](int k, int prev) { return bit5[pos(k, 31)] ? prev ^ 1 : prev; }},
    {"17-bit noise gated by the 5-bit sequence", 0x00, 0x0F,
     [](int k, int prev) { return bit5[pos(k, 31)] ? int(bit17[pos(k, poly17_size)]) : prev; }},
};

TEST_F(SoundGenerator, NoiseSequencesRunAtTheChipClock) {
    for (const NoiseCase &c : noise_cases) {
        SCOPED_TRACE(c.name);
        start({{AUDCTL, c.audctl}, {AUDF1, 2}, {AUDC1, c.audc}});
        const std::vector<uint8_t> s = generate(2 * block_samples);
        int bit = 1;
        for (int k = 0; k < int(s.size()); ++k) {
            // Sample 0 is skipped because no event comes before it; expected would already apply a
            // noise bit there.
            if (k > 0) bit = c.expected(k, bit);
            ASSERT_EQ(s[size_t(k)], bit ? 158 : 98) << "sample " << k;
        }
    }
}

// So that a run's sound repeats exactly: no seed, no rand().
TEST_F(SoundGenerator, NoiseBitsAreTheSameForEveryGenerator) {
    // Different seeds before each recording would expose any use of rand() in the generator.
    std::srand(1);
    const std::vector<uint8_t> first = played_noise_bits();
    std::srand(2);
    EXPECT_EQ(played_noise_bits(), first);
    EXPECT_EQ(first, bit17);
    const long ones = std::count(first.begin(), first.end(), 1);
    EXPECT_GT(ones, poly17_size * 2 / 5) << "noise, not a constant";
    EXPECT_LT(ones, poly17_size * 3 / 5);

    start({{AUDCTL, 0x00}, {AUDF1, 2}, {AUDC1, 0x8F}});
    const std::vector<uint8_t> s = generate(poly17_size + block_samples);
    for (int k = 1; k < block_samples; ++k)
        ASSERT_EQ(s[size_t(k + poly17_size)], s[size_t(k)]) << "the sequence repeats after 131,071 ticks";
}

// Four channels of tones and noise, for the tests about how blocks and writes join.
const std::vector<Write> busy = {{AUDCTL, 0x00}, {AUDF1, 99},   {AUDC1, 0xAF}, {AUDF2, 7},   {AUDC2, 0x88},
                                 {AUDF3, 40},    {AUDC3, 0xC6}, {AUDF4, 3},    {AUDC4, 0x24}};

TEST_F(SoundGenerator, ConsecutiveBlocksJoinWithoutABreak) {
    start(busy);
    const std::vector<uint8_t> whole = generate(block_samples);

    start(busy);
    std::vector<uint8_t> pieces = generate(700);
    // With the 700 before them these make 2,048 samples. The empty block and the single sample
    // check that neither disturbs the running counts.
    for (int n : {0, 1, 347, 1000}) {
        const std::vector<uint8_t> more = generate(n);
        pieces.insert(pieces.end(), more.begin(), more.end());
    }
    EXPECT_EQ(pieces, whole);
}

TEST_F(SoundGenerator, NoSamplesWritesNothing) {
    start({{AUDC1, 0x18}});
    uint8_t buffer[4] = {1, 2, 3, 4};
    Pokey_process(s, buffer, 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

struct RewriteCase {
    const char *name;
    std::vector<Write> rewrite; // between the first 1000 samples and the next block
};

const RewriteCase unchanged_rewrites[] = {
    {"same AUDF1", {{AUDF1, 99}}},
    {"same AUDC1", {{AUDC1, 0xAF}}},
    {"same AUDCTL", {{AUDCTL, 0x00}}},
};

TEST_F(SoundGenerator, RewritingAnUnchangedPeriodKeepsThePhase) {
    start(busy);
    generate(1000);
    // Taken after the same 1,000 samples as in the loop, so the rewrite is the one difference
    // between the runs.
    const std::vector<uint8_t> reference = generate(block_samples);
    for (const RewriteCase &c : unchanged_rewrites) {
        SCOPED_TRACE(c.name);
        start(busy);
        generate(1000);
        write_all(s, c.rewrite);
        EXPECT_EQ(generate(block_samples), reference);
    }
}

struct RetuneCase {
    const char *name;
    uint8_t before, after; // AUDF1
    int latest_flip;       // chip ticks after the write
};

// 756 ticks into a note the period changes: a shorter one cuts the running count, a longer one lets
// it finish.
const RetuneCase retunes[] = {
    {"7,168 ticks to 280", 255, 9, 280 + ticks_per_sample},
    {"2,800 ticks to 7,168", 99, 255, 2800 - 756 + ticks_per_sample},
};

TEST_F(SoundGenerator, ANewPeriodTakesEffectWithoutWaitingForTheOldOne) {
    for (const RetuneCase &c : retunes) {
        SCOPED_TRACE(c.name);
        start({{AUDC1, 0xAF}, {AUDF1, c.before}});
        // Sample 9, the last of these, lies at tick 756, which is where the table's figure comes
        // from.
        generate(10);
        Update_pokey_sound(s, AUDF1, c.after, 0, 64);
        // 200 samples are 16,800 ticks, long enough for a flip that waited the full 7,168 to
        // appear and break the limit.
        const std::vector<int> t = transitions(generate(200));
        ASSERT_FALSE(t.empty());
        EXPECT_LE(t[0] * ticks_per_sample, c.latest_flip);
    }
}

// The machine's sound: each vertical blank turns the frame's 29,868 cycles into samples.
class FrameSound : public wex_test::MachineTest {
  protected:
    void SetUp() override { reset_machine(m); }
};

TEST_F(FrameSound, FramesJoinIntoOneUnbrokenStream) {
    Sound reference;
    start_generator(reference, busy);
    // The machine's generator gets the writes alone, so reset_machine must leave it in the same
    // state as a newly started one.
    write_all(m.sound, busy);
    // Seven frames are 209,076 ticks: 2,489 samples exactly.
    const std::vector<uint8_t> expected = generate(reference, 2489);
    std::vector<uint8_t> frames;
    for (int f = 0; f < 7; ++f) {
        generate_frame_sound(m);
        SCOPED_TRACE(f);
        // 29,868 / 84 is 355.57, so the count varies and the leftover ticks must carry over to the
        // next frame. Dropping them would give 7 * 355 = 2,485 samples instead of 2,489.
        EXPECT_TRUE(m.frame_sound.count == 355 || m.frame_sound.count == 356) << m.frame_sound.count;
        frames.insert(frames.end(), m.frame_sound.samples, m.frame_sound.samples + m.frame_sound.count);
    }
    EXPECT_EQ(frames, expected);
}

TEST_F(FrameSound, TheVerticalBlankMakesTheFramesSamples) {
    POKEYwrite(m, 0xE801, 0x18);
    m.antic.vcount = 246;
    updateANTIC(m);
    EXPECT_EQ(m.frame_sound.count, 0) << "not before the vertical blank";
    updateANTIC(m);
    ASSERT_EQ(m.antic.vcount, 248);
    // The first frame has no leftover ticks to draw on, so it rounds down to 355.
    ASSERT_EQ(m.frame_sound.count, 355);
    EXPECT_EQ(std::count(m.frame_sound.samples, m.frame_sound.samples + 355, 144), 355);
}

} // namespace
