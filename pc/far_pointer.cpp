/*
 * Converts between host pointers into machine memory and real-mode segment:offset addresses.
 */
#include "pc/far_pointer.h"

#include <cassert>

#include "machine/memory.h"

uint8_t* far_pointer(Address address) { return memory_at(address); }

Address far_address(const void* pointer) {
    assert(memory_holds(pointer));
    auto linear = uint32_t(static_cast<const uint8_t*>(pointer) - memory_base());
    assert(linear <= 0xFFFFF);
    // For example, linear 12345h becomes 1234:0005.
    return {uint16_t(linear >> 4), uint16_t(linear & 0x0F)};
}
