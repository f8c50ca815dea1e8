#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Checks of a 320 x 200 picture scaled onto width x height output pixels (each source pixel
// width/320 by height/200 of them), one 8-bit channel at a time. Each gives "" when the picture
// passes, else what is wrong where.

struct ChannelImage {
    int width = 0, height = 0;
    std::vector<uint8_t> values;  // rows top to bottom
    uint8_t at(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

// Of a checkerboard of single source pixels in 0 and 255: along every output row and column
// that lies within one source row or column, the area that each source pixel covers, read from
// the values (a pixel of value v is v/255 of the 255 pixel and the rest of the 0 one). Every
// line must show all its source pixels, and in any 10 consecutive source pixels the areas'
// departures from the ideal must add up to less than one output pixel.
std::string uneven_checkerboard(const ChannelImage& image);

// Of any picture, given its source values (64,000, this channel): an output pixel wholly inside
// one source pixel must have its value exactly; one that covers several must lie between their
// smallest and largest.
std::string unfaithful_pixels(const ChannelImage& image, const std::vector<uint8_t>& source);
