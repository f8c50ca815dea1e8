#pragma once
#include <cstdint>

#include "machine/address.h"

// The BIOS's keyboard state, where a PC keeps it in the BIOS data area:
//   0040:0017  shift flags: right Shift, left Shift, Ctrl, Alt held; Scroll, Num, Caps Lock and
//              Insert on (bits 0 to 7)
//   0040:0018  keys held: left Ctrl, left Alt (bits 0, 1); Scroll, Num, Caps Lock, Insert (4 to 7)
//   0040:0019  the character that Alt and the keypad's digits are composing
//   0040:0096  the last code was E0h (bit 1); right Ctrl, right Alt held (2, 3); a 101-key
//              keyboard (4)
constexpr Address bios_keys_shift_flags_address{0x0040, 0x0017};
constexpr Address bios_keys_held_flags_address{0x0040, 0x0018};
constexpr Address bios_keys_alt_digits_address{0x0040, 0x0019};
constexpr Address bios_keys_extended_flags_address{0x0040, 0x0096};

constexpr uint8_t bios_keys_right_shift = 0x01;
constexpr uint8_t bios_keys_left_shift = 0x02;
constexpr uint8_t bios_keys_ctrl = 0x04;
constexpr uint8_t bios_keys_alt = 0x08;
constexpr uint8_t bios_keys_scroll_lock = 0x10;
constexpr uint8_t bios_keys_num_lock = 0x20;
constexpr uint8_t bios_keys_caps_lock = 0x40;
constexpr uint8_t bios_keys_insert = 0x80;

// Set-1 make codes of the shift and lock keys (right Ctrl and right Alt: after E0h).
constexpr uint8_t bios_keys_ctrl_code = 0x1D;
constexpr uint8_t bios_keys_left_shift_code = 0x2A;
constexpr uint8_t bios_keys_right_shift_code = 0x36;
constexpr uint8_t bios_keys_alt_code = 0x38;
constexpr uint8_t bios_keys_caps_lock_code = 0x3A;
constexpr uint8_t bios_keys_num_lock_code = 0x45;
constexpr uint8_t bios_keys_scroll_lock_code = 0x46;

// The code that interrupt 16h functions 00h and 01h report for a key going down with these shift
// flags: scan code high, character low. Alt comes before Ctrl, and Ctrl before Shift; Caps Lock
// turns Shift round on letters, Num Lock on the keypad's digits. 0 for a key or combination
// that those functions do not report (only the enhanced functions 10h and 11h do: Alt+Esc, F11,
// F12, Ctrl+Tab among them), for the shift and lock keys, and for codes of no key.
uint16_t bios_keys_code(uint8_t make_code, bool extended, uint8_t shift_flags);
// The digit (0 to 9) of a keypad key that Alt composes characters with; -1 for another key.
int bios_keys_keypad_digit(uint8_t make_code, bool extended);
