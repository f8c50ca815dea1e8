#pragma once
#include <cstdint>

// A real-mode address: the byte at segment * 16 + offset. The offset wraps at 65,536
// within its segment.
struct Address {
    uint16_t segment;
    uint16_t offset;
};

constexpr uint32_t address_linear(Address address) {
    return uint32_t(address.segment) * 16 + address.offset;
}

constexpr bool operator==(Address a, Address b) {
    return a.segment == b.segment && a.offset == b.offset;
}
