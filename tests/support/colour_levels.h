#pragma once
#include <cstdint>
#include <cstdlib>

// What a screen should show for a 6-bit DAC value: tests compute it on their own, apart from the
// front ends' code.

// 8 bits with 63 full white: (v << 2) | (v >> 4).
inline uint8_t widened(int dac_value) { return uint8_t(dac_value << 2 | dac_value >> 4); }

// The level of a channel of the given bits nearest to the 6-bit value, found by trying them all.
inline int nearest_level(int dac_value, int bits) {
    int levels = (1 << bits) - 1, best = 0;
    for (int level = 1; level <= levels; ++level)
        if (std::abs(level * 63 - dac_value * levels) < std::abs(best * 63 - dac_value * levels)) best = level;
    return best;
}
