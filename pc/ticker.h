#pragma once
#include <cstdint>

// The playback ticker: takes over the timer interrupt (vector 08h), runs the timer at
// 70.344 interrupts a second and counts them; the handler found before it gets every fourth.

constexpr uint8_t fast_divisor_byte = 0x42;     // divisor 4242h = 16,962
constexpr uint8_t restored_divisor_byte = 0xFF;  // divisor FFFFh = 65,535
constexpr uint16_t accelerated_chain_reload = 3;

// open_screen: install, then at once accelerate.
void ticker_install();
void ticker_accelerate();
// close_screen, only after ticker_install.
void ticker_restore();
// The 32-bit tick count, both halves from one moment.
uint32_t ticker_read();
// The interrupt 08h handler; the processor enters it on every timer interrupt.
void ticker_interrupt();

// The ticker's variables as at program start, the count set to tick_count: for a program
// started again in the same process (tests, fuzzers).
void ticker_reset(uint32_t tick_count);
