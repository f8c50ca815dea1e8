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

// A test animation: frame i (from 0) shows a bar at column 10 * i and its own palette entry 1;
// the pictures differ, so every record read changes what is shown.
std::vector<WriterFrame> numbered_frames(int count);
// Which of the frames a presented picture is; -1 for none.
int frame_index_of(const std::vector<uint8_t>& pixels, const std::vector<WriterFrame>& frames);

// In a death test's child: standard output goes to standard error, where the test reads it, and
// text written while the display is still in graphics mode or the timer still fast is marked
// "<graphics>", so that a message printed before the screen was restored fails the test.
void watch_output_in_child();
