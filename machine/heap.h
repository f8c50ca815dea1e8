#pragma once
#include <cstdint>

// The conventional-memory heap that DOS hands out: paragraph-aligned blocks from segment 1000h
// up, never given back.
constexpr uint16_t heap_start_segment = 0x1000;

// Called by boot: the heap empty, its limit at the end of conventional memory.
void heap_reset();
// The segment of a block of paragraphs (0 asks for 1), or 0 when it does not fit below the limit.
uint16_t heap_allocate_paragraphs(uint16_t paragraphs);
// Paragraphs still free below the limit: the largest block there is.
uint16_t heap_paragraphs_free();
// size bytes as a pointer, null when they do not fit: for tests, which put their own data in
// machine memory.
void* heap_allocate(uint16_t size);
// Tests lower the limit (a segment) to run the heap out.
void heap_set_limit(uint16_t end_segment);
