#include "machine/memory.h"

#include <cstring>

static uint8_t memory[memory_size];
struct Heap {
    uint16_t next_segment = heap_start_segment;
    uint16_t limit_segment = conventional_memory_end_segment;
};

static Heap heap;

void memory_reset() {
    std::memset(memory, 0, sizeof memory);
    heap = Heap{};
}

uint8_t* memory_base() { return memory; }

uint8_t* host_pointer(Address address) { return memory + linear_address(address); }

bool is_machine_pointer(const void* pointer) {
    auto p = static_cast<const uint8_t*>(pointer);
    return p >= memory && p < memory + memory_size;
}

uint16_t read_word(Address address) {
    const uint8_t* p = host_pointer(address);
    return uint16_t(p[0] | p[1] << 8);
}

void write_word(Address address, uint16_t value) {
    uint8_t* p = host_pointer(address);
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

uint32_t read_dword(Address address) {
    return read_word(address) | uint32_t(read_word({address.segment, uint16_t(address.offset + 2)})) << 16;
}

void write_dword(Address address, uint32_t value) {
    write_word(address, uint16_t(value));
    write_word({address.segment, uint16_t(address.offset + 2)}, uint16_t(value >> 16));
}

uint16_t heap_allocate_paragraphs(uint16_t paragraphs) {
    if (paragraphs == 0) paragraphs = 1;
    if (uint32_t(heap.next_segment) + paragraphs > heap.limit_segment) return 0;
    uint16_t segment = heap.next_segment;
    heap.next_segment = uint16_t(heap.next_segment + paragraphs);
    return segment;
}

uint16_t heap_paragraphs_free() {
    return heap.limit_segment > heap.next_segment ? uint16_t(heap.limit_segment - heap.next_segment) : 0;
}

void* heap_allocate(uint16_t size) {
    uint16_t segment = heap_allocate_paragraphs(uint16_t((uint32_t(size) + 15) / 16));
    return segment ? host_pointer({segment, 0}) : nullptr;
}

void heap_set_limit(uint16_t end_segment) { heap.limit_segment = end_segment; }
