/*
 * Holds the machine's whole memory as one static byte array, which memory_reset clears. Words and
 * dwords are read and written little-endian at segment:offset addresses that address_linear turns
 * linear.
 */
#include "machine/memory.h"

#include <cstring>

static uint8_t memory[memory_size];

void memory_reset() { std::memset(memory, 0, sizeof memory); }

uint8_t* memory_base() { return memory; }

uint8_t* memory_at(Address address) { return memory + address_linear(address); }

bool memory_holds(const void* pointer) {
    auto p = static_cast<const uint8_t*>(pointer);
    return p >= memory && p < memory + memory_size;
}

uint16_t memory_read_word(Address address) {
    const uint8_t* p = memory_at(address);
    return uint16_t(p[0] | p[1] << 8);
}

void memory_write_word(Address address, uint16_t value) {
    uint8_t* p = memory_at(address);
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

uint32_t memory_read_dword(Address address) {
    // The high word's offset wraps within the segment, so a dword at offset FFFEh takes its high
    // word from offset 0000h of that segment.
    return memory_read_word(address) |
           uint32_t(memory_read_word({address.segment, uint16_t(address.offset + 2)})) << 16;
}

void memory_write_dword(Address address, uint32_t value) {
    memory_write_word(address, uint16_t(value));
    memory_write_word({address.segment, uint16_t(address.offset + 2)}, uint16_t(value >> 16));
}
