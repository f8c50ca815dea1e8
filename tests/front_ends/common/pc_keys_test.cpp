// The map from a host key to the PC's key code that the front ends share.
#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include "front_ends/common/pc_keys.h"

namespace {

// Host keys (USB HID usages, which SDL's scan codes are) become the PC's key codes, with the
// character that Shift and Caps Lock give.
TEST(PcKeyCodeTest, KeysBecomeScanCodeAndCharacter) {
    struct Case {
        SDL_Scancode key;
        uint16_t modifiers;
        uint16_t code;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0, 0x011B},        {SDL_SCANCODE_SPACE, 0, 0x3920},
        {SDL_SCANCODE_RETURN, 0, 0x1C0D},        {SDL_SCANCODE_A, 0, 0x1E61},
        {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},   {SDL_SCANCODE_A, KMOD_CAPS, 0x1E41},
        {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 0x1E61}, {SDL_SCANCODE_1, KMOD_LSHIFT, 0x0221},
        {SDL_SCANCODE_F1, 0, 0x3B00},            {SDL_SCANCODE_UP, 0, 0x4800},
        {SDL_SCANCODE_LEFT, 0, 0x4B00},          {SDL_SCANCODE_F12, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc_keys_code_of_usage(c.key, c.modifiers & KMOD_SHIFT, c.modifiers & KMOD_CAPS),
                  c.code)
            << "usage " << c.key;
}

}  // namespace
