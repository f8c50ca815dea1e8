#pragma once
#include <cstdint>

// The 8253/8254 timer's channel 0:
//   port 40h   write: channel 0 divisor, low byte then high byte; 0 means 65,536
//   IRQ0       vector 08h, once every divisor periods of the 1,193,182 Hz input clock
constexpr uint16_t pit_channel0_port = 0x40;
constexpr uint8_t timer_vector = 0x08;
constexpr int64_t pit_input_hz = 1'193'182;
constexpr uint32_t pit_boot_divisor = 65'536;

void pit_reset();
void pit_channel0_write_40(uint8_t value);
// The boot divisor, as if both its bytes had been written; a half-written divisor is dropped.
void pit_restore_boot_divisor();

// Divisor now in force; 0 written means 65,536.
uint32_t pit_divisor();

// Delivers, one handler call each, every timer period that has ended since the last delivery.
void pit_deliver_due_interrupts();
// When the next timer interrupt falls due, in nanoseconds of machine time.
int64_t pit_next_interrupt_time();
