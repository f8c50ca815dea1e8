#pragma once
#include <cstdint>

// The BIOS's key buffer, where the PC keeps it: a ring of 16 words at 0040:001E, one always
// free, its head and tail offsets at 0040:001A and 0040:001C. The BIOS's keyboard handler puts
// the keys in; interrupt 16h takes them out. Tests may put codes in straight.

// PC key codes: scan code (set 1) in the high byte, character in the low byte.
constexpr uint16_t key_code_escape = 0x011B;
constexpr uint16_t key_code_space = 0x3920;

constexpr int key_buffer_keys = 15;

// Boot: the buffer empty.
void key_buffer_reset();
// A key pressed: false when the 15-key buffer is full and the key is lost.
bool key_buffer_push(uint16_t key_code);
int key_buffer_waiting();
// Whether the key waits in the buffer, whatever waits before it.
bool key_buffer_holds(uint16_t key_code);
bool key_buffer_empty();
// The oldest key, left in the buffer; only when it is not empty.
uint16_t key_buffer_peek();
// The oldest key, taken out of the buffer; only when it is not empty.
uint16_t key_buffer_take();
