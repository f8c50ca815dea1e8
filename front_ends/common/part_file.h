#pragma once
#include <cstdint>
#include <string>
#include <vector>

// OUT is written under a name of its own in OUT's folder, OUT.part-XXXXXX, and renamed to OUT
// when whole, so that nothing half-written is ever found under OUT's name. The part file gets the
// permissions any new file gets; it is removed on failure, and when HUP, INT or TERM ends the
// process. One part file a process. A reason given back is the system's, or "the name is too
// long".

// At start, before the part file is made: HUP, INT and TERM remove it, then end the process by
// that same signal. A signal ignored when the process started (nohup, a shell's background job)
// stays ignored.
void part_file_remove_on_signals();
// Makes the part file beside output, empty.
bool part_file_make(const std::string& output, std::string& problem);
// Its name, for a writer that opens it itself; empty when there is none.
const char* part_file_path();
// The part file's whole content.
bool part_file_write(const std::vector<uint8_t>& bytes, std::string& problem);
// The part file renamed to the output it was made for.
bool part_file_rename(std::string& problem);
void part_file_remove();
