#pragma once
#include <cstdint>

// DOS as tests steer and watch it: calls counted, a chosen call failed, reads slowed down.
// For tests, fuzzers and benchmarks only; test_boot_machine puts it in place at every boot.

// Every count and control as new, and DOS watched.
void dos_controls_install();
// The next call of this function fails with carry and the error, without touching any file;
// skip_calls earlier calls of the function go through first.
void dos_controls_fail_call(uint8_t function, int skip_calls, uint16_t error);
// The next count reads (3Fh) take this long each on the clock: a slow disk.
void dos_controls_slow_down_reads(int64_t ns, int count);
// Calls of each function (AH) since boot.
uint64_t dos_controls_call_count(uint8_t function);
