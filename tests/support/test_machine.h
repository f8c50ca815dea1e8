#pragma once
#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "tools/fli_writer.h"

// Boots the machine on the simulated clock with the recording front end, and the program's
// globals as at program start.
void boot_test_machine();

// A copy of text in machine memory (the heap), as DOS needs its names.
char* machine_string(const std::string& text);

// A fresh temporary directory for the test, and files in it.
std::string temporary_directory();
std::string write_temporary_file(const std::string& name, const Bytes& bytes);

constexpr int64_t milliseconds(int64_t ms) { return ms * 1'000'000; }
constexpr int64_t seconds(int64_t s) { return s * 1'000'000'000; }
