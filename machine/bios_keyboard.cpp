#include "machine/bios_keyboard.h"

#include "machine/bios_keys.h"
#include "machine/clock.h"
#include "machine/cpu.h"
#include "machine/key_buffer.h"
#include "machine/keyboard.h"
#include "machine/memory.h"
#include "machine/pic.h"
#include "machine/ports.h"
#include "machine/vga.h"

constexpr Address keyboard_interrupt_address{bios_code_segment, 0xE987};
constexpr Address keyboard_services_address{bios_code_segment, 0xE82E};
constexpr uint8_t keyboard_services_vector = 0x16;

// Keys held, at 0040:0018 (the locks' bits are their flags' bits), and at 0040:0096.
constexpr uint8_t left_ctrl_held = 0x01;
constexpr uint8_t left_alt_held = 0x02;
constexpr uint8_t last_code_extended = 0x02;
constexpr uint8_t right_ctrl_held = 0x04;
constexpr uint8_t right_alt_held = 0x08;
constexpr uint8_t keyboard_of_101_keys = 0x10;

// Insert's key code; its make code, alone or after E0h.
constexpr uint16_t insert_key_code = 0x5200;
constexpr uint8_t insert_make_code = 0x52;

static BiosKeyWatcher read_watcher = nullptr;

static uint8_t& shift_flags() { return *memory_at(bios_keys_shift_flags_address); }
static uint8_t& held_flags() { return *memory_at(bios_keys_held_flags_address); }
static uint8_t& alt_digits() { return *memory_at(bios_keys_alt_digits_address); }
static uint8_t& extended_flags() { return *memory_at(bios_keys_extended_flags_address); }

uint8_t bios_keyboard_shift_flags() { return shift_flags(); }

static void set_bits(uint8_t& flags, uint8_t bits, bool on) { flags = uint8_t(on ? flags | bits : flags & ~bits); }

// The character composed so far, given when Alt goes up; 0 gives nothing.
static void give_composed_character() {
    uint8_t character = alt_digits();
    alt_digits() = 0;
    if (character != 0) key_buffer_push(character);
}

// Ctrl and Alt count as held while the left or the right one is. Alt going down starts a
// character to compose, and going up gives it.
static void track_ctrl_or_alt(bool alt, bool right, bool down) {
    uint8_t& side_flags = right ? extended_flags() : held_flags();
    uint8_t left_bit = alt ? left_alt_held : left_ctrl_held, right_bit = alt ? right_alt_held : right_ctrl_held;
    set_bits(side_flags, right ? right_bit : left_bit, down);
    uint8_t shift_bit = alt ? bios_keys_alt : bios_keys_ctrl;
    bool was_held = shift_flags() & shift_bit;
    bool held = (held_flags() & left_bit) || (extended_flags() & right_bit);
    set_bits(shift_flags(), shift_bit, held);
    if (alt && held && !was_held) alt_digits() = 0;
    if (alt && was_held && !held) give_composed_character();
}

// A lock changes once a press: a held key's repeats change it no more.
static void track_lock(uint8_t lock_bit, bool down) {
    if (down && !(held_flags() & lock_bit)) shift_flags() ^= lock_bit;
    set_bits(held_flags(), lock_bit, down);
}

// True for the codes of the shift and lock keys, whose state they change. After E0h, Ctrl and
// Alt are the right ones; the other shift codes there are the 101-key keyboard's own, sent around
// its extended keys, and change nothing.
static bool track_shift_or_lock(uint8_t make_code, bool extended, bool down) {
    switch (make_code) {
        case bios_keys_ctrl_code: track_ctrl_or_alt(false, extended, down); return true;
        case bios_keys_alt_code: track_ctrl_or_alt(true, extended, down); return true;
        case bios_keys_left_shift_code:
        case bios_keys_right_shift_code:
        case bios_keys_caps_lock_code:
        case bios_keys_num_lock_code:
        case bios_keys_scroll_lock_code: break;
        default: return false;
    }
    if (extended) return true;
    switch (make_code) {
        case bios_keys_left_shift_code: set_bits(shift_flags(), bios_keys_left_shift, down); break;
        case bios_keys_right_shift_code: set_bits(shift_flags(), bios_keys_right_shift, down); break;
        case bios_keys_caps_lock_code: track_lock(bios_keys_caps_lock, down); break;
        case bios_keys_num_lock_code: track_lock(bios_keys_num_lock, down); break;
        default: track_lock(bios_keys_scroll_lock, down); break;
    }
    return true;
}

// With Alt held, a keypad digit adds to the character being composed, and any other key ends it.
// Insert turns the insert state round once a press, as it gives its code.
static void key_down(uint8_t make_code, bool extended) {
    int digit = bios_keys_keypad_digit(make_code, extended);
    if (shift_flags() & bios_keys_alt) {
        if (digit >= 0) {
            alt_digits() = uint8_t(alt_digits() * 10 + digit);
            return;
        }
        alt_digits() = 0;
    }
    uint16_t key_code = bios_keys_code(make_code, extended, shift_flags());
    if (key_code == insert_key_code) track_lock(bios_keys_insert, true);
    if (key_code != 0) key_buffer_push(key_code);  // a full buffer loses the key
}

static void take_code(uint8_t code, bool extended) {
    bool down = !(code & keyboard_break_bit);
    auto make_code = uint8_t(code & ~keyboard_break_bit);
    if (track_shift_or_lock(make_code, extended, down)) return;
    if (make_code == insert_make_code && !down) set_bits(held_flags(), bios_keys_insert, false);
    if (down) key_down(make_code, extended);
}

// IRQ1: one code from port 60h. E0h marks the next code as an extended key's.
static void bios_keyboard_interrupt() {
    uint8_t code = ports_in(keyboard_data_port);
    bool extended = extended_flags() & last_code_extended;
    set_bits(extended_flags(), last_code_extended, code == keyboard_extended_prefix);
    if (code != keyboard_extended_prefix) take_code(code, extended);
    ports_out(pic_command_port, pic_end_of_interrupt);
}

// Function 00h waits, a display refresh at a time, for a key.
static void read_key() {
    while (key_buffer_empty()) {
        vga_refresh();
        cpu_safe_point();
        if (!key_buffer_empty()) break;
        clock_sleep_until(vga_retrace_start_time(vga_retrace_index_at(clock_now()) + 1) + retrace_pulse_ns);
    }
    cpu().ax = key_buffer_take();
    if (read_watcher) read_watcher(cpu().ax);
}

// Function 01h: the zero flag set when no key waits; else the oldest key, left in the buffer.
static void key_status() {
    vga_refresh();
    cpu_safe_point();
    if (key_buffer_empty()) {
        cpu_flags() |= zero_flag;
        return;
    }
    cpu_flags() &= uint16_t(~zero_flag);
    cpu().ax = key_buffer_peek();
}

// Like the BIOS, the services run with interrupts enabled: the keyboard's codes come in meanwhile.
static void bios_keyboard_services() {
    cpu_enable_interrupts();
    switch (cpu_high_byte(cpu().ax)) {
        case 0x00: read_key(); break;
        case 0x01: key_status(); break;
        default: break;
    }
}

void bios_keyboard_install() {
    key_buffer_reset();
    shift_flags() = held_flags() = alt_digits() = 0;
    extended_flags() = keyboard_of_101_keys;
    read_watcher = nullptr;
    cpu_register_handler(keyboard_interrupt_address, bios_keyboard_interrupt);
    cpu_register_handler(keyboard_services_address, bios_keyboard_services);
    cpu_write_vector(keyboard_vector, keyboard_interrupt_address);
    cpu_write_vector(keyboard_services_vector, keyboard_services_address);
}

void bios_keyboard_watch_reads(BiosKeyWatcher watcher) { read_watcher = watcher; }
