#pragma once
#include <cstdint>

#include "machine/address.h"

// The BIOS data area's tick count, advanced by the BIOS's own timer handler.
constexpr Address bios_tick_count_address{0x0040, 0x006C};
constexpr Address bios_midnight_flag_address{0x0040, 0x0070};
// 24 hours of ticks at 18.2065 a second: the count goes back to 0 here.
constexpr uint32_t bios_ticks_per_day = 0x1800B0;

// Boot: the BIOS's handlers at their vectors (the keyboard's: machine/bios_keyboard.h), the tick
// count at 0.
void bios_install();
// Vector 08h back to the BIOS's handler and the timer back to 18.2 ticks a second.
void bios_restore_timer();
uint32_t bios_tick_count();
