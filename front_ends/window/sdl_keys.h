#pragma once
#include <SDL2/SDL.h>

// A key of the window going down or up, to the stand-in's keyboard as the PC keyboard sends it
// (front_ends/common/pc_keys.h), the BIOS's locks kept in step with the host's.
void sdl_keys_send(SDL_Scancode scancode, bool down, uint16_t modifiers);
