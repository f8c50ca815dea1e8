#pragma once
#include <cstdint>

// Never null: "Out of Memory" ends the program.
void* alloc_or_die(uint16_t size);
