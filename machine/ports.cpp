#include "machine/ports.h"

#include "machine/clock.h"
#include "machine/cpu.h"
#include "machine/pit.h"
#include "machine/vga.h"

struct PortDevice {
    uint16_t port;
    PortReader read;
    PortWriter write;
};

// The one table of the machine's ports.
static constexpr PortDevice port_devices[] = {
    {pic_command_port, nullptr, pic_command_write_20},
    {pit_channel0_port, nullptr, pit_channel0_write_40},
    {dac_write_index_port, nullptr, dac_write_index_write_3c8},
    {dac_data_port, nullptr, dac_data_write_3c9},
    {input_status_port, status_read_3da, nullptr},
};

static const PortDevice* find_device(uint16_t port) {
    for (const PortDevice& device : port_devices)
        if (device.port == port) return &device;
    return nullptr;
}

uint8_t port_in(uint16_t port) {
    safe_point();
    const PortDevice* device = find_device(port);
    uint8_t value = device && device->read ? device->read() : 0xFF;
    clock_charge_port_access();
    return value;
}

void port_out(uint16_t port, uint8_t value) {
    safe_point();
    const PortDevice* device = find_device(port);
    if (device && device->write) device->write(value);
    clock_charge_port_access();
}
