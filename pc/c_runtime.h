#pragma once
#include <cstdint>

// The C runtime's heap and exit, on DOS services as on a PC.

// size bytes from DOS (interrupt 21h function 48h), paragraph-aligned; null when DOS has no
// block that large.
void* runtime_allocate(uint16_t size);
// Ends the program with the status (interrupt 21h function 4Ch, its low 8 bits); standard output
// is written out first.
[[noreturn]] void runtime_exit(int status);
