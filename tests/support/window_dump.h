#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A window's pixels as an X server holds them (xwd's dump), and where a 4:3 picture lies in it.

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window's pixels as the display holds them, at its depth: a 16-bit display keeps 5-6-5.
struct Screenshot {
    Geometry window;
    std::vector<uint32_t> pixels;  // width x height
    uint32_t masks[3] = {};        // red, green, blue
};

// One channel's level and the bits it has.
int channel_level(const Screenshot& shot, size_t pixel, int channel);
int channel_bits(const Screenshot& shot, int channel);

// An X window dump: a header of big-endian words, the colour map, then the image as the server
// gave it, in its byte order. No pixels when it is not a 16- or 32-bit image.
void read_window_dump(const std::string& dump, Screenshot& shot);

// The 4:3 picture's place in the window, centred.
Geometry letterbox_of(const Geometry& window);
