// Drives the sound generator from a list of register writes and looks at the samples it makes.
#pragma once
#include "pokey/pokey.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pokey_test {

// Chip ticks per output sample at 1,787,520 Hz and 21,280 Hz.
constexpr int ticks_per_sample = 84;
// The window's audio stream takes samples in blocks of this many.
constexpr int block_samples = 2048;

struct Write {
    uint16_t reg; // 0-8: AUDF1, AUDC1, ... AUDCTL
    uint8_t value;
    uint8_t chip = 0;
    uint8_t gain = 64;
};

inline void write_all(Sound &s, const std::vector<Write> &writes) {
    for (const Write &w : writes) Update_pokey_sound(s, w.reg, w.value, w.chip, w.gain);
}

inline void start_generator(Sound &s, const std::vector<Write> &writes, uint8_t chips = 1) {
    Pokey_sound_init(s, pokey_clock, sound_sample_rate, chips);
    write_all(s, writes);
}

// Any number of samples, in the pieces Pokey_process takes.
inline std::vector<uint8_t> generate(Sound &s, int n) {
    std::vector<uint8_t> out(static_cast<size_t>(n));
    for (int done = 0; done < n;) {
        const int piece = std::min(n - done, 0xFFFF);
        Pokey_process(s, out.data() + done, uint16_t(piece));
        done += piece;
    }
    return out;
}

// Indexes of the samples that differ from the one before.
inline std::vector<int> transitions(const std::vector<uint8_t> &s) {
    std::vector<int> t;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] != s[i - 1]) t.push_back(int(i));
    return t;
}

enum : uint16_t { AUDF1, AUDC1, AUDF2, AUDC2, AUDF3, AUDC3, AUDF4, AUDC4, AUDCTL };

} // namespace pokey_test
