/*
 * Works on the key ring straight in machine memory, so the stored head and tail words are its only
 * state, and anything else that touches them sees the same buffer. Keys go in at the tail and
 * leave at the head, and head equal to tail means empty.
 */
#include "machine/key_buffer.h"

#include "machine/memory.h"

constexpr Address key_buffer_head_address{bios_data_segment, 0x001A};
constexpr Address key_buffer_tail_address{bios_data_segment, 0x001C};
constexpr uint16_t key_buffer_ring_start = 0x001E;
// Sixteen words, from 001Eh up to 003Eh. One stays free so that a full ring is never mistaken for
// an empty one.
constexpr uint16_t key_buffer_ring_end = key_buffer_ring_start + 2 * (key_buffer_keys + 1);

void key_buffer_reset() {
    memory_write_word(key_buffer_head_address, key_buffer_ring_start);
    memory_write_word(key_buffer_tail_address, key_buffer_ring_start);
}

static uint16_t next_ring_offset(uint16_t offset) {
    offset = uint16_t(offset + 2);
    return offset == key_buffer_ring_end ? key_buffer_ring_start : offset;
}

bool key_buffer_push(uint16_t key_code) {
    uint16_t tail = memory_read_word(key_buffer_tail_address);
    uint16_t next = next_ring_offset(tail);
    // The ring is full when the tail would step onto the head, which happens with 15 keys waiting.
    if (next == memory_read_word(key_buffer_head_address)) return false;
    memory_write_word({bios_data_segment, tail}, key_code);
    memory_write_word(key_buffer_tail_address, next);
    return true;
}

int key_buffer_waiting() {
    int head = memory_read_word(key_buffer_head_address);
    int tail = memory_read_word(key_buffer_tail_address);
    // Adding the ring's 32 bytes before the modulo keeps the difference positive once the tail has
    // wrapped. For example, head 003Ch and tail 0022h give (-26 + 32) % 32 / 2 = 3 keys.
    return ((tail - head + (key_buffer_ring_end - key_buffer_ring_start)) %
            (key_buffer_ring_end - key_buffer_ring_start)) / 2;
}

bool key_buffer_empty() {
    return memory_read_word(key_buffer_head_address) == memory_read_word(key_buffer_tail_address);
}

uint16_t key_buffer_peek() { return memory_read_word({bios_data_segment, memory_read_word(key_buffer_head_address)}); }

uint16_t key_buffer_take() {
    uint16_t head = memory_read_word(key_buffer_head_address);
    uint16_t key_code = memory_read_word({bios_data_segment, head});
    memory_write_word(key_buffer_head_address, next_ring_offset(head));
    return key_code;
}

// Walks from head to tail without moving the head, so nothing is taken out of the buffer.
bool key_buffer_holds(uint16_t key_code) {
    for (uint16_t at = memory_read_word(key_buffer_head_address);
         at != memory_read_word(key_buffer_tail_address); at = next_ring_offset(at))
        if (memory_read_word({bios_data_segment, at}) == key_code) return true;
    return false;
}
