// The map from a host key (its USB HID usage, as SDL's scan codes and the browser's key names
// give it) to what the PC keyboard sends, which the front ends share.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <vector>

#include "front_ends/common/pc_keys.h"
#include "machine/bios_keys.h"
#include "machine/cpu.h"
#include "machine/keyboard.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "tests/support/test_machine.h"

namespace {

// The set-1 make codes of the 101-key keyboard, E0h before the extended keys' (0 for keys it
// does not have).
TEST(PcKeysTest, EachHostKeyHasThePcKeyboardsMakeCode) {
    struct Case {
        SDL_Scancode key;
        uint8_t make_code;
        bool extended;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01, false},       {SDL_SCANCODE_1, 0x02, false},
        {SDL_SCANCODE_0, 0x0B, false},            {SDL_SCANCODE_MINUS, 0x0C, false},
        {SDL_SCANCODE_EQUALS, 0x0D, false},       {SDL_SCANCODE_BACKSPACE, 0x0E, false},
        {SDL_SCANCODE_TAB, 0x0F, false},          {SDL_SCANCODE_Q, 0x10, false},
        {SDL_SCANCODE_P, 0x19, false},            {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
        {SDL_SCANCODE_RETURN, 0x1C, false},       {SDL_SCANCODE_LCTRL, 0x1D, false},
        {SDL_SCANCODE_A, 0x1E, false},            {SDL_SCANCODE_L, 0x26, false},
        {SDL_SCANCODE_SEMICOLON, 0x27, false},    {SDL_SCANCODE_APOSTROPHE, 0x28, false},
        {SDL_SCANCODE_GRAVE, 0x29, false},        {SDL_SCANCODE_LSHIFT, 0x2A, false},
        {SDL_SCANCODE_BACKSLASH, 0x2B, false},    {SDL_SCANCODE_Z, 0x2C, false},
        {SDL_SCANCODE_M, 0x32, false},            {SDL_SCANCODE_SLASH, 0x35, false},
        {SDL_SCANCODE_RSHIFT, 0x36, false},       {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
        {SDL_SCANCODE_LALT, 0x38, false},         {SDL_SCANCODE_SPACE, 0x39, false},
        {SDL_SCANCODE_CAPSLOCK, 0x3A, false},     {SDL_SCANCODE_F1, 0x3B, false},
        {SDL_SCANCODE_F10, 0x44, false},          {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false},
        {SDL_SCANCODE_SCROLLLOCK, 0x46, false},   {SDL_SCANCODE_KP_7, 0x47, false},
        {SDL_SCANCODE_KP_8, 0x48, false},         {SDL_SCANCODE_KP_9, 0x49, false},
        {SDL_SCANCODE_KP_MINUS, 0x4A, false},     {SDL_SCANCODE_KP_4, 0x4B, false},
        {SDL_SCANCODE_KP_5, 0x4C, false},         {SDL_SCANCODE_KP_6, 0x4D, false},
        {SDL_SCANCODE_KP_PLUS, 0x4E, false},      {SDL_SCANCODE_KP_1, 0x4F, false},
        {SDL_SCANCODE_KP_2, 0x50, false},         {SDL_SCANCODE_KP_3, 0x51, false},
        {SDL_SCANCODE_KP_0, 0x52, false},         {SDL_SCANCODE_KP_PERIOD, 0x53, false},
        {SDL_SCANCODE_F11, 0x57, false},          {SDL_SCANCODE_F12, 0x58, false},
        {SDL_SCANCODE_KP_ENTER, 0x1C, true},      {SDL_SCANCODE_RCTRL, 0x1D, true},
        {SDL_SCANCODE_KP_DIVIDE, 0x35, true},     {SDL_SCANCODE_RALT, 0x38, true},
        {SDL_SCANCODE_HOME, 0x47, true},          {SDL_SCANCODE_UP, 0x48, true},
        {SDL_SCANCODE_PAGEUP, 0x49, true},        {SDL_SCANCODE_LEFT, 0x4B, true},
        {SDL_SCANCODE_RIGHT, 0x4D, true},         {SDL_SCANCODE_END, 0x4F, true},
        {SDL_SCANCODE_DOWN, 0x50, true},          {SDL_SCANCODE_PAGEDOWN, 0x51, true},
        {SDL_SCANCODE_INSERT, 0x52, true},        {SDL_SCANCODE_DELETE, 0x53, true},
    };
    for (const Case& c : cases) {
        uint8_t make_code = 0;
        bool extended = false;
        ASSERT_TRUE(pc_keys_make_code(c.key, make_code, extended)) << "usage " << c.key;
        EXPECT_EQ(make_code, c.make_code) << "usage " << c.key;
        EXPECT_EQ(extended, c.extended) << "usage " << c.key;
    }
    for (SDL_Scancode absent : {SDL_SCANCODE_F13, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_PAUSE, SDL_SCANCODE_LGUI,
                                SDL_SCANCODE_APPLICATION, SDL_SCANCODE_UNKNOWN}) {
        uint8_t make_code = 0;
        bool extended = false;
        EXPECT_FALSE(pc_keys_make_code(absent, make_code, extended)) << "usage " << absent;
    }
}

// What the keyboard sends, seen by a handler of the test's own at vector 09h, as a program that
// takes over the keyboard's interrupt sees it.
std::vector<uint8_t> codes_seen;
void seeing_handler() { codes_seen.push_back(ports_in(keyboard_data_port)); }

std::vector<uint8_t> codes_sent() {
    codes_seen.clear();
    keyboard_deliver_due_interrupts();
    return codes_seen;
}

// A key going down or up, and before a key other than a lock goes down, Caps Lock and Num Lock
// pressed where the BIOS's are not the host's.
TEST(PcKeysTest, AKeySendsItsCodesAndTheLocksAreBroughtInStepBeforeItGoesDown) {
    struct Case {
        const char* what;
        SDL_Scancode key;
        bool down;
        HostLocks host;
        uint8_t bios_flags;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {"a down", SDL_SCANCODE_A, true, {false, false}, 0, {0x1E}},
        {"a up", SDL_SCANCODE_A, false, {false, false}, 0, {0x9E}},
        {"up arrow down", SDL_SCANCODE_UP, true, {false, false}, 0, {0xE0, 0x48}},
        {"up arrow up", SDL_SCANCODE_UP, false, {false, false}, 0, {0xE0, 0xC8}},
        {"right Alt up", SDL_SCANCODE_RALT, false, {false, false}, 0, {0xE0, 0xB8}},
        {"Caps Lock on in the host only", SDL_SCANCODE_A, true, {true, false}, 0, {0x3A, 0xBA, 0x1E}},
        {"Caps Lock on in both", SDL_SCANCODE_A, true, {true, false}, bios_keys_caps_lock, {0x1E}},
        {"Num Lock on in the BIOS only", SDL_SCANCODE_KP_8, true, {false, false}, bios_keys_num_lock,
         {0x45, 0xC5, 0x48}},
        {"both locks differ", SDL_SCANCODE_KP_8, true, {true, true}, 0, {0x3A, 0xBA, 0x45, 0xC5, 0x48}},
        {"a key going up is not brought in step", SDL_SCANCODE_A, false, {true, false}, 0, {0x9E}},
        {"nor the lock itself", SDL_SCANCODE_CAPSLOCK, true, {true, false}, 0, {0x3A}},
    };
    boot_test_machine();
    cpu_register_handler({0x0800, 0x0020}, seeing_handler);
    cpu_write_vector(keyboard_vector, {0x0800, 0x0020});
    for (const Case& c : cases) {
        *memory_at(bios_keys_shift_flags_address) = c.bios_flags;
        EXPECT_TRUE(pc_keys_send(c.key, c.down, c.host)) << c.what;
        EXPECT_EQ(codes_sent(), c.codes) << c.what;
    }
    EXPECT_FALSE(pc_keys_send(SDL_SCANCODE_F13, true, {false, false}));
    EXPECT_EQ(codes_sent(), std::vector<uint8_t>{});
}

// Codes still waiting may change the BIOS's locks: the key after them is not brought in step,
// and a key that does not fit the keyboard's buffer is not sent at all.
TEST(PcKeysTest, WithCodesWaitingNoLockIsPressedAndAKeyIsSentWholeOrNotAtAll) {
    boot_test_machine();
    cpu_register_handler({0x0800, 0x0020}, seeing_handler);
    cpu_write_vector(keyboard_vector, {0x0800, 0x0020});
    ASSERT_TRUE(pc_keys_send(SDL_SCANCODE_CAPSLOCK, true, {true, false}));
    ASSERT_TRUE(pc_keys_send(SDL_SCANCODE_CAPSLOCK, false, {true, false}));
    EXPECT_TRUE(pc_keys_send(SDL_SCANCODE_A, true, {true, false}));
    for (int i = 3; i < keyboard_buffer_codes - 1; ++i) ASSERT_TRUE(pc_keys_send(SDL_SCANCODE_A, false, {true, false}));
    EXPECT_FALSE(pc_keys_send(SDL_SCANCODE_UP, true, {true, false}));  // two codes, room for one
    std::vector<uint8_t> expected{0x3A, 0xBA, 0x1E};
    expected.resize(keyboard_buffer_codes - 1, 0x9E);
    EXPECT_EQ(codes_sent(), expected);
}

}  // namespace
