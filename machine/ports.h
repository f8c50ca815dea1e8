#pragma once
#include <cstdint>

// IN and OUT. Every access costs the simulated clock one microsecond and is a safe point.
// Ports without a device read FFh and ignore writes.
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

using PortReader = uint8_t (*)();
using PortWriter = void (*)(uint8_t value);
