#pragma once
#include <SDL2/SDL.h>

#include <cstdint>

// The PC key code of a key press: scan code (set 1) high, character low; 0 for keys the PC
// keyboard does not have.
uint16_t sdl_keys_pc_key_code(SDL_Scancode scancode, uint16_t modifiers);
