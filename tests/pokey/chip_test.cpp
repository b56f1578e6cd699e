// The console model's POKEY through its registers, each access at a cycle the test chooses: the
// timers' periods, STIMER, RANDOM and the channels' noise against generators of the test's own, and
// the high-pass filter against the gate the documents describe.
#include "machine/machine.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

enum : uint16_t {
    AUDF1 = 0xE800,
    AUDC1,
    AUDF2,
    AUDC2,
    AUDF3,
    AUDC3,
    AUDF4,
    AUDC4,
    AUDCTL,
    STIMER,
    SKRES,
    POTGO,
    IRQEN = 0xE80E,
    SKCTL,
    KBCODE = 0xE809,
    RANDOM,
    IRQST = 0xE80E,
    SKSTAT,
};

constexpr int cycles_per_sample = 84;

// The console model after reset, with no program: every access is placed by at().
class ConsoleChip : public wex_test::MachineTest {
  protected:
    void SetUp() override {
        m.model = Model::console;
        reset_machine(m);
    }
    // The next access falls on cycle t.
    void at(int64_t t) {
        m.cpu.totalticks = t;
        m.cpu.clockticks6502 = 1;
    }
    void write(int64_t t, uint16_t reg, uint8_t value) {
        at(t);
        POKEYwrite(m, reg, value);
    }
    int read(int64_t t, uint16_t reg) {
        at(t);
        return POKEYread(m, reg);
    }
    // The samples of every cycle from the last call up to t, a frame's worth at a time.
    void sound_until(int64_t t) {
        for (int64_t step = m.cpu.totalticks; step < t;) {
            step = std::min(step + 20000, t);
            m.cpu.totalticks = step;
            generate_frame_sound(m);
            samples.insert(samples.end(), m.frame_sound.samples, m.frame_sound.samples + m.frame_sound.count);
        }
    }
    std::vector<uint8_t> samples; // sample i is the mean of cycles 84i to 84i + 83
};

struct TimerCase {
    const char *name;
    uint8_t audctl;
    uint8_t audf[4];
    uint8_t irq;
    int period; // in machine cycles, as the documents work it out
    int clock;
};

// clang-format off
const TimerCase timer_cases[] = {
    {"AUDF1 = $1B at 64 kHz",                 0x00, {0x1B, 0, 0, 0},    irq_timer1, 784,  28},
    {"AUDF1 = $FF at 1.79 MHz",               0x40, {0xFF, 0, 0, 0},    irq_timer1, 259,  1},
    {"AUDF4 = 9 at 15 kHz",                   0x01, {0, 0, 0, 9},       irq_timer4, 1140, 114},
    {"channels 3+4 joined at 1.79 MHz, $0FFF", 0x28, {0, 0, 0xFF, 0x0F}, irq_timer4, 4102, 1},
    {"AUDF2 = 0 at 64 kHz",                   0x00, {0, 0, 0, 0},       irq_timer2, 28,   28},
    {"channels 1+2 joined at 15 kHz, $0100",  0x11, {0x00, 0x01, 0, 0}, irq_timer2, 257 * 114, 114},
};
// clang-format on

// IRQST read cycle by cycle: each timer's interrupt comes a period after the last, the first a period
// after STIMER (counted from the slow clocks' next tick), and no other bit moves.
TEST_F(ConsoleChip, TimersInterruptOncePerPeriod) {
    for (const TimerCase &c : timer_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        write(100, SKCTL, 0x03);
        write(101, AUDCTL, c.audctl);
        for (uint16_t n = 0; n < 4; ++n) write(102, AUDF1 + 2 * n, c.audf[n]);
        const int64_t started = 1000;
        write(started, STIMER, 0);
        write(started, IRQEN, c.irq);
        std::vector<int64_t> seen;
        for (int64_t t = started + 1; seen.size() < 6; ++t) {
            const int irqst = read(t, IRQST);
            ASSERT_EQ(irqst | c.irq, 0xFF) << "cycle " << t;
            if (irqst & c.irq) continue;
            seen.push_back(t - 1); // the read sees what came before its cycle
            write(t, IRQEN, 0);    // acknowledged
            write(t, IRQEN, c.irq);
        }
        EXPECT_LE(seen[0] - started, c.period);
        EXPECT_GT(seen[0] - started, c.period - c.clock);
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_EQ(seen[i] - seen[i - 1], c.period) << "interrupt " << i;
    }
}

// A timer's status goes pending only while enabled, and a disabled bit reads as acknowledged.
TEST_F(ConsoleChip, ADisabledTimerLeavesNoTrace) {
    write(0, SKCTL, 0x03);
    write(0, AUDCTL, 0x40);
    write(0, AUDF1, 0x10);
    write(0, IRQEN, irq_keyboard);
    write(10, STIMER, 0);
    EXPECT_EQ(read(1000, IRQST), 0xFF);
    write(1000, IRQEN, irq_timer1);
    EXPECT_EQ(read(1001, IRQST), 0xFF) << "nothing left from the underflows before";
    EXPECT_EQ(read(1011, IRQST), 0xFF & ~irq_timer1) << "the underflow at 1010";
    write(1011, IRQEN, irq_keyboard);
    EXPECT_EQ(read(1012, IRQST), 0xFF);
    EXPECT_EQ(m.pokey.next_event, pokey_never) << "nothing to wake the run loop for";
}

// STIMER reloads the counters: written more often than the period it holds the interrupt off, and
// the interrupt comes a period after the last write.
TEST_F(ConsoleChip, StimerRestartsTheTimers) {
    write(0, SKCTL, 0x03);
    write(0, AUDCTL, 0x40);
    write(0, AUDF1, 0xFF); // 259 cycles, from the next reload
    write(100, STIMER, 0);
    write(100, IRQEN, irq_timer1);
    for (int64_t t = 300; t < 3000; t += 200) write(t, STIMER, 0);
    EXPECT_EQ(read(3000, IRQST), 0xFF);
    EXPECT_EQ(read(2900 + 259, IRQST), 0xFF);
    EXPECT_EQ(read(2900 + 260, IRQST), 0xFF & ~irq_timer1);
}

// The scan from SKCTL's write at cycle 0, a position a line: key 5 (code 10) is found at positions 20
// and 21, and again at 52 and 53. SKSTAT's bit 2 is clear while the scan finds the key down, and its
// bit 5 once a key came while the last one's interrupt was pending, until SKRES.
TEST_F(ConsoleChip, SkstatFollowsTheScanAndLatchesAnOverrun) {
    for (const uint8_t skctl : {0x02, 0x03}) {
        SCOPED_TRACE(skctl == 2 ? "debounce off" : "debounce on");
        SetUp();
        write(0, SKCTL, skctl);
        write(0, IRQEN, irq_keyboard);
        m.input.controller[0].keypad = 1 << 5;
        pokey_new_input(m);
        EXPECT_EQ(m.pokey.next_event, 20 * 114);
        EXPECT_EQ(read(20 * 114, SKSTAT), 0xFF);
        EXPECT_EQ(read(20 * 114 + 1, SKSTAT), 0xFB);
        EXPECT_EQ(read(20 * 114 + 1, KBCODE), 20);
        EXPECT_EQ(read(20 * 114 + 1, IRQST), 0xFF & ~irq_keyboard);
        const int second = read(21 * 114 + 1, SKSTAT);
        EXPECT_EQ(second, skctl == 2 ? 0xDB : 0xFB) << "found again before the acknowledgement";
        EXPECT_EQ(read(21 * 114 + 1, KBCODE), skctl == 2 ? 21 : 20);
        write(21 * 114 + 2, SKRES, 0);
        EXPECT_EQ(read(21 * 114 + 3, SKSTAT), 0xFB);
        m.input.controller[0].keypad = 0;
        pokey_new_input(m);
        EXPECT_EQ(read(52 * 114, SKSTAT), 0xFB) << "let go, but not yet scanned";
        EXPECT_EQ(read(52 * 114 + 1, SKSTAT), 0xFF) << "the key's next position, 32 on";
    }
}

// The 17-bit counter as a register of its own: bit 16 is the oldest bit, fed back XORed with bit 13,
// from all ones; RANDOM shows its eight oldest bits. With AUDCTL bit 7, a 9-bit one fed from bits 8
// and 4.
struct ShiftRegister {
    int bits, tap;
    uint32_t r;
    ShiftRegister(int bits, int tap) : bits(bits), tap(tap), r((1u << bits) - 1) {}
    uint8_t random() const { return static_cast<uint8_t>(r >> (bits - 8)); }
    int oldest() const { return r >> (bits - 1) & 1; }
    void step() {
        const uint32_t fed = (r >> (bits - 1) ^ r >> (bits - 1 - tap)) & 1;
        r = (r << 1 | fed) & ((1u << bits) - 1);
    }
};

TEST_F(ConsoleChip, RandomReadsThePolynomialCounterStepEveryCycle) {
    EXPECT_EQ(read(50, RANDOM), 0xFF) << "held in the initial state";
    EXPECT_EQ(read(5000, RANDOM), 0xFF);
    const int64_t start = 6000;
    write(start, SKCTL, 0x02);
    for (const bool nine : {false, true}) {
        SCOPED_TRACE(nine ? "9 bits" : "17 bits");
        write(start, AUDCTL, nine ? 0x80 : 0x00);
        ShiftRegister poly(nine ? 9 : 17, nine ? 4 : 3);
        const int period = nine ? 511 : 131071;
        for (int n = 0; n < 140000; ++n, poly.step()) {
            if (n < 1000 || n % 997 == 0) {
                ASSERT_EQ(read(start + n, RANDOM), poly.random()) << "step " << n;
            }
            if (n < 1000) {
                ASSERT_EQ(read(start + n + period, RANDOM), poly.random()) << "a period on";
            }
        }
    }
    // Reads k cycles apart share 8 - k bits, moved on by k.
    for (int k = 1; k < 8; ++k) {
        const int first = read(start + 777, RANDOM), then = read(start + 777 + k, RANDOM);
        EXPECT_EQ(then >> k, first & (0xFF >> k)) << k;
    }
    write(start + 9000, SKCTL, 0x00);
    EXPECT_EQ(read(start + 9001, RANDOM), 0xFF) << "held again";
}

// A channel's noise taken once per underflow: with a period one step longer than a whole number of
// the counter's steps, the underflows read the counter's bits one after the other. The samples
// between underflows hold the channel's level.
class ChannelBits : public ConsoleChip {
  protected:
    // Channels 1+2 joined at the machine clock: N + 7 cycles. Returns the level after each of `count`
    // underflows, 1 high, 0 low.
    std::vector<int> bits(uint8_t audctl, uint8_t audc2, int period, int count) {
        write(84, SKCTL, 0x03);
        write(84, AUDCTL, static_cast<uint8_t>(0x50 | audctl));
        const int n = period - 7;
        write(84, AUDF1, static_cast<uint8_t>(n & 0xFF));
        write(84, AUDF2, static_cast<uint8_t>(n >> 8));
        write(84, AUDC2, audc2);
        const int64_t stimer = 840;
        write(stimer, STIMER, 0);
        sound_until(stimer + int64_t{period} * (count + 2));
        std::vector<int> out;
        for (int j = 1; j <= count; ++j) {
            const int64_t middle = stimer + int64_t{period} * j + period / 2;
            const uint8_t v = samples.at(static_cast<size_t>(middle / cycles_per_sample));
            EXPECT_TRUE(v == 128 + 30 || v == 128 - 30) << "sample " << int(v);
            out.push_back(v > 128);
        }
        return out;
    }
};

// The 4-bit counter's pattern as recorded from the chip, in its repeat of 15.
TEST_F(ChannelBits, FourBitNoiseIsTheRecordedPattern) {
    const std::string recorded = "000011101100101";
    const std::vector<int> b = bits(0x00, 0xCF, 15 * 100 + 1, 45);
    std::string got;
    for (int v : b) got += char('0' + v);
    EXPECT_NE((recorded + recorded).find(got.substr(0, 15)), std::string::npos) << got;
    EXPECT_EQ(got.substr(0, 15), got.substr(15, 15));
    EXPECT_EQ(got.substr(0, 15), got.substr(30, 15));
}

// A tone gated by the 5-bit counter: an odd number of its 31 steps lets the flip-flop turn, so the
// tone repeats after 62 steps, as recorded from the chip, and its second 31 are the first inverted.
TEST_F(ChannelBits, FiveBitGatingRepeatsAfter62Steps) {
    const std::vector<int> b = bits(0x00, 0x2F, 31 * 40 + 1, 130);
    for (size_t j = 0; j + 31 < b.size(); ++j) ASSERT_NE(b[j], b[j + 31]) << j;
}

// The 9- and 17-bit noise against the test's own registers, from the step of the first underflow on.
TEST_F(ChannelBits, NoiseFollowsTheNineAndSeventeenBitCounters) {
    for (const bool nine : {true, false}) {
        SCOPED_TRACE(nine ? "9 bits" : "17 bits");
        SetUp();
        samples.clear();
        const int period = 512;
        const std::vector<int> b = bits(nine ? 0x80 : 0x00, 0x8F, period, 600);
        ShiftRegister poly(nine ? 9 : 17, nine ? 4 : 3);
        // SKCTL started the counter at cycle 84; underflow j falls on 840 + 512 j.
        for (int n = 0; n < 840 + period - 84; ++n) poly.step();
        for (size_t j = 0; j < b.size(); ++j) {
            ASSERT_EQ(b[j], poly.oldest()) << "underflow " << j + 1;
            for (int n = 0; n < period; ++n) poly.step();
        }
    }
}

// Channel 1 filtered by channel 3, both pure tones at the machine clock: a latch takes channel 1's
// output at each of channel 3's underflows, and what is heard is channel 1 XOR the latch. The test
// works each cycle out from that description and averages each sample's 84.
TEST_F(ConsoleChip, HighPassFilterPassesOnlyWhatIsFasterThanItsClock) {
    struct Case {
        const char *name;
        int tone, clock; // periods in cycles
        bool filter;
        double low_share_at_least, low_share_at_most;
    };
    const Case cases[] = {
        {"a tone below the filter's clock is cut", 240, 36, true, 0.8, 1.0},
        {"a tone above it passes", 36, 240, true, 0.3, 0.7},
        {"without the filter the tone plays", 240, 36, false, 0.4, 0.6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        samples.clear();
        const int64_t start = 840;
        write(100, SKCTL, 0x03);
        write(100, AUDCTL, c.filter ? 0x64 : 0x60);
        write(100, AUDF1, static_cast<uint8_t>(c.tone - 4));
        write(100, AUDF3, static_cast<uint8_t>(c.clock - 4));
        write(100, AUDC3, 0xA0); // channel 3 silent
        write(start, STIMER, 0);
        write(start, AUDC1, 0xAF);
        const int64_t end = start + 40000;
        sound_until(end);
        int out = 0, latch = 0, low = 0, compared = 0;
        int64_t sum = 0;
        for (int64_t t = start; t < end; ++t) {
            if (t > start && (t - start) % c.tone == 0) out ^= 1;
            if (t > start && (t - start) % c.clock == 0) latch = out;
            const int high = c.filter ? out ^ latch : out;
            sum += high ? 30 : -30;
            if ((t + 1) % cycles_per_sample) continue;
            const size_t i = static_cast<size_t>(t / cycles_per_sample);
            const int expected = static_cast<int>((sum + 128 * cycles_per_sample) / cycles_per_sample);
            ASSERT_EQ(samples.at(i), expected) << "sample " << i;
            low += expected < 128;
            ++compared;
            sum = 0;
        }
        EXPECT_GE(double(low) / compared, c.low_share_at_least);
        EXPECT_LE(double(low) / compared, c.low_share_at_most);
    }
}

// A frame of silence, and a channel heard on its own, come out as the frame's samples: 355 or 356 a
// frame, and a second's worth at 21,280 a second.
TEST_F(ConsoleChip, EveryCycleBecomesSound) {
    write(0, SKCTL, 0x03);
    write(0, AUDC1, 0x18); // volume only: a constant level
    int64_t total = 0;
    for (int f = 1; f <= 60; ++f) {
        samples.clear();
        m.cpu.totalticks = int64_t{f} * cycles_per_frame;
        generate_frame_sound(m);
        ASSERT_GE(m.frame_sound.count, 355);
        ASSERT_LE(m.frame_sound.count, 356);
        for (int i = 0; i < m.frame_sound.count; ++i) ASSERT_EQ(m.frame_sound.samples[i], 128 + 16);
        total += m.frame_sound.count;
    }
    EXPECT_EQ(total, 60 * cycles_per_frame / cycles_per_sample);
}

} // namespace
