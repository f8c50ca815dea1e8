#include "tests/support/test_pictures.h"

std::vector<WriterFrame> test_pictures(int count, int pattern) {
    std::vector<WriterFrame> frames;
    for (int f = 0; f < count; ++f) {
        WriterFrame frame{Bytes(picture_bytes), Bytes(dac_bytes)};
        for (int i = 0; i < dac_bytes; ++i) frame.palette[size_t(i)] = uint8_t((i * 5 + f * 11 + pattern * 7) % 64);
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x)
                frame.pixels[size_t(y * screen_width + x)] =
                    uint8_t(((x * (pattern + 1)) ^ y) + (x / 40 == f % 8 ? 128 : 0));
        frames.push_back(frame);
    }
    return frames;
}
