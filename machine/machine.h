#pragma once
#include "machine/clock.h"
#include "machine/front_end.h"

struct MachineConfig {
    ClockKind clock;
    const FrontEnd* front_end;
};

// Boots the one machine of the process: memory cleared, BIOS and DOS in place, the timer at
// the BIOS rate, the display in text mode. Tests boot it again between tests.
void machine_boot(const MachineConfig& config);

// Ends the program with the status (its low 8 bits, as DOS keeps them), standard output
// written out first. Fuzzers and tests may set a hook that takes over instead; it must not
// return.
[[noreturn]] void machine_exit(int status);
using ExitHook = void (*)(int status);
void machine_set_exit_hook(ExitHook hook);
