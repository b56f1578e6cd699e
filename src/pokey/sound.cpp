// The four-channel sound generator. It jumps from one divider or sample event to the next instead of
// stepping the chip clock, so a block costs its events and samples, not its 172,032 ticks.
#include "machine/machine.h"
#include "pokey/chip.h"
#include "pokey/pokey.h"

#include <array>

namespace {

constexpr uint32_t parked = parked_period;
constexpr uint32_t poly4_size = 15, poly5_size = 31, poly9_size = 511, poly17_size = 131071;

// AUDCTL bits.
constexpr uint8_t clock_15khz = 0x01, join_34 = 0x08, join_12 = 0x10, fast_3 = 0x20, fast_1 = 0x40,
                  poly9 = 0x80;
// AUDC bits.
constexpr uint8_t volume_mask = 0x0F, volume_only = 0x10, pure_tone = 0x20, poly4 = 0x40, no_poly5 = 0x80;

const uint8_t bit4[poly4_size] = {1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0};
const uint8_t bit5[poly5_size] = {0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 1,
                                  0, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1};
// Random bits; the first 511 double as the 9-bit sequence. The same bits for every machine, so that
// a run's sound repeats exactly.
const std::array<uint8_t, poly17_size> bit17 = [] {
    std::array<uint8_t, poly17_size> bits{};
    uint32_t x = 0x2F6B1D5Bu; // xorshift32
    for (uint8_t &b : bits) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 31);
    }
    return bits;
}();

// The divider period of one channel, in chip ticks. Channels pair up as 1+2 and 3+4: the second of a
// joined pair counts the 16-bit value of both AUDF bytes, the first may run from the full chip clock.
uint32_t divider_period(const Sound &s, unsigned chip, unsigned ch) {
    const uint8_t ctl = s.AUDCTL[chip];
    const uint32_t base = s.Base_mult[chip];
    const uint8_t *f = &s.AUDF[chip * 4];
    const bool second_pair = ch >= 2;
    const bool fast = ctl & (second_pair ? fast_3 : fast_1);
    if (ch & 1) {
        if (!(ctl & (second_pair ? join_34 : join_12))) return (f[ch] + 1u) * base;
        const uint32_t joined = f[ch] * 256u + f[ch - 1];
        return fast ? joined + 7 : (joined + 1) * base;
    }
    return fast ? f[ch] + 4u : (f[ch] + 1u) * base;
}

} // namespace

uint32_t base_clock(uint8_t audctl) { return (audctl & clock_15khz) ? 114 : 28; }

// A constant level, silence, or a wave faster than the sample rate could not be heard as a wave.
uint32_t channel_period(const Sound &s, unsigned i) {
    const uint32_t period = divider_period(s, i / 4, i % 4);
    const uint8_t c = s.AUDC[i];
    return (c & volume_only) || !(c & volume_mask) || period < (s.Samp_n_max >> 8) ? parked : period;
}

void Pokey_sound_init(Sound &s, uint32_t freq17, uint16_t playback_freq, uint8_t num_pokeys) {
    s = Sound{};
    s.Samp_n_max = uint32_t((uint64_t(freq17) << 8) / (playback_freq ? playback_freq : 1));
    for (int i = 0; i < max_channels; ++i) s.Div_n_max[i] = parked;
    for (int c = 0; c < max_chips; ++c) s.Base_mult[c] = base_clock(0);
    s.Num_pokeys = num_pokeys < 1 ? 1 : num_pokeys > max_chips ? max_chips : num_pokeys;
}

void Update_pokey_sound(Sound &s, uint16_t addr, uint8_t val, uint8_t chip, uint8_t gain) {
    const unsigned reg = addr & 0x0F;
    if (reg > 8) return;
    chip &= max_chips - 1;
    const unsigned o = chip * 4;
    unsigned marked; // channels 1-4 as bits 0-3
    if (reg == 8) {
        s.AUDCTL[chip] = val;
        s.Base_mult[chip] = base_clock(val);
        marked = 0x0F;
    } else if (reg & 1) {
        const unsigned ch = reg >> 1;
        s.AUDC[o + ch] = val;
        s.AUDV[o + ch] = uint8_t(((val & volume_mask) * gain) >> 4);
        marked = 1u << ch;
    } else {
        const unsigned ch = reg >> 1;
        s.AUDF[o + ch] = val;
        marked = 1u << ch;
        // The low byte of a joined pair changes the second channel's period too.
        if (ch == 0 && (s.AUDCTL[chip] & join_12)) marked |= 0x02;
        if (ch == 2 && (s.AUDCTL[chip] & join_34)) marked |= 0x08;
    }

    for (unsigned ch = 0; ch < 4; ++ch) {
        if (!(marked & (1u << ch))) continue;
        const unsigned i = o + ch;
        const uint32_t period = channel_period(s, i);
        if (period == parked) {
            s.Outvol[i] = 1;
            s.Div_n_max[i] = s.Div_n_cnt[i] = parked;
        } else if (period != s.Div_n_max[i]) {
            // An unchanged period keeps the count, so rewriting a note does not restart its wave.
            s.Div_n_max[i] = period;
            if (s.Div_n_cnt[i] > period) s.Div_n_cnt[i] = period;
        }
    }
}

void Pokey_process(Sound &s, uint8_t *buffer, uint16_t n) {
    const unsigned channels = s.Num_pokeys * 4u;
    int level = 128;
    for (unsigned i = 0; i < channels; ++i) level += (s.Outvol[i] ? s.AUDV[i] : 0) - s.AUDV[i] / 2;

    while (n) {
        uint32_t m = s.Samp_n_cnt >> 8;
        unsigned event = channels; // channels stands for the sample
        for (unsigned i = 0; i < channels; ++i) {
            if (s.Div_n_cnt[i] <= m) {
                m = s.Div_n_cnt[i];
                event = i;
            }
        }
        for (unsigned i = 0; i < channels; ++i) s.Div_n_cnt[i] -= m;
        s.Samp_n_cnt -= m << 8;
        s.Poly_adjust += m;

        if (event == channels) {
            s.Samp_n_cnt += s.Samp_n_max;
            *buffer++ = uint8_t(level < 0 ? 0 : level > 255 ? 255 : level);
            --n;
            continue;
        }

        // A parked count runs out only after 2^31 ticks; it must stay silent all the same.
        if (s.Div_n_max[event] == parked) {
            s.Div_n_cnt[event] = parked;
            continue;
        }
        s.P4 = (s.P4 + s.Poly_adjust) % poly4_size;
        s.P5 = (s.P5 + s.Poly_adjust) % poly5_size;
        s.P9 = (s.P9 + s.Poly_adjust) % poly9_size;
        s.P17 = (s.P17 + s.Poly_adjust) % poly17_size;
        s.Poly_adjust = 0;
        s.Div_n_cnt[event] += s.Div_n_max[event];

        const uint8_t c = s.AUDC[event];
        uint8_t out = s.Outvol[event];
        if (!(c & no_poly5) && !bit5[s.P5]) continue;
        if (c & pure_tone)
            out ^= 1;
        else if (c & poly4)
            out = bit4[s.P4];
        else
            out = bit17[(s.AUDCTL[event / 4] & poly9) ? s.P9 : s.P17];
        if (out != s.Outvol[event]) {
            s.Outvol[event] = out;
            level += out ? s.AUDV[event] : -s.AUDV[event];
        }
    }
}

void generate_frame_sound(Machine &m) {
    if (m.model == Model::console) return chip_frame_sound(m);
    Sound &s = m.sound;
    s.frame_ticks += uint32_t(cycles_per_frame) << 8;
    uint32_t n = s.Samp_n_max ? s.frame_ticks / s.Samp_n_max : 0;
    if (n > max_frame_samples) n = max_frame_samples; // only a foreign sample period could ask for more
    s.frame_ticks -= n * s.Samp_n_max;
    m.frame_sound.count = static_cast<int>(n);
    Pokey_process(s, m.frame_sound.samples, static_cast<uint16_t>(n));
}
