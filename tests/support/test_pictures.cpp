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

// Colours 0 to 15 of the text modes: bit 0 blue, bit 1 green, bit 2 red at two thirds of full,
// bit 3 a third more of each; colour 6 is brown, its green halved.
static void add_text_colours(Bytes& palette) {
    for (int colour = 0; colour < 16; ++colour) {
        int bright = colour & 8 ? 21 : 0;
        int red = bright + (colour & 4 ? 42 : 0);
        int green = colour == 6 ? 21 : bright + (colour & 2 ? 42 : 0);
        int blue = bright + (colour & 1 ? 42 : 0);
        palette.insert(palette.end(), {uint8_t(red), uint8_t(green), uint8_t(blue)});
    }
}

// Then 16 greys, and 9 runs of 24 hues: high, medium and low intensity, each at high, medium and
// low saturation, whose components take the run's five documented levels. Round the wheel from
// blue, one component at a time moves a level a hue, four hues a sixth of the wheel: red rises
// (to magenta), blue falls (red), green rises (yellow), red falls (green), blue rises (cyan),
// green falls (back towards blue).
static void add_greys_and_hues(Bytes& palette) {
    const int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int grey : greys) palette.insert(palette.end(), 3, uint8_t(grey));
    const int levels[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                              {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                              {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    struct Move {
        int component;  // 0 red, 1 green, 2 blue
        int direction;
    };
    const Move moves[6] = {{0, 1}, {2, -1}, {1, 1}, {0, -1}, {2, 1}, {1, -1}};
    for (const auto& run : levels) {
        int step[3] = {0, 0, 4};  // blue
        for (int hue = 0; hue < 24; ++hue) {
            palette.insert(palette.end(), {uint8_t(run[step[0]]), uint8_t(run[step[1]]), uint8_t(run[step[2]])});
            const Move& move = moves[hue / 4];
            step[move.component] += move.direction;
        }
    }
}

Bytes documented_bios_palette() {
    Bytes palette;
    add_text_colours(palette);
    add_greys_and_hues(palette);
    palette.resize(dac_bytes, 0);  // 248 to 255 black
    return palette;
}

WriterFrame bios_palette_picture() {
    WriterFrame frame{Bytes(picture_bytes), documented_bios_palette()};
    for (int y = 4; y < 196; ++y)
        for (int x = 0; x < screen_width; ++x)
            frame.pixels[size_t(y * screen_width + x)] = uint8_t((y - 4) / 12 * 16 + x / 20);
    return frame;
}

Bytes bios_palette_file() {
    Bytes file = raw_file_header(1, 5);
    append(file, raw_frame({raw_chunk(FLI_BRUN, encode_byte_run(bios_palette_picture().pixels.data()))}));
    append(file, raw_frame({}));  // the loop-back frame: nothing changes
    return file;
}
