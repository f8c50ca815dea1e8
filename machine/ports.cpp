/*
 * Dispatches IN and OUT through the device table given at boot, charging the clock after each
 * access.
 */
#include "machine/ports.h"

#include "machine/clock.h"
#include "machine/cpu.h"

static std::span<const PortDevice> port_devices;

void ports_connect(std::span<const PortDevice> devices) { port_devices = devices; }

// Linear search; if a port appears twice, the first entry wins.
static const PortDevice* find_device(uint16_t port) {
    for (const PortDevice& device : port_devices)
        if (device.port == port) return &device;
    return nullptr;
}

uint8_t ports_in(uint16_t port) {
    cpu_safe_point();
    const PortDevice* device = find_device(port);
    // A device with only a writer reads like an empty port.
    uint8_t value = device && device->read ? device->read() : 0xFF;
    clock_charge_port_access();
    return value;
}

void ports_out(uint16_t port, uint8_t value) {
    cpu_safe_point();
    const PortDevice* device = find_device(port);
    if (device && device->write) device->write(value);
    clock_charge_port_access();
}
