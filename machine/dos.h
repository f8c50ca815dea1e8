#pragma once
#include <cstddef>
#include <cstdint>

// DOS error codes returned in AX with carry set.
constexpr uint16_t dos_error_invalid_function = 1;
constexpr uint16_t dos_error_file_not_found = 2;
constexpr uint16_t dos_error_path_not_found = 3;
constexpr uint16_t dos_error_too_many_open_files = 4;
constexpr uint16_t dos_error_access_denied = 5;
constexpr uint16_t dos_error_invalid_handle = 6;

constexpr uint16_t dos_first_file_handle = 5;  // 0 to 4 are the standard devices

// Boot: interrupt 21h in the vector table, every file handle closed.
void dos_install();
// Closes every file the program left open.
void dos_close_all();

// The next call of this function fails with carry and the error, without touching any file;
// skip_calls earlier calls of the function go through first.
void dos_fail_call(uint8_t function, int skip_calls, uint16_t error);
// The next count reads (3Fh) take this long each on the clock: a slow disk.
void dos_slow_down_reads(int64_t ns, int count);
// Calls of each function (AH) since boot.
uint64_t dos_call_count(uint8_t function);
int dos_open_file_count();

// Called after every read (3Fh) that gave bytes: where in the file it began (-1 where the file
// cannot tell) and the bytes it gave. The exporter counts the program's frame records by it.
using DosReadWatcher = void (*)(int64_t position, const uint8_t* bytes, size_t count);
void dos_watch_reads(DosReadWatcher watcher);
