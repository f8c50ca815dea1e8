#pragma once
#include "machine/machine.h"

// Boots the machine as machine_boot does, for tests, fuzzers and benchmarks: the recording front
// end's state and the DOS controls as new first, and DOS watched.
void test_boot_machine(ClockKind clock, const FrontEnd* front_end);
