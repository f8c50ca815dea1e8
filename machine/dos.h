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
constexpr uint16_t dos_error_insufficient_memory = 8;

constexpr uint16_t dos_first_file_handle = 5;  // 0 to 4 are the standard devices

// Boot: interrupt 21h in the vector table, every file handle closed.
void dos_install();
// Closes every file the program left open.
void dos_close_all();

int dos_open_file_count();

// Sees each call's function (AH) before DOS serves it, and answers the call itself when it
// returns true: tests count, fail and slow down calls here, and the thumbnailer ends the program
// here at the frame it takes. Boot removes it.
using DosCallWatcher = bool (*)(uint8_t function);
void dos_watch_calls(DosCallWatcher watcher);

// Called after every read (3Fh) that gave bytes: where in the file it began (-1 where the file
// cannot tell) and the bytes it gave. The exporter counts the program's frame records by it.
using DosReadWatcher = void (*)(int64_t position, const uint8_t* bytes, size_t count);
void dos_watch_reads(DosReadWatcher watcher);
