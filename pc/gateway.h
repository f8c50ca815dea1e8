#pragma once
#include <cstdint>

#include "machine/cpu.h"

constexpr void set_high_byte(uint16_t& word, uint8_t value) { word = uint16_t((word & 0x00FF) | value << 8); }
constexpr void set_low_byte(uint16_t& word, uint8_t value) { word = uint16_t((word & 0xFF00) | value); }

// Raises interrupt number (its low byte) with the registers of in; the registers it leaves go
// to out, which may be in. Returns the flags word the interrupt left.
uint16_t call_interrupt(uint16_t number, const RegisterBlock* in, RegisterBlock* out);
