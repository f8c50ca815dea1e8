#pragma once
#include <cstdint>
#include <vector>

// PNG files of 8-bit RGB pictures, through zlib: the thumbnails, and the desktop's and the page's
// icons (make_icons).

// The PNG of width x height pixels of red, green and blue bytes, rows top to bottom; empty when
// zlib cannot compress it.
std::vector<uint8_t> thumbnail_png_encode(const uint8_t* rgb, int width, int height);
