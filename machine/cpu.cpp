#include "machine/cpu.h"

#include <map>

#include "machine/memory.h"

struct Cpu {
    RegisterBlock registers = {};
    uint16_t flags = interrupt_flag;
    std::map<uint32_t, InterruptHandler> handlers;  // by linear address
    SafePointHook safe_point_hook = nullptr;
};

static Cpu processor;

RegisterBlock& cpu() { return processor.registers; }
uint16_t& cpu_flags() { return processor.flags; }

void cpu_reset() { processor = Cpu{}; }

void register_handler(Address address, InterruptHandler handler) {
    processor.handlers[linear_address(address)] = handler;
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
    auto found = processor.handlers.find(linear_address(handler));
    if (found != processor.handlers.end()) found->second();
}

void software_interrupt(uint8_t number) {
    safe_point();
    uint16_t saved_flags = processor.flags;
    processor.flags &= uint16_t(~interrupt_flag);
    jump_to_vector(read_vector(number));
    processor.flags = uint16_t((processor.flags & ~interrupt_flag) | (saved_flags & interrupt_flag));
}

void hardware_interrupt(uint8_t number) {
    RegisterBlock saved_registers = processor.registers;
    uint16_t saved_flags = processor.flags;
    processor.flags &= uint16_t(~interrupt_flag);
    jump_to_vector(read_vector(number));
    processor.registers = saved_registers;
    processor.flags = saved_flags;
}

void disable_interrupts() { processor.flags &= uint16_t(~interrupt_flag); }

void enable_interrupts() {
    processor.flags |= interrupt_flag;
    safe_point();
}

bool interrupts_enabled() { return processor.flags & interrupt_flag; }

void cpu_set_safe_point_hook(SafePointHook hook) { processor.safe_point_hook = hook; }

void safe_point() {
    if (processor.safe_point_hook) processor.safe_point_hook();
}
