/*
 * Builds the pictures, palette and frame lists the benchmarks decode, and reads FLI files into the
 * records the player would decode. dithered_photo gives levels 0 to 31, which index the first 32
 * entries of photo_palette, and panning_photo_frames pairs the two for every frame.
 * error_diffused_photo gives indexes 0 to 215 into a 6 x 6 x 6 cube instead. load_records cuts a
 * file with split_records and keeps only the leading records that fit a frame buffer.
 */
#include "bench/bench_content.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "fli/records.h"

Bytes dithered_photo(unsigned seed, double shift) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    Bytes pixels(picture_bytes);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            double u = (x + shift) / 37.0, v = y / 23.0;
            // Before noise, light lies in 1.5 to 29.5 (15.5 ± 9 ± 5). Noise adds at most ±0.8, so
            // the clamp to 0..31 rarely bites.
            double light = 15.5 + 9 * std::sin(u) * std::cos(v) + 5 * std::sin(u * 0.37 + v * 1.3);
            int level = int(std::lround(light + noise(random) * 1.6));
            pixels[size_t(y * screen_width + x)] = uint8_t(std::clamp(level, 0, 31));
        }
    return pixels;
}

Bytes photo_palette() {
    Bytes palette(dac_bytes, 0);
    for (int i = 0; i < 32; ++i) {
        // Red climbs 0..62, green 0..63 (31 * 63 / 31 = 63) and blue falls 63..32. Entries 32 to
        // 255 stay zero.
        palette[size_t(3 * i)] = uint8_t(i * 2);
        palette[size_t(3 * i + 1)] = uint8_t(i * 63 / 31);
        palette[size_t(3 * i + 2)] = uint8_t(63 - i);
    }
    return palette;
}

std::vector<WriterFrame> panning_photo_frames(int count) {
    std::vector<WriterFrame> frames;
    // Frame i uses seed i and a shift of 2i pixels, so both the pan and the noise differ from
    // frame to frame.
    for (int i = 0; i < count; ++i) frames.push_back({dithered_photo(unsigned(i), i * 2.0), photo_palette()});
    return frames;
}

static void photo_color(double x, double y, double rgb[3]) {
    double u = x / 53.0, v = y / 31.0;
    rgb[0] = 0.5 + 0.4 * std::sin(u) * std::cos(v * 0.7);
    rgb[1] = 0.5 + 0.35 * std::sin(u * 0.6 + v);
    rgb[2] = 0.45 + 0.4 * std::cos(u * 0.3 - v * 0.8);
}

Bytes error_diffused_photo(double shift) {
    Bytes pixels(picture_bytes);
    // Two rows of error, this row and the next, chosen by y & 1. Each row has one guard column on
    // either side, so diffusing to x - 1 at x = 0, or to x + 1 at the last x, stays in bounds.
    std::vector<double> error(size_t(3 * (screen_width + 2) * 2), 0.0);
    auto at = [&](int row, int x, int c) -> double& { return error[size_t(((row & 1) * (screen_width + 2) + x + 1) * 3 + c)]; };
    for (int y = 0; y < screen_height; ++y) {
        // The next row's slot still holds the row before this one, so it is cleared, guards
        // included, before this row diffuses into it.
        for (int x = -1; x <= screen_width; ++x)
            for (int c = 0; c < 3; ++c) at(y + 1, x, c) = 0;
        for (int x = 0; x < screen_width; ++x) {
            double rgb[3];
            photo_color(x + shift, y, rgb);
            int level[3];
            for (int c = 0; c < 3; ++c) {
                double want = std::clamp(rgb[c] + at(y, x, c), 0.0, 1.0);
                level[c] = int(std::lround(want * 5));
                // Example: want 0.53 gives level lround(2.65) = 3 and error 0.53 - 0.6 = -0.07,
                // which is spread 7/16 right and 3/16, 5/16 and 1/16 below.
                double e = want - level[c] / 5.0;
                at(y, x + 1, c) += e * 7 / 16;
                at(y + 1, x - 1, c) += e * 3 / 16;
                at(y + 1, x, c) += e * 5 / 16;
                at(y + 1, x + 1, c) += e * 1 / 16;
            }
            // The index is r * 36 + g * 6 + b, at most 5 * 36 + 5 * 6 + 5 = 215.
            pixels[size_t(y * screen_width + x)] = uint8_t(level[0] * 36 + level[1] * 6 + level[2]);
        }
    }
    return pixels;
}

Bytes read_whole(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<Bytes> load_records(const Bytes& file) {
    std::vector<Bytes> records = split_records(file);
    auto too_large = std::find_if(records.begin(), records.end(),
                                  [](const Bytes& record) { return record.size() >= frame_buffer_bytes; });
    // Everything from the first oversized record on is dropped, later records that would fit
    // included. A record of exactly frame_buffer_bytes is also too large.
    records.erase(too_large, records.end());
    return records;
}
