/*
 * Passes a window key's SDL scan code straight to the PC keyboard code, which relies on SDL scan
 * codes being the USB HID usages checked below.
 */
#include "front_ends/window/sdl_keys.h"

#include "front_ends/common/pc_keys.h"

// SDL's scan codes are the USB HID usages.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 && SDL_SCANCODE_SPACE == 0x2C &&
              SDL_SCANCODE_F1 == 0x3A && SDL_SCANCODE_INSERT == 0x49 && SDL_SCANCODE_UP == 0x52 &&
              SDL_SCANCODE_KP_ENTER == 0x58 && SDL_SCANCODE_KP_1 == 0x59 && SDL_SCANCODE_LCTRL == 0xE0 &&
              SDL_SCANCODE_RALT == 0xE6);

void sdl_keys_send(SDL_Scancode scancode, bool down, uint16_t modifiers) {
    // Of the host's modifiers, only Caps Lock and Num Lock are passed on, in that order.
    pc_keys_send(scancode, down, {(modifiers & KMOD_CAPS) != 0, (modifiers & KMOD_NUM) != 0});
}
