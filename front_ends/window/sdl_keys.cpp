#include "front_ends/window/sdl_keys.h"

#include "front_ends/common/pc_keys.h"

// SDL's scan codes are the USB HID usages.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 && SDL_SCANCODE_SPACE == 0x2C &&
              SDL_SCANCODE_F1 == 0x3A && SDL_SCANCODE_INSERT == 0x49 && SDL_SCANCODE_UP == 0x52 &&
              SDL_SCANCODE_KP_ENTER == 0x58);

uint16_t sdl_keys_pc_key_code(SDL_Scancode scancode, uint16_t modifiers) {
    return pc_keys_code_of_usage(scancode, modifiers & KMOD_SHIFT, modifiers & KMOD_CAPS);
}
