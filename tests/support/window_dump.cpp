/*
 * Decodes an xwd window dump into a Screenshot of 16- or 32-bit pixel words with the server's
 * colour masks. Channel levels are read from those words through the masks. letterbox_of places a
 * centred 4:3 picture in a window.
 */
#include "tests/support/window_dump.h"

#include <bit>

int channel_level(const Screenshot& shot, size_t pixel, int channel) {
    uint32_t mask = shot.masks[channel];
    // For example mask 0xF800 and pixel 0xFFFF give 31; a zero mask gives 0.
    return mask ? int((shot.pixels[pixel] & mask) >> std::countr_zero(mask)) : 0;
}

int channel_bits(const Screenshot& shot, int channel) { return std::popcount(shot.masks[channel]); }

static uint32_t big_endian_word(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 | uint32_t(uint8_t(bytes[at + 2])) << 8 |
           uint8_t(bytes[at + 3]);
}

void read_window_dump(const std::string& dump, Screenshot& shot) {
    constexpr size_t header_words = 25, colour_entry_bytes = 12;
    // Any failed check returns with shot untouched.
    if (dump.size() < header_words * 4) return;
    auto header = [&](int field) { return big_endian_word(dump, size_t(field) * 4); };
    size_t width = header(4), height = header(5), bits_per_pixel = header(11), bytes_per_line = header(12);
    bool most_significant_first = header(7) == 1;
    // Pixels follow the header, whose length is word 0, and then word 19's colour entries.
    size_t start = header(0) + header(19) * colour_entry_bytes;
    if ((bits_per_pixel != 16 && bits_per_pixel != 32) || dump.size() < start + bytes_per_line * height) return;
    shot.window.width = int(width);
    shot.window.height = int(height);
    shot.masks[0] = header(14), shot.masks[1] = header(15), shot.masks[2] = header(16);
    size_t bytes = bits_per_pixel / 8;
    shot.pixels.resize(width * height);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const char* at = &dump[start + y * bytes_per_line + x * bytes];
            uint32_t pixel = 0;
            for (size_t b = 0; b < bytes; ++b) {
                // In little-endian order, bytes 00 F8 are read back to front and give 0xF800.
                uint32_t byte = uint8_t(at[most_significant_first ? b : bytes - 1 - b]);
                pixel = pixel << 8 | byte;
            }
            shot.pixels[y * width + x] = pixel;
        }
}

Geometry letterbox_of(const Geometry& window) {
    Geometry box{0, 0, window.width, window.height};
    // A window wider than 4:3 keeps its height: 1920 x 1080 gives 1440 x 1080 at x 240.
    if (window.width * 3 > window.height * 4)
        box.width = window.height * 4 / 3;
    else
        box.height = window.width * 3 / 4;
    box.x = (window.width - box.width) / 2;
    box.y = (window.height - box.height) / 2;
    return box;
}
