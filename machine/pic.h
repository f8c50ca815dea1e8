#pragma once
#include <cstdint>

// The 8259 interrupt controller, as the timer's interrupt needs it:
//   port 20h   write: command; 20h ends the interrupt being served
constexpr uint16_t pic_command_port = 0x20;
constexpr uint8_t pic_end_of_interrupt = 0x20;

void pic_reset();
void pic_command_write_20(uint8_t value);
// End-of-interrupt commands (byte 20h to port 20h) since boot.
uint64_t pic_end_of_interrupt_count();
