#include "front_ends/window/sdl_canvas.h"

#include <algorithm>
#include <bit>
#include <string>

// Four 8-bit channels, whatever their order, as the drawing loop writes them.
constexpr Uint32 staging_format = SDL_PIXELFORMAT_XRGB8888;

// How the staging surface reaches the window surface: SDL's blit where it is right; else each
// pixel packed here by the format's masks (SDL 2.26 writes zeros into RGB332 and cannot map
// 10-bit channels), or for a paletted surface the index of its 3-3-2 palette (SDL maps through
// levels of its own that miss some entries).
enum class Copy { blit, pack_each_pixel, index_each_pixel };

static SDL_Surface* staging = nullptr;
static Uint32 staged_for_format = SDL_PIXELFORMAT_UNKNOWN;
static Copy copy = Copy::blit;

static int channel_bits(Uint32 mask) { return std::popcount(mask); }

bool sdl_canvas_draws_directly(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && !format->palette && channel_bits(format->Rmask) == 8 &&
           channel_bits(format->Gmask) == 8 && channel_bits(format->Bmask) == 8;
}

// Index r << 5 | g << 2 | b for 3 bits of red and green and 2 of blue.
static void give_three_three_two_palette(SDL_Palette* palette) {
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].r = Uint8((i >> 5) * 255 / 7);
        colours[i].g = Uint8((i >> 2 & 7) * 255 / 7);
        colours[i].b = Uint8((i & 3) * 255 / 3);
        colours[i].a = 255;
    }
    SDL_SetPaletteColors(palette, colours, 0, 256);
}

static Uint32 read_pixel(const SDL_Surface* surface, int x, int y) {
    const Uint8* at = static_cast<const Uint8*>(surface->pixels) + size_t(y) * surface->pitch + x * surface->format->BytesPerPixel;
    switch (surface->format->BytesPerPixel) {
        case 1: return *at;
        case 2: return *reinterpret_cast<const Uint16*>(at);
        case 3: return SDL_BYTEORDER == SDL_LIL_ENDIAN ? Uint32(at[0] | at[1] << 8 | at[2] << 16) : Uint32(at[2] | at[1] << 8 | at[0] << 16);
        default: return *reinterpret_cast<const Uint32*>(at);
    }
}

static void write_pixel(SDL_Surface* surface, int x, int y, Uint32 pixel) {
    Uint8* at = static_cast<Uint8*>(surface->pixels) + size_t(y) * surface->pitch + x * surface->format->BytesPerPixel;
    switch (surface->format->BytesPerPixel) {
        case 1: *at = Uint8(pixel); break;
        case 2: *reinterpret_cast<Uint16*>(at) = Uint16(pixel); break;
        case 3:
            for (int b = 0; b < 3; ++b) at[SDL_BYTEORDER == SDL_LIL_ENDIAN ? b : 2 - b] = Uint8(pixel >> (8 * b));
            break;
        default: *reinterpret_cast<Uint32*>(at) = pixel; break;
    }
}

// A channel of bits from an 8-bit value: its top bits, or repeated to fill more.
static Uint32 channel_from(Uint8 value, int bits) {
    if (bits <= 8) return Uint32(value) >> (8 - bits);
    Uint32 wide = 0;
    for (int filled = 0; filled < bits; filled += 8) wide = wide << 8 | value;
    return wide >> ((bits + 7) / 8 * 8 - bits);
}

static Uint32 packed(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b) {
    return channel_from(r, channel_bits(format->Rmask)) << std::countr_zero(format->Rmask) |
           channel_from(g, channel_bits(format->Gmask)) << std::countr_zero(format->Gmask) |
           channel_from(b, channel_bits(format->Bmask)) << std::countr_zero(format->Bmask) | format->Amask;
}

static Uint32 three_three_two_index(Uint8 r, Uint8 g, Uint8 b) { return Uint32(r >> 5 << 5 | g >> 5 << 2 | b >> 6); }

// A grey and the three primaries blitted must come out as the format's masks pack them.
static bool blit_is_right(SDL_Surface* window_surface) {
    constexpr SDL_Color probe_colours[] = {{0xC0, 0xC0, 0xC0, 255}, {0xA0, 0, 0, 255}, {0, 0xA0, 0, 255}, {0, 0, 0xA0, 255}};
    constexpr int count = sizeof probe_colours / sizeof probe_colours[0];
    if (window_surface->w < count) return false;
    SDL_Surface* probe = SDL_CreateRGBSurfaceWithFormat(0, count, 1, 32, staging_format);
    if (!probe) return false;
    for (int i = 0; i < count; ++i)
        write_pixel(probe, i, 0, SDL_MapRGB(probe->format, probe_colours[i].r, probe_colours[i].g, probe_colours[i].b));
    SDL_SetSurfaceBlendMode(probe, SDL_BLENDMODE_NONE);
    SDL_Rect row{0, 0, count, 1};
    bool right = SDL_BlitSurface(probe, nullptr, window_surface, &row) == 0;
    SDL_FreeSurface(probe);
    const SDL_PixelFormat* format = window_surface->format;
    Uint32 mask = format->Rmask | format->Gmask | format->Bmask;
    if (SDL_MUSTLOCK(window_surface)) SDL_LockSurface(window_surface);
    for (int i = 0; i < count && right; ++i)
        right = (read_pixel(window_surface, i, 0) & mask) ==
                (packed(format, probe_colours[i].r, probe_colours[i].g, probe_colours[i].b) & mask);
    if (SDL_MUSTLOCK(window_surface)) SDL_UnlockSurface(window_surface);
    return right;
}

// False for formats whose pixels are not whole bytes of red, green and blue.
static bool choose_copy(SDL_Surface* window_surface) {
    const SDL_PixelFormat* format = window_surface->format;
    if (format->palette && format->BitsPerPixel == 8) {
        copy = Copy::index_each_pixel;
        return true;
    }
    if (format->BitsPerPixel < 8 || format->palette || SDL_ISPIXELFORMAT_FOURCC(format->format) ||
        !format->Rmask || !format->Gmask || !format->Bmask) {
        SDL_SetError("its pixels are not whole bytes of red, green and blue");
        return false;
    }
    copy = blit_is_right(window_surface) ? Copy::blit : Copy::pack_each_pixel;
    return true;
}

static void convert_each_pixel(const SDL_Surface* from, SDL_Surface* to, int first_row, int end_row) {
    if (SDL_MUSTLOCK(to)) SDL_LockSurface(to);
    for (int y = first_row; y < end_row; ++y)
        for (int x = 0; x < from->w; ++x) {
            Uint8 r, g, b;
            SDL_GetRGB(read_pixel(from, x, y), from->format, &r, &g, &b);
            write_pixel(to, x, y, copy == Copy::index_each_pixel ? three_three_two_index(r, g, b) : packed(to->format, r, g, b));
        }
    if (SDL_MUSTLOCK(to)) SDL_UnlockSurface(to);
}

SDL_Surface* sdl_canvas_for(SDL_Surface* window_surface) {
    if (sdl_canvas_draws_directly(window_surface->format)) {
        sdl_canvas_release();
        return window_surface;
    }
    if (staging && staging->w == window_surface->w && staging->h == window_surface->h &&
        staged_for_format == window_surface->format->format)
        return staging;
    sdl_canvas_release();
    SDL_PixelFormat* format = window_surface->format;
    if (format->palette && format->BitsPerPixel == 8) give_three_three_two_palette(format->palette);
    if (!choose_copy(window_surface)) {
        std::string why = SDL_GetError();
        SDL_SetError("no conversion into the window's pixel format %s (%d bits): %s",
                     SDL_GetPixelFormatName(format->format), int(format->BitsPerPixel), why.c_str());
        return nullptr;
    }
    staging = SDL_CreateRGBSurfaceWithFormat(0, window_surface->w, window_surface->h, 32, staging_format);
    if (staging) SDL_SetSurfaceBlendMode(staging, SDL_BLENDMODE_NONE);
    staged_for_format = format->format;
    return staging;
}

// The level of a channel of the given bits nearest to value / 255, as 8 bits whose top bits
// are that level (a conversion keeps a channel's top bits) and which are the level's own colour
// (the 3-3-2 palette holds it).
static Uint8 nearest_level(Uint8 value, int bits) {
    if (bits >= 8) return value;
    int levels = (1 << bits) - 1;
    int level = (value * levels + 127) / 255;
    return Uint8(level * 255 / levels);
}

SDL_Color sdl_canvas_nearest_colour(const SDL_PixelFormat* window_format, SDL_Color colour) {
    if (window_format->palette) {
        if (window_format->BitsPerPixel != 8) return colour;
        return {nearest_level(colour.r, 3), nearest_level(colour.g, 3), nearest_level(colour.b, 2), colour.a};
    }
    return {nearest_level(colour.r, channel_bits(window_format->Rmask)),
            nearest_level(colour.g, channel_bits(window_format->Gmask)),
            nearest_level(colour.b, channel_bits(window_format->Bmask)), colour.a};
}

bool sdl_canvas_show_rows(SDL_Surface* canvas, SDL_Surface* window_surface, int first_row,
                          int end_row) {
    if (canvas == window_surface || end_row <= first_row) return true;
    if (copy != Copy::blit) {
        convert_each_pixel(canvas, window_surface, first_row, std::min(end_row, window_surface->h));
        return true;
    }
    SDL_Rect rows{0, first_row, canvas->w, end_row - first_row};
    SDL_Rect target = rows;
    return SDL_BlitSurface(canvas, &rows, window_surface, &target) == 0;
}

void sdl_canvas_release() {
    if (staging) SDL_FreeSurface(staging);
    staging = nullptr;
}
