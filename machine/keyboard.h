#pragma once
#include <cstdint>
#include <span>
#include <vector>

// The keyboard and its controller, as the BIOS meets them. A front end sends what a PC keyboard
// sends for a key going down or up: its set-1 make code, or its break code (the make code with
// bit 7 set), each after E0h for the extended keys of the 101-key keyboard. The codes wait in the
// keyboard's own buffer; each in turn raises IRQ1 and is read by the handler from port 60h.
//   port 60h   read: the code that raised the interrupt
//   IRQ1       vector 09h, once for each code, delivered at the machine's safe points with
//              interrupts enabled, after the timer's
constexpr uint16_t keyboard_data_port = 0x60;
constexpr uint8_t keyboard_vector = 0x09;
constexpr uint8_t keyboard_extended_prefix = 0xE0;
constexpr uint8_t keyboard_break_bit = 0x80;
constexpr int keyboard_buffer_codes = 16;

// A key's codes going down or up, added to codes: E0h first for an extended key; the break code
// is the make code with bit 7 set.
void keyboard_append_codes(std::vector<uint8_t>& codes, uint8_t make_code, bool extended, bool down);

// Boot: nothing waiting.
void keyboard_reset();
// The codes of one key going down or up, all of them or, when the keyboard's buffer has no room
// for them all, none: false then.
bool keyboard_send(std::span<const uint8_t> codes);
int keyboard_codes_waiting();

uint8_t keyboard_data_read_60();
// Each code waiting, one handler call through vector 09h each.
void keyboard_deliver_due_interrupts();
