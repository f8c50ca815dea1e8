#pragma once
#include <cstdint>

#include "machine/address.h"

// Far pointers, as the C runtime's MK_FP, FP_SEG and FP_OFF give them: the program's own pointers
// are pointers into the machine's memory.

// The byte at a far address.
uint8_t* far_pointer(Address address);
// The far address in normal form (offset 0 to 15) of a pointer into the machine's memory.
Address far_address(const void* pointer);

// The same byte with an offset of 0 to 15, which can then be advanced by up to 65,520 bytes
// without wrapping. 16-bit segment arithmetic.
constexpr Address normalize_pointer(Address address) {
    return {uint16_t(address.segment + (address.offset >> 4)), uint16_t(address.offset & 0x0F)};
}

// Rounds the offset up to even first. An offset of FFFFh rounds up into the next segment: the
// byte above, not 65,535 below.
constexpr Address normalize_pointer_even(Address address) {
    uint32_t linear = address_linear(address) + (address.offset & 1);
    return {uint16_t(linear >> 4), uint16_t(linear & 0x0F)};
}

constexpr uint16_t low_word(uint32_t value) { return uint16_t(value); }
constexpr uint16_t high_word(uint32_t value) { return uint16_t(value >> 16); }
constexpr uint16_t low_word(Address address) { return address.offset; }
constexpr uint16_t high_word(Address address) { return address.segment; }
constexpr uint32_t join_words(uint16_t low, uint16_t high) { return uint32_t(high) << 16 | low; }
