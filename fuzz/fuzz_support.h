#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The machine booted afresh for one input, the program's screen open, and the input written to
// a file that DOS can open. A fatal end of the program throws ProgramEnded instead of exiting.
struct ProgramEnded {
    int status;
};

const std::string& fuzz_input_path();
void start_program_with_file(const uint8_t* data, size_t size);
