/*
 * Gives the drawing code a 32-bit surface for any window surface: the window surface itself when
 * its pixels are four bytes with eight-bit red, green and blue channels, or else a staging surface
 * of the same size whose rows are blitted into the window, letting SDL convert the format. The
 * staging surface lives until canvas_release or a size change; nearest_colour predicts what the
 * window's format will make of a colour.
 */
#include "machine/sdl_canvas.h"

#include <bit>
#include <string>

// Four 8-bit channels, whatever their order, as the drawing loop writes them.
constexpr Uint32 staging_format = SDL_PIXELFORMAT_XRGB8888;

static SDL_Surface* staging = nullptr;

static int channel_bits(Uint32 mask) { return std::popcount(mask); }

bool draws_directly(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && !format->palette && channel_bits(format->Rmask) == 8 &&
           channel_bits(format->Gmask) == 8 && channel_bits(format->Bmask) == 8;
}

// The 3-3-2 palette: SDL maps 32-bit pixels to a paletted surface through 3-3-2 levels, so
// these are the colours it can reach exactly.
static void give_three_three_two_palette(SDL_Palette* palette) {
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
        // Top three bits red, next three green, low two blue; 165 (10100101b) gives 182, 36, 85.
        colours[i].r = Uint8((i >> 5) * 255 / 7);
        colours[i].g = Uint8((i >> 2 & 7) * 255 / 7);
        colours[i].b = Uint8((i & 3) * 255 / 3);
        colours[i].a = 255;
    }
    SDL_SetPaletteColors(palette, colours, 0, 256);
}

static bool converts_into(SDL_Surface* window_surface) {
    // A 1 x 1 blit tests the conversion before a full-size staging surface is made.
    SDL_Surface* probe = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, staging_format);
    if (!probe) return false;
    SDL_Rect pixel{0, 0, 1, 1};
    bool converts = SDL_BlitSurface(probe, nullptr, window_surface, &pixel) == 0;
    SDL_FreeSurface(probe);
    return converts;
}

SDL_Surface* canvas_for(SDL_Surface* window_surface) {
    if (draws_directly(window_surface->format)) {
        canvas_release();
        return window_surface;
    }
    // Reused only while the window keeps its size; any other size makes a new one.
    if (staging && staging->w == window_surface->w && staging->h == window_surface->h) return staging;
    canvas_release();
    SDL_PixelFormat* format = window_surface->format;
    // An 8-bit paletted window gets the 3-3-2 palette before the probe, so conversion has its
    // colours to hit.
    if (format->palette && format->BitsPerPixel == 8) give_three_three_two_palette(format->palette);
    if (!converts_into(window_surface)) {
        // Copied first: SDL_SetError replaces the text that SDL_GetError points to.
        std::string why = SDL_GetError();
        SDL_SetError("no conversion into the window's pixel format %s (%d bits): %s",
                     SDL_GetPixelFormatName(format->format), int(format->BitsPerPixel), why.c_str());
        return nullptr;
    }
    staging = SDL_CreateRGBSurfaceWithFormat(0, window_surface->w, window_surface->h, 32, staging_format);
    // No blending, so a blit copies pixels as they are.
    if (staging) SDL_SetSurfaceBlendMode(staging, SDL_BLENDMODE_NONE);
    return staging;
}

// The level of a channel of the given bits nearest to value / 255, placed where SDL's
// conversion, which keeps a channel's top bits, finds it.
static Uint8 nearest_level(Uint8 value, int bits) {
    if (bits >= 8) return value;
    int levels = (1 << bits) - 1;
    // Rounds to the nearest level: 200 with 3 bits gives level 5, placed as 160.
    int level = (value * levels + 127) / 255;
    return Uint8(level << (8 - bits));
}

SDL_Color nearest_colour(const SDL_PixelFormat* window_format, SDL_Color colour) {
    if (window_format->palette) {
        if (window_format->BitsPerPixel != 8) return colour;
        return {nearest_level(colour.r, 3), nearest_level(colour.g, 3), nearest_level(colour.b, 2), colour.a};
    }
    return {nearest_level(colour.r, channel_bits(window_format->Rmask)),
            nearest_level(colour.g, channel_bits(window_format->Gmask)),
            nearest_level(colour.b, channel_bits(window_format->Bmask)), colour.a};
}

bool canvas_show_rows(SDL_Surface* canvas, SDL_Surface* window_surface, int first_row, int end_row) {
    if (canvas == window_surface || end_row <= first_row) return true;
    SDL_Rect rows{0, first_row, canvas->w, end_row - first_row};
    SDL_Rect target = rows;
    return SDL_BlitSurface(canvas, &rows, window_surface, &target) == 0;
}

void canvas_release() {
    if (staging) SDL_FreeSurface(staging);
    staging = nullptr;
}
