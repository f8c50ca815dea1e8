// The window's canvas on every surface format SDL can hand over, on surfaces in memory: the
// drawing loop's 32-bit pixels reach the window surface in the level of its format nearest to
// each DAC value.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "front_ends/window/sdl_canvas.h"
#include "tests/support/colour_levels.h"

namespace {

// Copies only BytesPerPixel bytes into a word that starts at 0, so a 1-, 2- or 3-byte pixel comes
// back with its high bytes clear; rows are pitch bytes apart, which can be more than width times
// the pixel size.
Uint32 pixel_at(const SDL_Surface* surface, int x, int y) {
    const uint8_t* at = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
    Uint32 pixel = 0;
    std::memcpy(&pixel, at, surface->format->BytesPerPixel);  // little-endian host
    return pixel;
}

// Red, green and blue levels of a pixel and the bits each has: a paletted surface's colour is
// taken at the levels of its 3-3-2 palette.
void levels_of(const SDL_Surface* surface, Uint32 pixel, int levels[3], int bits[3]) {
    const SDL_PixelFormat* format = surface->format;
    // A paletted pixel is an index: the level is the palette colour rounded to the nearest of
    // 2^bits steps, e.g. blue 170 with 2 bits gives (170*3+127)/255 = 2. The assertion then
    // requires 2*255/3 to equal 170 again, so an entry off the evenly spread 3-3-2 levels fails
    // the test.
    if (format->palette) {
        SDL_Color colour = format->palette->colors[pixel];
        const int palette_bits[3] = {3, 3, 2};
        const Uint8 values[3] = {colour.r, colour.g, colour.b};
        for (int c = 0; c < 3; ++c) {
            bits[c] = palette_bits[c];
            levels[c] = (values[c] * ((1 << bits[c]) - 1) + 127) / 255;
            ASSERT_EQ(levels[c] * 255 / ((1 << bits[c]) - 1), values[c]) << "not a 3-3-2 palette";
        }
        return;
    }
    // Each channel's bit count is its mask's popcount and its level the masked bits shifted down
    // by the mask's trailing zeros; for RGB565 green, mask 07E0h gives 6 bits shifted by 5.
    const Uint32 masks[3] = {format->Rmask, format->Gmask, format->Bmask};
    for (int c = 0; c < 3; ++c) {
        bits[c] = std::popcount(masks[c]);
        levels[c] = int((pixel & masks[c]) >> std::countr_zero(masks[c]));
    }
}

class PixelFormatTest : public testing::TestWithParam<Uint32> {
protected:
    // Runs even when an assertion ends the test early, so the canvas and the window surface are
    // freed after each format.
    void TearDown() override {
        sdl_canvas_release();
        if (window_surface) SDL_FreeSurface(window_surface);
    }
    SDL_Surface* window_surface = nullptr;
};

// Row c holds the 64 DAC values in channel c alone.
TEST_P(PixelFormatTest, EveryDacValueShowsAsTheNearestLevelTheFormatHolds) {
    // 64 columns, one for each DAC value, and 3 rows, one for each channel.
    window_surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 3, 0, GetParam());
    ASSERT_NE(window_surface, nullptr) << SDL_GetError();
    SDL_Surface* canvas = sdl_canvas_for(window_surface);
    ASSERT_NE(canvas, nullptr) << SDL_GetError();
    // The drawing loop writes 32-bit pixels, so the canvas must be 4 bytes a pixel whatever the
    // window's format.
    ASSERT_EQ(canvas->format->BytesPerPixel, 4);
    // The canvas is the window surface itself exactly when sdl_canvas_draws_directly accepts the
    // window's format; otherwise it is a separate surface that is converted on show.
    EXPECT_EQ(canvas == window_surface, sdl_canvas_draws_directly(window_surface->format));
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 64; ++v) {
            Uint8 channels[3] = {0, 0, 0};
            // The 6-bit value is widened, then replaced by the nearest colour the window's format
            // can hold, and only then mapped into the canvas's own format.
            channels[c] = widened(v);
            SDL_Color shown = sdl_canvas_nearest_colour(
                window_surface->format, {channels[0], channels[1], channels[2], 255});
            auto row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(canvas->pixels) + c * canvas->pitch);
            row[v] = SDL_MapRGB(canvas->format, shown.r, shown.g, shown.b);
        }
    // Rows are half-open, first included and last excluded, as the test below shows with rows 1
    // and 2 of 1 to 3.
    ASSERT_TRUE(sdl_canvas_show_rows(canvas, window_surface, 0, 3)) << SDL_GetError();
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 64; ++v) {
            int levels[3], bits[3];
            levels_of(window_surface, pixel_at(window_surface, v, c), levels, bits);
            for (int k = 0; k < 3; ++k) {
                int value = k == c ? v : 0;
                // Channels of 8 bits or more are compared on their top 8 bits against the widened
                // value, so ARGB2101010's 10-bit levels are shifted right by 2; narrower channels
                // must hold the nearest level of their bit count.
                int expected = bits[k] >= 8 ? widened(value) : nearest_level(value, bits[k]);
                int seen = bits[k] >= 8 ? levels[k] >> (bits[k] - 8) : levels[k];
                EXPECT_EQ(seen, expected) << "channel " << k << " of DAC value " << v << " in channel " << c;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelFormatTest,
                         testing::Values(SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGB332, SDL_PIXELFORMAT_RGB444,
                                         SDL_PIXELFORMAT_RGB555, SDL_PIXELFORMAT_BGR555, SDL_PIXELFORMAT_RGB565,
                                         SDL_PIXELFORMAT_BGR565, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_BGR24,
                                         SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_XBGR8888, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_BGRA8888,
                                         SDL_PIXELFORMAT_ARGB2101010),
                         [](const testing::TestParamInfo<Uint32>& format) {
                             // Names each instance by the format's name without its prefix, e.g.
                             // RGB565.
                             return std::string(SDL_GetPixelFormatName(format.param)).substr(std::strlen("SDL_PIXELFORMAT_"));
                         });

TEST(CanvasTest, OnlyTheRowsAskedForReachTheWindowSurface) {
    SDL_Surface* window_surface = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 0, SDL_PIXELFORMAT_RGB565);
    ASSERT_NE(window_surface, nullptr);
    SDL_Surface* canvas = sdl_canvas_for(window_surface);
    ASSERT_NE(canvas, window_surface);
    // Only the canvas is painted white; the window surface keeps its zeroed pixels until rows are
    // shown, and white in RGB565 is FFFFh.
    SDL_FillRect(canvas, nullptr, SDL_MapRGB(canvas->format, 255, 255, 255));
    ASSERT_TRUE(sdl_canvas_show_rows(canvas, window_surface, 1, 3));
    EXPECT_EQ(pixel_at(window_surface, 7, 0), 0u);
    EXPECT_EQ(pixel_at(window_surface, 0, 1), 0xFFFFu);
    EXPECT_EQ(pixel_at(window_surface, 7, 2), 0xFFFFu);
    EXPECT_EQ(pixel_at(window_surface, 0, 3), 0u);
    sdl_canvas_release();
    SDL_FreeSurface(window_surface);
}

TEST(CanvasTest, AFormatSdlCannotConvertIntoIsNamedInTheError) {
    // A 4-bit format that SDL cannot convert into: sdl_canvas_for gives null and leaves the
    // format's name in SDL's error, and release is still called before the surface is freed.
    SDL_Surface* window_surface = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 0, SDL_PIXELFORMAT_INDEX4MSB);
    ASSERT_NE(window_surface, nullptr);
    EXPECT_EQ(sdl_canvas_for(window_surface), nullptr);
    EXPECT_NE(std::string(SDL_GetError()).find("SDL_PIXELFORMAT_INDEX4MSB"), std::string::npos) << SDL_GetError();
    sdl_canvas_release();
    SDL_FreeSurface(window_surface);
}

}  // namespace
