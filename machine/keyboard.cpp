#include "machine/keyboard.h"

#include "machine/cpu.h"

struct Keyboard {
    uint8_t waiting[keyboard_buffer_codes] = {};  // a ring, oldest at first
    int first = 0;
    int count = 0;
    uint8_t data = 0;  // what port 60h reads: the code of the latest interrupt
    bool delivering = false;
};

static Keyboard keyboard;

void keyboard_append_codes(std::vector<uint8_t>& codes, uint8_t make_code, bool extended, bool down) {
    if (extended) codes.push_back(keyboard_extended_prefix);
    codes.push_back(down ? make_code : uint8_t(make_code | keyboard_break_bit));
}

void keyboard_reset() { keyboard = Keyboard{}; }

bool keyboard_send(std::span<const uint8_t> codes) {
    if (keyboard.count + int(codes.size()) > keyboard_buffer_codes) return false;
    for (uint8_t code : codes) keyboard.waiting[(keyboard.first + keyboard.count++) % keyboard_buffer_codes] = code;
    return true;
}

int keyboard_codes_waiting() { return keyboard.count; }

uint8_t keyboard_data_read_60() { return keyboard.data; }

// The handler runs with interrupts off, so deliveries never nest; a handler that enables them
// finds this one under way.
void keyboard_deliver_due_interrupts() {
    if (keyboard.delivering) return;
    keyboard.delivering = true;
    while (keyboard.count > 0) {
        keyboard.data = keyboard.waiting[keyboard.first];
        keyboard.first = (keyboard.first + 1) % keyboard_buffer_codes;
        --keyboard.count;
        cpu_hardware_interrupt(keyboard_vector);
    }
    keyboard.delivering = false;
}
