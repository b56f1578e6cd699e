// Frame columns eight at a time, for both models' line renderers.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

// Column masks: entry v of column_masks<C> is 0xFF in each column whose bit of v is set, C columns per
// bit, most significant bit first; column j is the j-th byte in memory.
template <int C>
inline constexpr std::array<uint64_t, 1 << (8 / C)> column_masks = [] {
    std::array<uint64_t, 1 << (8 / C)> table{};
    constexpr int bits = 8 / C;
    for (unsigned v = 0; v < table.size(); ++v)
        for (int j = 0; j < 8; ++j)
            if ((v >> (bits - 1 - j / C)) & 1)
                table[v] |= uint64_t{0xFF}
                            << (std::endian::native == std::endian::little ? 8 * j : 56 - 8 * j);
    return table;
}();

inline uint64_t spread8(uint8_t c) { return c * 0x0101010101010101ull; }
inline void put8(uint8_t *p, uint64_t v) { std::memcpy(p, &v, 8); }
inline void put4(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }
