#pragma once
#include <cstdint>

#include "pc/display.h"

// 256 entries of red, green, blue, entry i at byte 3 * i; 6-bit DAC values.
struct ColorMap {
    uint8_t rgb[dac_bytes];
};

// The surface frames are decoded into.
struct ScreenBuffer {
    uint16_t width;
    uint16_t height;
    uint16_t bytes_per_row;
    uint8_t* pixels;  // one byte a pixel, rows top to bottom
    ColorMap* color_map;
};
