/*
 * Heap blocks and program exit through DOS interrupt 21h, called via the register gateway.
 */
#include "pc/c_runtime.h"

#include <cstdlib>

#include "pc/far_pointer.h"
#include "pc/gateway.h"

constexpr uint16_t dos_interrupt = 0x21;
constexpr uint8_t dos_allocate = 0x48;
constexpr uint8_t dos_terminate = 0x4C;
constexpr uint32_t paragraph_bytes = 16;

void* runtime_allocate(uint16_t size) {
    RegisterBlock registers{};
    set_high_byte(registers.ax, dos_allocate);
    // Rounded up to whole paragraphs: 100 bytes ask for 7, and 0 bytes are raised to 1 below.
    registers.bx = uint16_t((size + paragraph_bytes - 1) / paragraph_bytes);
    if (registers.bx == 0) registers.bx = 1;
    // DOS sets carry on failure; on success AX holds the block's segment, addressed from offset 0.
    if (call_interrupt(dos_interrupt, &registers, &registers) & carry_flag) return nullptr;
    return far_pointer({registers.ax, 0});
}

void runtime_exit(int status) {
    RegisterBlock registers{};
    set_high_byte(registers.ax, dos_terminate);
    set_low_byte(registers.ax, uint8_t(status));
    call_interrupt(dos_interrupt, &registers, &registers);
    std::abort();  // function 4Ch does not come back
}
