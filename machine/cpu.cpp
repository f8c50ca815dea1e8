#include "machine/cpu.h"

#include <map>

#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/pit.h"

static CpuRegisters registers;
static std::map<uint32_t, InterruptHandler> handlers;  // by linear address

CpuRegisters& cpu() { return registers; }

void cpu_reset() {
    registers = {};
    registers.flags = interrupt_flag;
    handlers.clear();
}

void register_handler(Address address, InterruptHandler handler) {
    handlers[linear_address(address)] = handler;
}

Address read_vector(uint8_t number) {
    Address entry{0, uint16_t(number * 4)};
    return {read_word({0, uint16_t(entry.offset + 2)}), read_word(entry)};
}

void write_vector(uint8_t number, Address handler) {
    write_word({0, uint16_t(number * 4)}, handler.offset);
    write_word({0, uint16_t(number * 4 + 2)}, handler.segment);
}

// An address without a handler holds an IRET.
void jump_to_vector(Address handler) {
    auto found = handlers.find(linear_address(handler));
    if (found != handlers.end()) found->second();
}

void software_interrupt(uint8_t number) {
    safe_point();
    uint16_t saved_flags = registers.flags;
    registers.flags &= uint16_t(~interrupt_flag);
    jump_to_vector(read_vector(number));
    registers.flags = uint16_t((registers.flags & ~interrupt_flag) | (saved_flags & interrupt_flag));
}

void hardware_interrupt(uint8_t number) {
    CpuRegisters saved = registers;
    registers.flags &= uint16_t(~interrupt_flag);
    jump_to_vector(read_vector(number));
    registers = saved;
}

void disable_interrupts() { registers.flags &= uint16_t(~interrupt_flag); }

void enable_interrupts() {
    registers.flags |= interrupt_flag;
    safe_point();
}

bool interrupts_enabled() { return registers.flags & interrupt_flag; }

void safe_point() {
    machine_break_if_signalled();
    if (interrupts_enabled()) pit_deliver_due_interrupts();
}
