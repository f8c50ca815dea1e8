/*
 * Models the processor as a register block, a flags word and a map from linear addresses to host
 * handler functions. An interrupt reads the segment:offset pair from the vector table at
 * 0000:number×4 and calls whatever handler is registered at that linear address; an address with
 * none does nothing. Software interrupts keep the handler's flags except the interrupt flag, while
 * hardware interrupts put registers and flags back whole.
 */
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

void cpu_register_handler(Address address, InterruptHandler handler) {
    processor.handlers[address_linear(address)] = handler;
}

Address cpu_read_vector(uint8_t number) {
    // For vector 21h the entry is at 0000:0084: the offset word there, the segment word at
    // 0000:0086.
    Address entry{0, uint16_t(number * 4)};
    return {memory_read_word({0, uint16_t(entry.offset + 2)}), memory_read_word(entry)};
}

void cpu_write_vector(uint8_t number, Address handler) {
    memory_write_word({0, uint16_t(number * 4)}, handler.offset);
    memory_write_word({0, uint16_t(number * 4 + 2)}, handler.segment);
}

// An address without a handler holds an IRET.
void cpu_jump_to_vector(Address handler) {
    auto found = processor.handlers.find(address_linear(handler));
    if (found != processor.handlers.end()) found->second();
}

void cpu_software_interrupt(uint8_t number) {
    // The safe point runs before the handler, so due timer interrupts and a caught signal are
    // dealt with before the call proceeds.
    cpu_safe_point();
    uint16_t saved_flags = processor.flags;
    processor.flags &= uint16_t(~interrupt_flag);
    cpu_jump_to_vector(cpu_read_vector(number));
    // Every flag the handler set survives except IF, which returns to its value from before the
    // call.
    processor.flags = uint16_t((processor.flags & ~interrupt_flag) | (saved_flags & interrupt_flag));
}

void cpu_hardware_interrupt(uint8_t number) {
    RegisterBlock saved_registers = processor.registers;
    uint16_t saved_flags = processor.flags;
    processor.flags &= uint16_t(~interrupt_flag);
    cpu_jump_to_vector(cpu_read_vector(number));
    processor.registers = saved_registers;
    processor.flags = saved_flags;
}

void cpu_disable_interrupts() { processor.flags &= uint16_t(~interrupt_flag); }

void cpu_enable_interrupts() {
    processor.flags |= interrupt_flag;
    cpu_safe_point();
}

bool cpu_interrupts_enabled() { return processor.flags & interrupt_flag; }

void cpu_set_safe_point_hook(SafePointHook hook) { processor.safe_point_hook = hook; }

void cpu_safe_point() {
    if (processor.safe_point_hook) processor.safe_point_hook();
}
