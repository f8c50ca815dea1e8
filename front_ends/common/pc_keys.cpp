#include "front_ends/common/pc_keys.h"

// USB HID usages of the keys the PC keyboard has.
enum Usage : uint8_t {
    usage_a = 0x04, usage_b, usage_c, usage_d, usage_e, usage_f, usage_g, usage_h, usage_i,
    usage_j, usage_k, usage_l, usage_m, usage_n, usage_o, usage_p, usage_q, usage_r, usage_s,
    usage_t, usage_u, usage_v, usage_w, usage_x, usage_y, usage_z,
    usage_1, usage_2, usage_3, usage_4, usage_5, usage_6, usage_7, usage_8, usage_9, usage_0,
    usage_return, usage_escape, usage_backspace, usage_tab, usage_space, usage_minus,
    usage_equals, usage_left_bracket, usage_right_bracket, usage_backslash,
    usage_semicolon = 0x33, usage_apostrophe, usage_grave, usage_comma, usage_period, usage_slash,
    usage_f1 = 0x3A, usage_f2, usage_f3, usage_f4, usage_f5, usage_f6, usage_f7, usage_f8,
    usage_f9, usage_f10,
    usage_insert = 0x49, usage_home, usage_page_up, usage_delete, usage_end, usage_page_down,
    usage_right, usage_left, usage_down, usage_up,
    usage_keypad_enter = 0x58,
};

struct PcKey {
    Usage usage;
    uint8_t scan;
    char plain;
    char shifted;
};

static constexpr PcKey pc_keys[] = {
    {usage_escape, 0x01, 0x1B, 0x1B},  {usage_1, 0x02, '1', '!'},
    {usage_2, 0x03, '2', '@'},         {usage_3, 0x04, '3', '#'},
    {usage_4, 0x05, '4', '$'},         {usage_5, 0x06, '5', '%'},
    {usage_6, 0x07, '6', '^'},         {usage_7, 0x08, '7', '&'},
    {usage_8, 0x09, '8', '*'},         {usage_9, 0x0A, '9', '('},
    {usage_0, 0x0B, '0', ')'},         {usage_minus, 0x0C, '-', '_'},
    {usage_equals, 0x0D, '=', '+'},    {usage_backspace, 0x0E, 0x08, 0x08},
    {usage_tab, 0x0F, 0x09, 0x00},     {usage_q, 0x10, 'q', 'Q'},
    {usage_w, 0x11, 'w', 'W'},         {usage_e, 0x12, 'e', 'E'},
    {usage_r, 0x13, 'r', 'R'},         {usage_t, 0x14, 't', 'T'},
    {usage_y, 0x15, 'y', 'Y'},         {usage_u, 0x16, 'u', 'U'},
    {usage_i, 0x17, 'i', 'I'},         {usage_o, 0x18, 'o', 'O'},
    {usage_p, 0x19, 'p', 'P'},         {usage_left_bracket, 0x1A, '[', '{'},
    {usage_right_bracket, 0x1B, ']', '}'}, {usage_return, 0x1C, 0x0D, 0x0D},
    {usage_keypad_enter, 0x1C, 0x0D, 0x0D}, {usage_a, 0x1E, 'a', 'A'},
    {usage_s, 0x1F, 's', 'S'},         {usage_d, 0x20, 'd', 'D'},
    {usage_f, 0x21, 'f', 'F'},         {usage_g, 0x22, 'g', 'G'},
    {usage_h, 0x23, 'h', 'H'},         {usage_j, 0x24, 'j', 'J'},
    {usage_k, 0x25, 'k', 'K'},         {usage_l, 0x26, 'l', 'L'},
    {usage_semicolon, 0x27, ';', ':'}, {usage_apostrophe, 0x28, '\'', '"'},
    {usage_grave, 0x29, '`', '~'},     {usage_backslash, 0x2B, '\\', '|'},
    {usage_z, 0x2C, 'z', 'Z'},         {usage_x, 0x2D, 'x', 'X'},
    {usage_c, 0x2E, 'c', 'C'},         {usage_v, 0x2F, 'v', 'V'},
    {usage_b, 0x30, 'b', 'B'},         {usage_n, 0x31, 'n', 'N'},
    {usage_m, 0x32, 'm', 'M'},         {usage_comma, 0x33, ',', '<'},
    {usage_period, 0x34, '.', '>'},    {usage_slash, 0x35, '/', '?'},
    {usage_space, 0x39, ' ', ' '},     {usage_f1, 0x3B, 0, 0},
    {usage_f2, 0x3C, 0, 0},            {usage_f3, 0x3D, 0, 0},
    {usage_f4, 0x3E, 0, 0},            {usage_f5, 0x3F, 0, 0},
    {usage_f6, 0x40, 0, 0},            {usage_f7, 0x41, 0, 0},
    {usage_f8, 0x42, 0, 0},            {usage_f9, 0x43, 0, 0},
    {usage_f10, 0x44, 0, 0},           {usage_home, 0x47, 0, 0},
    {usage_up, 0x48, 0, 0},            {usage_page_up, 0x49, 0, 0},
    {usage_left, 0x4B, 0, 0},          {usage_right, 0x4D, 0, 0},
    {usage_end, 0x4F, 0, 0},           {usage_down, 0x50, 0, 0},
    {usage_page_down, 0x51, 0, 0},     {usage_insert, 0x52, 0, 0},
    {usage_delete, 0x53, 0, 0},
};

uint16_t pc_keys_code_of_usage(int usage, bool shift, bool caps_lock) {
    for (const PcKey& key : pc_keys) {
        if (key.usage != usage) continue;
        bool letter = key.plain >= 'a' && key.plain <= 'z';
        bool upper = letter ? shift != caps_lock : shift;
        return uint16_t(key.scan << 8 | uint8_t(upper ? key.shifted : key.plain));
    }
    return 0;
}
