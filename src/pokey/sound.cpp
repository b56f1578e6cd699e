// The four-channel sound generator. It jumps from one divider or sample event to the next instead of
// stepping the chip clock, so a block costs its events and samples, not its 172,032 ticks.
#include "pokey/pokey.h"

#include <cstdlib>

namespace {

constexpr int max_chips = 4;
constexpr int max_channels = max_chips * 4;
constexpr uint32_t parked = 0x7FFFFFFF; // a divider period that never runs out
constexpr uint32_t poly4_size = 15, poly5_size = 31, poly9_size = 511, poly17_size = 131071;

// AUDCTL bits.
constexpr uint8_t clock_15khz = 0x01, join_34 = 0x08, join_12 = 0x10, fast_3 = 0x20, fast_1 = 0x40,
                  poly9 = 0x80;
// AUDC bits.
constexpr uint8_t volume_mask = 0x0F, volume_only = 0x10, pure_tone = 0x20, poly4 = 0x40, no_poly5 = 0x80;

uint8_t Num_pokeys;
uint8_t AUDF[max_channels], AUDC[max_channels], AUDCTL[max_chips];
uint8_t AUDV[max_channels];   // amplitude: volume scaled by the gain
uint8_t Outvol[max_channels]; // 0 low, 1 high
uint32_t Div_n_cnt[max_channels], Div_n_max[max_channels];
uint32_t Base_mult[max_chips];
uint32_t Samp_n_max, Samp_n_cnt; // ticks per and until the next sample, 8 fraction bits
uint32_t Poly_adjust;            // ticks the sequence positions have not yet been advanced by
uint32_t P4, P5, P9, P17;

const uint8_t bit4[poly4_size] = {1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0};
const uint8_t bit5[poly5_size] = {0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 1,
                                  0, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1};
uint8_t bit17[poly17_size]; // random bits; the first 511 double as the 9-bit sequence

// The divider period of one channel, in chip ticks. Channels pair up as 1+2 and 3+4: the second of a
// joined pair counts the 16-bit value of both AUDF bytes, the first may run from the full chip clock.
uint32_t divider_period(unsigned chip, unsigned ch) {
    const uint8_t ctl = AUDCTL[chip];
    const uint32_t base = Base_mult[chip];
    const uint8_t *f = &AUDF[chip * 4];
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

void Pokey_sound_init(uint32_t freq17, uint16_t playback_freq, uint8_t num_pokeys) {
    for (uint8_t &b : bit17) b = std::rand() & 1;
    Poly_adjust = P4 = P5 = P9 = P17 = 0;
    Samp_n_max = uint32_t((uint64_t(freq17) << 8) / (playback_freq ? playback_freq : 1));
    Samp_n_cnt = 0;
    for (int i = 0; i < max_channels; ++i) {
        Outvol[i] = AUDC[i] = AUDF[i] = AUDV[i] = 0;
        Div_n_cnt[i] = 0;
        Div_n_max[i] = parked;
    }
    for (int c = 0; c < max_chips; ++c) {
        AUDCTL[c] = 0;
        Base_mult[c] = 28;
    }
    Num_pokeys = num_pokeys < 1 ? 1 : num_pokeys > max_chips ? max_chips : num_pokeys;
}

void Update_pokey_sound(uint16_t addr, uint8_t val, uint8_t chip, uint8_t gain) {
    const unsigned reg = addr & 0x0F;
    if (reg > 8) return;
    chip &= max_chips - 1;
    const unsigned o = chip * 4;
    unsigned marked; // channels 1-4 as bits 0-3
    if (reg == 8) {
        AUDCTL[chip] = val;
        Base_mult[chip] = (val & clock_15khz) ? 114 : 28;
        marked = 0x0F;
    } else if (reg & 1) {
        const unsigned ch = reg >> 1;
        AUDC[o + ch] = val;
        AUDV[o + ch] = uint8_t(((val & volume_mask) * gain) >> 4);
        marked = 1u << ch;
    } else {
        const unsigned ch = reg >> 1;
        AUDF[o + ch] = val;
        marked = 1u << ch;
        // The low byte of a joined pair changes the second channel's period too.
        if (ch == 0 && (AUDCTL[chip] & join_12)) marked |= 0x02;
        if (ch == 2 && (AUDCTL[chip] & join_34)) marked |= 0x08;
    }

    for (unsigned ch = 0; ch < 4; ++ch) {
        if (!(marked & (1u << ch))) continue;
        const unsigned i = o + ch;
        const uint32_t period = divider_period(chip, ch);
        // An unchanged period keeps the count, so rewriting a note does not restart its wave.
        if (period != Div_n_max[i]) {
            Div_n_max[i] = period;
            if (Div_n_cnt[i] > period) Div_n_cnt[i] = period;
        }
    }
    // A constant level, silence, or a wave faster than the sample rate could not be heard as a wave.
    for (unsigned ch = 0; ch < 4; ++ch) {
        if (!(marked & (1u << ch))) continue;
        const unsigned i = o + ch;
        if ((AUDC[i] & volume_only) || !(AUDC[i] & volume_mask) || Div_n_max[i] < (Samp_n_max >> 8)) {
            Outvol[i] = 1;
            Div_n_max[i] = Div_n_cnt[i] = parked;
        }
    }
}

void Pokey_process(uint8_t *buffer, uint16_t n) {
    const unsigned channels = Num_pokeys * 4u;
    int level = 128;
    for (unsigned i = 0; i < channels; ++i) level += (Outvol[i] ? AUDV[i] : 0) - AUDV[i] / 2;

    while (n) {
        uint32_t m = Samp_n_cnt >> 8;
        unsigned event = channels; // channels stands for the sample
        for (unsigned i = 0; i < channels; ++i) {
            if (Div_n_cnt[i] <= m) {
                m = Div_n_cnt[i];
                event = i;
            }
        }
        for (unsigned i = 0; i < channels; ++i) Div_n_cnt[i] -= m;
        Samp_n_cnt -= m << 8;
        Poly_adjust += m;

        if (event == channels) {
            Samp_n_cnt += Samp_n_max;
            *buffer++ = uint8_t(level < 0 ? 0 : level > 255 ? 255 : level);
            --n;
            continue;
        }

        // A parked count runs out only after 2^31 ticks; it must stay silent all the same.
        if (Div_n_max[event] == parked) {
            Div_n_cnt[event] = parked;
            continue;
        }
        P4 = (P4 + Poly_adjust) % poly4_size;
        P5 = (P5 + Poly_adjust) % poly5_size;
        P9 = (P9 + Poly_adjust) % poly9_size;
        P17 = (P17 + Poly_adjust) % poly17_size;
        Poly_adjust = 0;
        Div_n_cnt[event] += Div_n_max[event];

        const uint8_t c = AUDC[event];
        uint8_t out = Outvol[event];
        if (!(c & no_poly5) && !bit5[P5]) continue;
        if (c & pure_tone)
            out ^= 1;
        else if (c & poly4)
            out = bit4[P4];
        else
            out = bit17[(AUDCTL[event / 4] & poly9) ? P9 : P17];
        if (out != Outvol[event]) {
            Outvol[event] = out;
            level += out ? AUDV[event] : -AUDV[event];
        }
    }
}
