#pragma once
#include "machine/clock.h"
#include "machine/front_end.h"

struct MachineConfig {
    ClockKind clock;
    const FrontEnd* front_end;
    // SIGINT, SIGTERM and SIGHUP end the program as Ctrl+Break does (the real program only).
    bool catch_signals = false;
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

// Ctrl+Break: the window closed (host_signal 0) or a signal caught. The display is set back to
// text mode and the timer to the BIOS's, standard output written out; then the program ends with
// status 0, or the process by that same signal (the exit hook sees 128 + its number).
[[noreturn]] void machine_break(int host_signal);
// At a safe point: a caught signal is acted on.
void machine_break_if_signalled();
