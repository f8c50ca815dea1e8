#include "machine/keyboard.h"

#include "machine/memory.h"

constexpr Address keyboard_head_address{bios_data_segment, 0x001A};
constexpr Address keyboard_tail_address{bios_data_segment, 0x001C};
constexpr uint16_t keyboard_ring_start = 0x001E;
constexpr uint16_t keyboard_ring_end = keyboard_ring_start + 2 * (keyboard_buffer_keys + 1);

void keyboard_reset() {
    memory_write_word(keyboard_head_address, keyboard_ring_start);
    memory_write_word(keyboard_tail_address, keyboard_ring_start);
}

static uint16_t next_ring_offset(uint16_t offset) {
    offset = uint16_t(offset + 2);
    return offset == keyboard_ring_end ? keyboard_ring_start : offset;
}

bool keyboard_push(uint16_t key_code) {
    uint16_t tail = memory_read_word(keyboard_tail_address);
    uint16_t next = next_ring_offset(tail);
    if (next == memory_read_word(keyboard_head_address)) return false;
    memory_write_word({bios_data_segment, tail}, key_code);
    memory_write_word(keyboard_tail_address, next);
    return true;
}

int keyboard_waiting() {
    int head = memory_read_word(keyboard_head_address);
    int tail = memory_read_word(keyboard_tail_address);
    return ((tail - head + (keyboard_ring_end - keyboard_ring_start)) %
            (keyboard_ring_end - keyboard_ring_start)) / 2;
}

bool keyboard_empty() {
    return memory_read_word(keyboard_head_address) == memory_read_word(keyboard_tail_address);
}

uint16_t keyboard_peek() { return memory_read_word({bios_data_segment, memory_read_word(keyboard_head_address)}); }

uint16_t keyboard_take() {
    uint16_t head = memory_read_word(keyboard_head_address);
    uint16_t key_code = memory_read_word({bios_data_segment, head});
    memory_write_word(keyboard_head_address, next_ring_offset(head));
    return key_code;
}

bool keyboard_holds(uint16_t key_code) {
    for (uint16_t at = memory_read_word(keyboard_head_address);
         at != memory_read_word(keyboard_tail_address); at = next_ring_offset(at))
        if (memory_read_word({bios_data_segment, at}) == key_code) return true;
    return false;
}
