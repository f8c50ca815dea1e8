#pragma once
#include <SDL2/SDL.h>

#include <cstdint>

// What the window's drawing loop writes into: 32-bit pixels with four 8-bit channels. That is
// the window surface itself when its format is such; any other format of whole bytes of red,
// green and blue (8 bits paletted or packed, 12, 15, 16 and 24 bits, 10-bit channels) gets a
// 32-bit staging surface of the window's size, copied into the window surface row range by row
// range: by SDL's blit where it converts rightly, else pixel by pixel here.

// Four 8-bit channels, in any order: drawn into directly.
bool sdl_canvas_draws_directly(const SDL_PixelFormat* format);
// The surface to draw into for this window surface; null when its format cannot be drawn
// (SDL_GetError says why). An 8-bit paletted window surface gets the 3-3-2 palette.
SDL_Surface* sdl_canvas_for(SDL_Surface* window_surface);
// The colour to draw, in 8-bit channels, so that the window surface ends up with the level of
// its format nearest to it (SDL's own conversion drops the low bits).
SDL_Color sdl_canvas_nearest_colour(const SDL_PixelFormat* window_format, SDL_Color colour);
// Rows [first_row, end_row) of the canvas into the window surface; nothing when they are one.
bool sdl_canvas_show_rows(SDL_Surface* canvas, SDL_Surface* window_surface, int first_row,
                          int end_row);
void sdl_canvas_release();
