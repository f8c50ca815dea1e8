#include "machine/bios_keys.h"

#include <iterator>

// What a key's shift state does to it.
enum class KeyKind : uint8_t {
    plain,   // Shift alone
    letter,  // Caps Lock turns Shift round
    keypad,  // Num Lock turns Shift round; Alt composes with its digit
};

// Not reported by functions 00h and 01h.
constexpr uint16_t none = 0;

// A key's codes as the published BIOS tables give them for functions 00h and 01h.
struct KeyRow {
    uint8_t make_code;
    KeyKind kind;
    uint16_t plain, shift, ctrl, alt;
};

// The keys whose codes come alone.
static constexpr KeyRow main_keys[] = {
    //     kind             plain   Shift   Ctrl    Alt
    {0x01, KeyKind::plain,  0x011B, 0x011B, 0x011B, none},    // Esc
    {0x02, KeyKind::plain,  0x0231, 0x0221, none,   0x7800},  // 1 !
    {0x03, KeyKind::plain,  0x0332, 0x0340, 0x0300, 0x7900},  // 2 @
    {0x04, KeyKind::plain,  0x0433, 0x0423, none,   0x7A00},  // 3 #
    {0x05, KeyKind::plain,  0x0534, 0x0524, none,   0x7B00},  // 4 $
    {0x06, KeyKind::plain,  0x0635, 0x0625, none,   0x7C00},  // 5 %
    {0x07, KeyKind::plain,  0x0736, 0x075E, 0x071E, 0x7D00},  // 6 ^
    {0x08, KeyKind::plain,  0x0837, 0x0826, none,   0x7E00},  // 7 &
    {0x09, KeyKind::plain,  0x0938, 0x092A, none,   0x7F00},  // 8 *
    {0x0A, KeyKind::plain,  0x0A39, 0x0A28, none,   0x8000},  // 9 (
    {0x0B, KeyKind::plain,  0x0B30, 0x0B29, none,   0x8100},  // 0 )
    {0x0C, KeyKind::plain,  0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // - _
    {0x0D, KeyKind::plain,  0x0D3D, 0x0D2B, none,   0x8300},  // = +
    {0x0E, KeyKind::plain,  0x0E08, 0x0E08, 0x0E7F, none},    // Backspace
    {0x0F, KeyKind::plain,  0x0F09, 0x0F00, none,   none},    // Tab
    {0x10, KeyKind::letter, 0x1071, 0x1051, 0x1011, 0x1000},  // Q
    {0x11, KeyKind::letter, 0x1177, 0x1157, 0x1117, 0x1100},  // W
    {0x12, KeyKind::letter, 0x1265, 0x1245, 0x1205, 0x1200},  // E
    {0x13, KeyKind::letter, 0x1372, 0x1352, 0x1312, 0x1300},  // R
    {0x14, KeyKind::letter, 0x1474, 0x1454, 0x1414, 0x1400},  // T
    {0x15, KeyKind::letter, 0x1579, 0x1559, 0x1519, 0x1500},  // Y
    {0x16, KeyKind::letter, 0x1675, 0x1655, 0x1615, 0x1600},  // U
    {0x17, KeyKind::letter, 0x1769, 0x1749, 0x1709, 0x1700},  // I
    {0x18, KeyKind::letter, 0x186F, 0x184F, 0x180F, 0x1800},  // O
    {0x19, KeyKind::letter, 0x1970, 0x1950, 0x1910, 0x1900},  // P
    {0x1A, KeyKind::plain,  0x1A5B, 0x1A7B, 0x1A1B, none},    // [ {
    {0x1B, KeyKind::plain,  0x1B5D, 0x1B7D, 0x1B1D, none},    // ] }
    {0x1C, KeyKind::plain,  0x1C0D, 0x1C0D, 0x1C0A, none},    // Enter
    {0x1E, KeyKind::letter, 0x1E61, 0x1E41, 0x1E01, 0x1E00},  // A
    {0x1F, KeyKind::letter, 0x1F73, 0x1F53, 0x1F13, 0x1F00},  // S
    {0x20, KeyKind::letter, 0x2064, 0x2044, 0x2004, 0x2000},  // D
    {0x21, KeyKind::letter, 0x2166, 0x2146, 0x2106, 0x2100},  // F
    {0x22, KeyKind::letter, 0x2267, 0x2247, 0x2207, 0x2200},  // G
    {0x23, KeyKind::letter, 0x2368, 0x2348, 0x2308, 0x2300},  // H
    {0x24, KeyKind::letter, 0x246A, 0x244A, 0x240A, 0x2400},  // J
    {0x25, KeyKind::letter, 0x256B, 0x254B, 0x250B, 0x2500},  // K
    {0x26, KeyKind::letter, 0x266C, 0x264C, 0x260C, 0x2600},  // L
    {0x27, KeyKind::plain,  0x273B, 0x273A, none,   none},    // ; :
    {0x28, KeyKind::plain,  0x2827, 0x2822, none,   none},    // ' "
    {0x29, KeyKind::plain,  0x2960, 0x297E, none,   none},    // ` ~
    {0x2B, KeyKind::plain,  0x2B5C, 0x2B7C, 0x2B1C, none},    // \ |
    {0x2C, KeyKind::letter, 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},  // Z
    {0x2D, KeyKind::letter, 0x2D78, 0x2D58, 0x2D18, 0x2D00},  // X
    {0x2E, KeyKind::letter, 0x2E63, 0x2E43, 0x2E03, 0x2E00},  // C
    {0x2F, KeyKind::letter, 0x2F76, 0x2F56, 0x2F16, 0x2F00},  // V
    {0x30, KeyKind::letter, 0x3062, 0x3042, 0x3002, 0x3000},  // B
    {0x31, KeyKind::letter, 0x316E, 0x314E, 0x310E, 0x3100},  // N
    {0x32, KeyKind::letter, 0x326D, 0x324D, 0x320D, 0x3200},  // M
    {0x33, KeyKind::plain,  0x332C, 0x333C, none,   none},    // , <
    {0x34, KeyKind::plain,  0x342E, 0x343E, none,   none},    // . >
    {0x35, KeyKind::plain,  0x352F, 0x353F, none,   none},    // / ?
    {0x37, KeyKind::plain,  0x372A, 0x372A, none,   none},    // keypad *
    {0x39, KeyKind::plain,  0x3920, 0x3920, 0x3920, 0x3920},  // space
    {0x3B, KeyKind::plain,  0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C, KeyKind::plain,  0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D, KeyKind::plain,  0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E, KeyKind::plain,  0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F, KeyKind::plain,  0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x40, KeyKind::plain,  0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x41, KeyKind::plain,  0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x42, KeyKind::plain,  0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x43, KeyKind::plain,  0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x44, KeyKind::plain,  0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x47, KeyKind::keypad, 0x4700, 0x4737, 0x7700, none},    // keypad 7 Home
    {0x48, KeyKind::keypad, 0x4800, 0x4838, none,   none},    // keypad 8 Up
    {0x49, KeyKind::keypad, 0x4900, 0x4939, 0x8400, none},    // keypad 9 PgUp
    {0x4A, KeyKind::plain,  0x4A2D, 0x4A2D, none,   none},    // keypad -
    {0x4B, KeyKind::keypad, 0x4B00, 0x4B34, 0x7300, none},    // keypad 4 Left
    {0x4C, KeyKind::keypad, none,   0x4C35, none,   none},    // keypad 5
    {0x4D, KeyKind::keypad, 0x4D00, 0x4D36, 0x7400, none},    // keypad 6 Right
    {0x4E, KeyKind::plain,  0x4E2B, 0x4E2B, none,   none},    // keypad +
    {0x4F, KeyKind::keypad, 0x4F00, 0x4F31, 0x7500, none},    // keypad 1 End
    {0x50, KeyKind::keypad, 0x5000, 0x5032, none,   none},    // keypad 2 Down
    {0x51, KeyKind::keypad, 0x5100, 0x5133, 0x7600, none},    // keypad 3 PgDn
    {0x52, KeyKind::keypad, 0x5200, 0x5230, none,   none},    // keypad 0 Ins
    {0x53, KeyKind::keypad, 0x5300, 0x532E, none,   none},    // keypad . Del
};

// The 101-key keyboard's keys whose codes come after E0h: neither Shift nor Num Lock changes them.
static constexpr KeyRow extended_keys[] = {
    {0x1C, KeyKind::plain, 0x1C0D, 0x1C0D, 0x1C0A, none},  // keypad Enter
    {0x35, KeyKind::plain, 0x352F, 0x352F, none,   none},  // keypad /
    {0x47, KeyKind::plain, 0x4700, 0x4700, 0x7700, none},  // Home
    {0x48, KeyKind::plain, 0x4800, 0x4800, none,   none},  // Up
    {0x49, KeyKind::plain, 0x4900, 0x4900, 0x8400, none},  // Page Up
    {0x4B, KeyKind::plain, 0x4B00, 0x4B00, 0x7300, none},  // Left
    {0x4D, KeyKind::plain, 0x4D00, 0x4D00, 0x7400, none},  // Right
    {0x4F, KeyKind::plain, 0x4F00, 0x4F00, 0x7500, none},  // End
    {0x50, KeyKind::plain, 0x5000, 0x5000, none,   none},  // Down
    {0x51, KeyKind::plain, 0x5100, 0x5100, 0x7600, none},  // Page Down
    {0x52, KeyKind::plain, 0x5200, 0x5200, none,   none},  // Insert
    {0x53, KeyKind::plain, 0x5300, 0x5300, none,   none},  // Delete
};

// The keypad's digit keys by make code from 47h (7, 8, 9, -, 4, 5, 6, +, 1, 2, 3, 0); -1 for
// the keys between.
static constexpr int keypad_digits[] = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0};
constexpr uint8_t first_keypad_digit_code = 0x47;

static const KeyRow* row_of(uint8_t make_code, bool extended) {
    if (extended) {
        for (const KeyRow& row : extended_keys)
            if (row.make_code == make_code) return &row;
        return nullptr;
    }
    for (const KeyRow& row : main_keys)
        if (row.make_code == make_code) return &row;
    return nullptr;
}

uint16_t bios_keys_code(uint8_t make_code, bool extended, uint8_t shift_flags) {
    const KeyRow* row = row_of(make_code, extended);
    if (!row) return none;
    if (shift_flags & bios_keys_alt) return row->alt;
    if (shift_flags & bios_keys_ctrl) return row->ctrl;
    bool shift = shift_flags & (bios_keys_left_shift | bios_keys_right_shift);
    if (row->kind == KeyKind::letter && (shift_flags & bios_keys_caps_lock)) shift = !shift;
    if (row->kind == KeyKind::keypad && (shift_flags & bios_keys_num_lock)) shift = !shift;
    return shift ? row->shift : row->plain;
}

int bios_keys_keypad_digit(uint8_t make_code, bool extended) {
    int index = make_code - first_keypad_digit_code;
    if (extended || index < 0 || index >= int(std::size(keypad_digits))) return -1;
    return keypad_digits[index];
}
