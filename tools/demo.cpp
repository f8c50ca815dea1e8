// The demo animation: a sky whose colours cycle, a scrolling floor and a bouncing ball, with a
// blackout and a burst of static half way, looping without a seam.
#include "tools/demo.h"

#include <algorithm>
#include <cmath>
#include <random>

constexpr int horizon = 130;
constexpr int sky_first = 16, sky_colors = 64;
constexpr int floor_dark = 100, floor_light = 101;
constexpr int ball_first = 1, ball_shades = 8;
constexpr int static_first = 200, static_shades = 16;
constexpr int blackout_frame = 120, static_frame = 121;
constexpr double pi = 3.14159265358979323846;

static double phase(int frame, int turns) { return 2 * pi * turns * frame / demo_frame_count; }

static Bytes demo_palette(int frame) {
    Bytes palette(dac_bytes, 0);
    auto set = [&](int entry, double r, double g, double b) {
        palette[size_t(3 * entry)] = uint8_t(std::lround(r * 63));
        palette[size_t(3 * entry + 1)] = uint8_t(std::lround(g * 63));
        palette[size_t(3 * entry + 2)] = uint8_t(std::lround(b * 63));
    };
    for (int i = 0; i < sky_colors; ++i) {
        // Three sky cycles a loop, so the colours come round exactly at the loop's end.
        double t = double((i + 3 * frame * sky_colors / demo_frame_count) % sky_colors) / sky_colors;
        double wave = 0.5 + 0.5 * std::sin(2 * pi * t);
        set(sky_first + i, 0.15 + 0.5 * wave, 0.1 + 0.3 * wave, 0.45 + 0.5 * (1 - wave));
    }
    for (int i = 0; i < ball_shades; ++i) {
        double light = 0.35 + 0.65 * i / (ball_shades - 1);
        set(ball_first + i, light, 0.55 * light, 0.1 * light);
    }
    set(floor_dark, 0.1, 0.25, 0.1);
    set(floor_light, 0.3, 0.7, 0.3);
    for (int i = 0; i < static_shades; ++i) set(static_first + i, i / 15.0, i / 15.0, i / 15.0);
    return palette;
}

static void draw_sky(Bytes& pixels) {
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < screen_width; ++x)
            pixels[size_t(y * screen_width + x)] = uint8_t(sky_first + (y + x / 40) % sky_colors);
}

// A checked floor in perspective, scrolling sideways one whole check a loop.
static void draw_floor(Bytes& pixels, int frame) {
    for (int y = horizon; y < screen_height; ++y) {
        double depth = 40.0 / (y - horizon + 4);
        for (int x = 0; x < screen_width; ++x) {
            double u = (x - 160) * depth / 40 + 2.0 * frame / demo_frame_count;
            bool light = (int(std::floor(u)) + int(std::floor(depth * 4))) % 2 == 0;
            pixels[size_t(y * screen_width + x)] = uint8_t(light ? floor_light : floor_dark);
        }
    }
}

static void draw_ball(Bytes& pixels, int frame) {
    double cx = 160 + 120 * std::sin(phase(frame, 2));
    double cy = 100 - 75 * std::fabs(std::sin(phase(frame, 6)));
    // The display shows each pixel 1.2 times as tall as wide: the ball is 1.2 times narrower in
    // rows than in columns, and round on the screen.
    constexpr double radius = 18, pixel_aspect = 1.2;
    for (int y = int(cy - radius); y <= int(cy + radius); ++y)
        for (int x = int(cx - radius); x <= int(cx + radius); ++x) {
            double dx = x - cx, dy = (y - cy) * pixel_aspect;
            if (dx * dx + dy * dy > radius * radius || x < 0 || x >= screen_width || y < 0 || y >= screen_height)
                continue;
            double light = 1 - std::hypot(dx + 7, dy + 7) / (2 * radius);
            int shade = std::clamp(int(light * ball_shades), 0, ball_shades - 1);
            pixels[size_t(y * screen_width + x)] = uint8_t(ball_first + shade);
        }
}

static WriterFrame demo_frame(int frame, std::mt19937& random) {
    WriterFrame out{Bytes(picture_bytes, 0), demo_palette(frame)};
    if (frame == blackout_frame) return out;
    if (frame == static_frame) {
        for (uint8_t& pixel : out.pixels) pixel = uint8_t(static_first + random() % static_shades);
        return out;
    }
    draw_sky(out.pixels);
    draw_floor(out.pixels, frame);
    draw_ball(out.pixels, frame);
    return out;
}

std::vector<WriterFrame> demo_frames() {
    std::mt19937 random(1993);
    std::vector<WriterFrame> frames;
    for (int frame = 0; frame < demo_frame_count; ++frame) frames.push_back(demo_frame(frame, random));
    return frames;
}
