#pragma once
#include <cstdint>

// The BIOS's keyboard. Its handler at vector 09h takes each code the keyboard sends
// (machine/keyboard.h), keeps the shift and lock state in the BIOS data area and turns each key
// going down into its key code by the table of machine/bios_keys.h, into the key buffer
// (machine/key_buffer.h); interrupt 16h gives them to the program: function 00h takes the oldest
// key, waiting for one, and 01h tells whether one waits and which. As on a PC, Alt held with the
// keypad's digits composes a character (a byte, the number typed), put in the buffer with scan
// code 0 when Alt is let go.

// Boot: the handlers at vectors 09h and 16h, an empty key buffer, no shift held and no lock on.
void bios_keyboard_install();
// The shift flags at 0040:0017, bios_keys_* bits.
uint8_t bios_keyboard_shift_flags();

// Sees every key code that function 00h gives the program; the page shows them to its tests.
// Boot removes it.
using BiosKeyWatcher = void (*)(uint16_t key_code);
void bios_keyboard_watch_reads(BiosKeyWatcher watcher);
