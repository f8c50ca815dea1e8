#include "front_ends/thumbnail/thumbnail_choice.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "machine/vga.h"

constexpr int nearly_one_colour_pixels = picture_bytes * thumbnail_choice_one_colour_percent / 100;

// (v << 2) | (v >> 4): the DAC's 6 bits as the 8 a screen shows, 63 full white.
static int widened(uint8_t value) { return value << 2 | value >> 4; }

using Colour = std::array<int, 3>;  // 8-bit red, green, blue

static bool within_tolerance(const Colour& first, const Colour& second) {
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(first[channel] - second[channel]) > thumbnail_choice_colour_tolerance) return false;
    return true;
}

// Pixels are counted by entry; then, for each entry the picture uses, the pixels whose colour
// lies within the tolerance of its colour. The most common entries are tried first: the colour
// that a picture of nearly one colour gathers round is almost always among them.
bool thumbnail_choice_nearly_one_colour(const uint8_t* pixels, const uint8_t* dac) {
    std::array<int, dac_entries> counts{};
    for (int i = 0; i < picture_bytes; ++i) ++counts[pixels[i]];
    std::array<Colour, dac_entries> colours;
    std::array<int, dac_entries> by_count;
    for (int entry = 0; entry < dac_entries; ++entry) {
        colours[entry] = {widened(dac[3 * entry]), widened(dac[3 * entry + 1]), widened(dac[3 * entry + 2])};
        by_count[entry] = entry;
    }
    std::stable_sort(by_count.begin(), by_count.end(), [&](int a, int b) { return counts[a] > counts[b]; });
    for (int centre : by_count) {
        if (counts[centre] == 0) break;
        int near = 0;
        for (int entry = 0; entry < dac_entries; ++entry)
            if (counts[entry] != 0 && within_tolerance(colours[centre], colours[entry])) near += counts[entry];
        if (near >= nearly_one_colour_pixels) return true;
    }
    return false;
}
