#pragma once
#include <cstdint>

// The PC keyboard's key codes by USB HID usage (keyboard page 07h): the numbering that SDL's
// scan codes are and that the browser's key names stand for, so the window and the page share
// one table.
// Scan code (set 1) high, character low; 0 for keys the PC keyboard does not have.
uint16_t pc_keys_code_of_usage(int usage, bool shift, bool caps_lock);
