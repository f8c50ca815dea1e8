// write_bench_corpus DIR: the animations the benchmarks run on beside the demo, one of each
// kind a decoder meets in users' files:
//   dithered_pan.fli    a dithered photograph panning (full-screen FLI_LC, short runs)
//   diffused_pan.fli    an error-diffused photograph panning over a colour cube
//   colour_cycling.fli  a plasma drifting while its 128 colours cycle (full-screen FLI_LC and
//                       a palette change every frame)
//   sprites.fli         a few shaded balls moving over a still photograph (sparse FLI_LC)
//   copy_brun_black.fli noise, bars and blackouts: FLI_COPY, FLI_BRUN and FLI_BLACK frames
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_content.h"

constexpr int frame_count = 40;
constexpr int16_t speed = 3;
constexpr double pi = 3.14159265358979323846;

// A 6×6×6 colour cube: entry i has red level i / 36, green i / 6 % 6 and blue i % 6, each level
// scaled by 63 / 5 into 0..63, so entry 215 is 63, 63, 63 and entry 7 is 0, 12, 12. The entries
// past 215 stay 0.
static std::vector<WriterFrame> diffused_panning_frames(int count) {
    Bytes cube(dac_bytes, 0);
    for (int i = 0; i < 216; ++i) {
        cube[size_t(3 * i)] = uint8_t(i / 36 * 63 / 5);
        cube[size_t(3 * i + 1)] = uint8_t(i / 6 % 6 * 63 / 5);
        cube[size_t(3 * i + 2)] = uint8_t(i % 6 * 63 / 5);
    }
    std::vector<WriterFrame> frames;
    // The argument passed to error_diffused_photo grows by 3 each frame.
    for (int i = 0; i < count; ++i) frames.push_back({error_diffused_photo(i * 3.0), cube});
    return frames;
}

constexpr int cycle_colors = 128;

// 128 colours round a hue circle, turned on by step entries.
static Bytes cycled_palette(int step) {
    Bytes palette(dac_bytes, 0);
    for (int i = 0; i < cycle_colors; ++i) {
        // Entry i takes the colour entry (i + step) % 128 has at step 0. The three channels are a
        // third of a turn apart, and each rounds into 0..63; at t = 0, red is lround(31.5) = 32.
        double t = 2 * pi * ((i + step) % cycle_colors) / cycle_colors;
        palette[size_t(3 * i)] = uint8_t(std::lround(31.5 + 31.5 * std::sin(t)));
        palette[size_t(3 * i + 1)] = uint8_t(std::lround(31.5 + 31.5 * std::sin(t + 2 * pi / 3)));
        palette[size_t(3 * i + 2)] = uint8_t(std::lround(31.5 + 31.5 * std::sin(t + 4 * pi / 3)));
    }
    return palette;
}

static Bytes plasma(double t) {
    Bytes pixels(picture_bytes);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            // The four sines sum to between -4 and 4; the last one rings round the point (160,
            // 100).
            double v = std::sin(x / 17.0 + t) + std::sin(y / 13.0 - t * 0.7) + std::sin((x + y) / 29.0 + t * 0.4) +
                       std::sin(std::hypot(x - 160.0, y - 100.0) / 11.0 - t * 1.3);
            // (v + 4) / 8 maps v onto 0..128, and the modulo turns the top value 128 into 0, so
            // every pixel is one of the 128 cycled colours.
            pixels[size_t(y * screen_width + x)] = uint8_t(int(std::floor((v + 4) / 8 * cycle_colors)) % cycle_colors);
        }
    return pixels;
}

static std::vector<WriterFrame> colour_cycling_frames(int count) {
    std::vector<WriterFrame> frames;
    // Each frame moves the plasma on by 0.04 and turns the palette by 3 entries, so both pixels
    // and palette change every frame.
    for (int i = 0; i < count; ++i) frames.push_back({plasma(i * 0.04), cycled_palette(i * 3)});
    return frames;
}

constexpr int sprite_count = 6, sprite_radius = 12;
// The shades take palette entries 224..239, written over those of photo_palette.
constexpr int sprite_first_color = 224, sprite_shades = 16;

static void draw_sprite(Bytes& pixels, double cx, double cy) {
    for (int y = int(cy) - sprite_radius; y <= int(cy) + sprite_radius; ++y)
        for (int x = int(cx) - sprite_radius; x <= int(cx) + sprite_radius; ++x) {
            double dx = x - cx, dy = y - cy;
            // Pixels outside the circle or off the screen are skipped, so a ball near an edge is
            // clipped rather than wrapped.
            if (dx * dx + dy * dy > sprite_radius * sprite_radius || x < 0 || x >= screen_width || y < 0 ||
                y >= screen_height)
                continue;
            // The light is brightest 4 left and 4 up from the centre. At the centre, hypot(4, 4) ≈
            // 5.66 gives light 0.76, shade 12 and colour 236; toward the lower right the shade
            // falls, clamped to 0..15.
            double light = 1 - std::hypot(dx + 4, dy + 4) / (2 * sprite_radius);
            int shade = std::clamp(int(light * sprite_shades), 0, sprite_shades - 1);
            pixels[size_t(y * screen_width + x)] = uint8_t(sprite_first_color + shade);
        }
}

static std::vector<WriterFrame> sprite_frames(int count) {
    Bytes palette = photo_palette();
    for (int i = 0; i < sprite_shades; ++i) {
        // Shade i runs from (20, 0, 0) at i = 0 to (63, 40, 10) at i = 15.
        palette[size_t(3 * (sprite_first_color + i))] = uint8_t(20 + i * 43 / 15);
        palette[size_t(3 * (sprite_first_color + i) + 1)] = uint8_t(i * 40 / 15);
        palette[size_t(3 * (sprite_first_color + i) + 2)] = uint8_t(i * 10 / 15);
    }
    Bytes background = dithered_photo(7, 0);
    std::vector<WriterFrame> frames;
    for (int i = 0; i < count; ++i) {
        // Every frame starts from the same background, so frames differ only where balls were and
        // are.
        WriterFrame frame{background, palette};
        for (int s = 0; s < sprite_count; ++s) {
            // a makes one full turn over count frames, so the last frame leads back into the
            // first.
            double a = 2 * pi * i / count;
            draw_sprite(frame.pixels, 160 + 130 * std::sin(a * (s % 3 + 1) + s), 100 + 80 * std::cos(a * (s % 2 + 1) + 2 * s));
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

static Bytes vertical_bars(int shift) {
    Bytes pixels(picture_bytes);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) pixels[size_t(y * screen_width + x)] = uint8_t(((x + shift) / 8) % 32 + y / 50 * 32);
    return pixels;
}

// Mostly noise, which only FLI_COPY holds, with a frame of bars (FLI_BRUN) and a blackout
// (FLI_BLACK) in every five.
static std::vector<WriterFrame> copy_brun_black_frames(int count) {
    // With a fixed seed, and mt19937's output fixed by the standard, the noise and palette come
    // out the same on every run.
    std::mt19937 random(1991);
    Bytes palette(dac_bytes);
    for (size_t i = 0; i < dac_bytes; ++i) palette[i] = uint8_t(random() % 64);
    std::vector<WriterFrame> frames;
    for (int i = 0; i < count; ++i) {
        Bytes pixels(picture_bytes, 0);
        // Frames 2, 7, … are bars shifted by their index; frames 4, 9, … stay all zero; the rest
        // are noise, each pixel taken from a value's low byte.
        if (i % 5 == 2) pixels = vertical_bars(i);
        else if (i % 5 != 4)
            for (uint8_t& pixel : pixels) pixel = uint8_t(random());
        frames.push_back({std::move(pixels), palette});
    }
    return frames;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_bench_corpus DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    struct Written {
        const char* name;
        std::vector<WriterFrame> frames;
    };
    const Written files[] = {
        {"dithered_pan.fli", panning_photo_frames(frame_count)},
        {"diffused_pan.fli", diffused_panning_frames(frame_count)},
        {"colour_cycling.fli", colour_cycling_frames(frame_count)},
        {"sprites.fli", sprite_frames(frame_count)},
        {"copy_brun_black.fli", copy_brun_black_frames(frame_count)},
    };
    // On a failed write, main returns 1 at once, and the files already written stay in DIR.
    for (const Written& file : files)
        if (!write_file(dir + "/" + file.name, encode_fli(file.frames, speed))) {
            std::fprintf(stderr, "write_bench_corpus: cannot write %s/%s\n", dir.c_str(), file.name);
            return 1;
        }
    return 0;
}
