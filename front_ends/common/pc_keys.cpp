/*
 * Turns USB HID usages into set-1 make codes: four runs (letters, digits, F1 to F10, keypad
 * digits) are computed from offsets, and every other key is found by scanning the pc_keys table.
 * Sending a key builds one code list, with Caps Lock and Num Lock presses first where needed, and
 * hands the whole list to keyboard_send.
 */
#include "front_ends/common/pc_keys.h"

#include <vector>

#include "machine/bios_keyboard.h"
#include "machine/bios_keys.h"
#include "machine/keyboard.h"

// USB HID usages of the keys the PC keyboard has.
enum Usage : uint8_t {
    usage_a = 0x04,
    usage_1 = 0x1E,
    // Unnamed enumerators count up from the one before, so their order must follow the usage
    // numbering: usage_f1 comes to 0x3A and usage_keypad_1 to 0x59.
    usage_return = 0x28, usage_escape, usage_backspace, usage_tab, usage_space, usage_minus,
    usage_equals, usage_left_bracket, usage_right_bracket, usage_backslash, usage_non_us_hash,
    usage_semicolon, usage_apostrophe, usage_grave, usage_comma, usage_period, usage_slash,
    usage_caps_lock, usage_f1,
    usage_f11 = 0x44, usage_f12,
    usage_scroll_lock = 0x47,
    usage_insert = 0x49, usage_home, usage_page_up, usage_delete, usage_end, usage_page_down,
    usage_right, usage_left, usage_down, usage_up, usage_num_lock, usage_keypad_divide,
    usage_keypad_multiply, usage_keypad_minus, usage_keypad_plus, usage_keypad_enter, usage_keypad_1,
    usage_left_ctrl = 0xE0, usage_left_shift, usage_left_alt,
    usage_right_ctrl = 0xE4, usage_right_shift, usage_right_alt,
};

// A usage with its make code; extended keys are preceded by E0h.
struct PcKey {
    uint8_t usage;
    uint8_t make_code;
    bool extended;
};

// Letters, digits, F1 to F10 and the keypad's digits are in runs of their own, below.
static constexpr PcKey pc_keys[] = {
    {usage_return, 0x1C, false},           {usage_escape, 0x01, false},
    {usage_backspace, 0x0E, false},        {usage_tab, 0x0F, false},
    {usage_space, 0x39, false},            {usage_minus, 0x0C, false},
    {usage_equals, 0x0D, false},           {usage_left_bracket, 0x1A, false},
    {usage_right_bracket, 0x1B, false},    {usage_backslash, 0x2B, false},
    {usage_non_us_hash, 0x2B, false},      {usage_semicolon, 0x27, false},
    {usage_apostrophe, 0x28, false},       {usage_grave, 0x29, false},
    {usage_comma, 0x33, false},            {usage_period, 0x34, false},
    {usage_slash, 0x35, false},            {usage_caps_lock, 0x3A, false},
    {usage_f11, 0x57, false},              {usage_f12, 0x58, false},
    {usage_scroll_lock, 0x46, false},      {usage_insert, 0x52, true},
    {usage_home, 0x47, true},              {usage_page_up, 0x49, true},
    {usage_delete, 0x53, true},            {usage_end, 0x4F, true},
    {usage_page_down, 0x51, true},         {usage_right, 0x4D, true},
    {usage_left, 0x4B, true},              {usage_down, 0x50, true},
    {usage_up, 0x48, true},                {usage_num_lock, 0x45, false},
    {usage_keypad_divide, 0x35, true},     {usage_keypad_multiply, 0x37, false},
    {usage_keypad_minus, 0x4A, false},     {usage_keypad_plus, 0x4E, false},
    {usage_keypad_enter, 0x1C, true},      {usage_left_ctrl, 0x1D, false},
    {usage_left_shift, 0x2A, false},       {usage_left_alt, 0x38, false},
    {usage_right_ctrl, 0x1D, true},        {usage_right_shift, 0x36, false},
    {usage_right_alt, 0x38, true},
};

// The letters A to Z by make code, in the usages' alphabetical order.
static constexpr uint8_t letter_codes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// The keypad's 1 to 9, then 0 and its point.
static constexpr uint8_t keypad_codes[11] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53};

// Both locks pressed and let go (2 + 2) and then an extended key (E0h and its code, 2).
constexpr int most_codes_of_a_key = 6;

// Room when the codes waiting plus the largest possible key still fit in the buffer.
bool pc_keys_room() { return keyboard_codes_waiting() + most_codes_of_a_key <= keyboard_buffer_codes; }

bool pc_keys_make_code(int usage, uint8_t& make_code, bool& extended) {
    // Cleared first, since only the table lookup can set it.
    extended = false;
    if (usage >= usage_a && usage < usage_a + 26) {
        make_code = letter_codes[usage - usage_a];
        return true;
    }
    // Usage 0x27, the 0 key, gives 0x02 + 9 = 0x0B.
    if (usage >= usage_1 && usage < usage_1 + 10) {  // 1 to 9, then 0: make codes 02h to 0Bh
        make_code = uint8_t(0x02 + usage - usage_1);
        return true;
    }
    if (usage >= usage_f1 && usage < usage_f1 + 10) {
        // F1 (0x3A) gives 0x3B, F10 (0x43) gives 0x44.
        make_code = uint8_t(0x3B + usage - usage_f1);
        return true;
    }
    if (usage >= usage_keypad_1 && usage < usage_keypad_1 + 11) {
        make_code = keypad_codes[usage - usage_keypad_1];
        return true;
    }
    // Linear scan, first match wins; backslash and the non-US hash share make code 2Bh.
    for (const PcKey& key : pc_keys) {
        if (key.usage != usage) continue;
        make_code = key.make_code;
        extended = key.extended;
        return true;
    }
    return false;
}

// A lock pressed and let go where the BIOS's differs from the host's.
static void append_lock_in_step(std::vector<uint8_t>& codes, uint8_t lock_bit, uint8_t lock_code, bool host_on) {
    // The BIOS's current lock state, from its shift flags masked by this lock's bit.
    bool bios_on = bios_keyboard_shift_flags() & lock_bit;
    if (bios_on == host_on) return;
    // One press and release toggles the BIOS's lock to match the host's.
    keyboard_append_codes(codes, lock_code, false, true);
    keyboard_append_codes(codes, lock_code, false, false);
}

bool pc_keys_send(int usage, bool down, HostLocks host) {
    uint8_t make_code = 0;
    bool extended = false;
    if (!pc_keys_make_code(usage, make_code, extended)) return false;
    std::vector<uint8_t> codes;
    // Codes still waiting may change the BIOS's locks: the next key brings them in step then.
    bool lock = usage == usage_caps_lock || usage == usage_num_lock || usage == usage_scroll_lock;
    // Skipped for lock keys themselves, for key releases, and while codes are still waiting, whose
    // own lock presses could still flip the BIOS's state.
    if (down && !lock && keyboard_codes_waiting() == 0) {
        append_lock_in_step(codes, bios_keys_caps_lock, bios_keys_caps_lock_code, host.caps_lock);
        append_lock_in_step(codes, bios_keys_num_lock, bios_keys_num_lock_code, host.num_lock);
    }
    // The key's own make or break code comes last, after any lock corrections.
    keyboard_append_codes(codes, make_code, extended, down);
    // The whole list goes in one call, so the lock corrections and the key are sent together or
    // not at all.
    return keyboard_send(codes);
}
