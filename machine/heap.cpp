/*
 * Hands out conventional memory by moving a next segment up toward a limit segment, and never
 * frees any. heap_allocate rounds bytes up to 16-byte paragraphs, so 17 bytes take 2.
 */
#include "machine/heap.h"

#include "machine/memory.h"

struct Heap {
    uint16_t next_segment = heap_start_segment;
    uint16_t limit_segment = conventional_memory_end_segment;
};

static Heap heap;

void heap_reset() { heap = Heap{}; }

uint16_t heap_allocate_paragraphs(uint16_t paragraphs) {
    if (paragraphs == 0) paragraphs = 1;
    // The sum is taken in 32 bits so that a large request cannot wrap past the limit.
    if (uint32_t(heap.next_segment) + paragraphs > heap.limit_segment) return 0;
    uint16_t segment = heap.next_segment;
    heap.next_segment = uint16_t(heap.next_segment + paragraphs);
    return segment;
}

uint16_t heap_paragraphs_free() {
    // A limit that tests lowered below the next segment gives 0 rather than a wrapped count.
    return heap.limit_segment > heap.next_segment ? uint16_t(heap.limit_segment - heap.next_segment) : 0;
}

void* heap_allocate(uint16_t size) {
    uint16_t segment = heap_allocate_paragraphs(uint16_t((uint32_t(size) + 15) / 16));
    return segment ? memory_at({segment, 0}) : nullptr;
}

void heap_set_limit(uint16_t end_segment) { heap.limit_segment = end_segment; }
