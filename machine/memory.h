#pragma once
#include <cstdint>

#include "machine/address.h"

// 1 MiB plus 64 KiB, so that FFFF:FFFF and a whole segment above any address stay inside.
constexpr uint32_t memory_size = 0x110000;

constexpr uint16_t bios_data_segment = 0x0040;
constexpr uint16_t program_code_segment = 0x0800;  // where the program's own handlers live
constexpr uint16_t heap_start_segment = 0x1000;
constexpr uint16_t conventional_memory_end_segment = 0xA000;
constexpr uint16_t video_segment = 0xA000;
constexpr uint16_t bios_code_segment = 0xF000;

// Called by boot: every byte zero, heap empty, heap limit at the end of conventional memory.
void memory_reset();

uint8_t* memory_base();
uint8_t* host_pointer(Address address);
bool is_machine_pointer(const void* pointer);

uint16_t read_word(Address address);
void write_word(Address address, uint16_t value);
uint32_t read_dword(Address address);
void write_dword(Address address, uint32_t value);

// The conventional-memory heap that DOS hands out: paragraph-aligned blocks, never given back.
// The segment of a block of paragraphs (0 asks for 1), or 0 when it does not fit below the limit.
uint16_t heap_allocate_paragraphs(uint16_t paragraphs);
// Paragraphs still free below the limit: the largest block there is.
uint16_t heap_paragraphs_free();
// size bytes as a pointer, null when they do not fit: for tests, which put their own data in
// machine memory.
void* heap_allocate(uint16_t size);
// Tests lower the limit (a segment) to run the heap out.
void heap_set_limit(uint16_t end_segment);
