#pragma once
#include <cstdint>
#include <span>

// IN and OUT. Every access costs the simulated clock one microsecond and is a safe point.
// Ports without a device read FFh and ignore writes.
uint8_t ports_in(uint16_t port);
void ports_out(uint16_t port, uint8_t value);

using PortReader = uint8_t (*)();
using PortWriter = void (*)(uint8_t value);

// A device's handlers for one port; either may be null.
struct PortDevice {
    uint16_t port;
    PortReader read;
    PortWriter write;
};

// Boot: the table of the machine's devices by port, kept for as long as the machine runs.
void ports_connect(std::span<const PortDevice> devices);
