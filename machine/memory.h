#pragma once
#include <cstdint>

#include "machine/address.h"

// 1 MiB plus 64 KiB, so that FFFF:FFFF and a whole segment above any address stay inside.
constexpr uint32_t memory_size = 0x110000;

constexpr uint16_t bios_data_segment = 0x0040;
constexpr uint16_t program_code_segment = 0x0800;  // where the program's own handlers live
constexpr uint16_t conventional_memory_end_segment = 0xA000;
constexpr uint16_t video_segment = 0xA000;
constexpr uint16_t bios_code_segment = 0xF000;

// Called by boot: every byte zero.
void memory_reset();

uint8_t* memory_base();
uint8_t* memory_at(Address address);
bool memory_holds(const void* pointer);

uint16_t memory_read_word(Address address);
void memory_write_word(Address address, uint16_t value);
uint32_t memory_read_dword(Address address);
void memory_write_dword(Address address, uint32_t value);
