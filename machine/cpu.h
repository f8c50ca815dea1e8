#pragma once
#include <cstdint>

#include "machine/address.h"

// The eight registers that a software interrupt sees and leaves: what every DOS and BIOS call
// passes and gets back.
struct RegisterBlock {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
};

constexpr uint16_t carry_flag = 0x0001;
constexpr uint16_t zero_flag = 0x0040;
constexpr uint16_t interrupt_flag = 0x0200;

constexpr uint8_t cpu_high_byte(uint16_t word) { return uint8_t(word >> 8); }
constexpr uint8_t cpu_low_byte(uint16_t word) { return uint8_t(word); }

RegisterBlock& cpu();
uint16_t& cpu_flags();

// Handlers are host functions that stand at an address of machine memory; the vector table
// names them by that address.
using InterruptHandler = void (*)();
void cpu_register_handler(Address address, InterruptHandler handler);

Address cpu_read_vector(uint8_t number);
void cpu_write_vector(uint8_t number, Address handler);

// INT n: the handler found in the vector table runs with interrupts off; the interrupt flag
// comes back as it was, carry and zero as the handler left them.
void cpu_software_interrupt(uint8_t number);
// A hardware interrupt: the handler runs with interrupts off and the whole flags word is
// restored afterwards.
void cpu_hardware_interrupt(uint8_t number);
// A far jump to a saved vector from inside a handler: the handler at that address runs as
// the interrupt itself would have run it.
void cpu_jump_to_vector(Address handler);

void cpu_disable_interrupts();
void cpu_enable_interrupts();  // a safe point: pending timer interrupts are delivered
bool cpu_interrupts_enabled();

// Called whenever the program enters the machine: runs what the boot installed (a caught signal
// acted on, the timer interrupts that are due delivered). cpu_reset removes it.
void cpu_safe_point();
using SafePointHook = void (*)();
void cpu_set_safe_point_hook(SafePointHook hook);

void cpu_reset();
