#pragma once
#include "machine/clock.h"
#include "machine/front_end.h"

struct MachineConfig {
    ClockKind clock;
    const FrontEnd* front_end;
    // SIGINT, SIGTERM and SIGHUP end the program as Ctrl+Break does (the real program only).
    bool catch_signals = false;
};

// Boots the one machine of the process: memory cleared, the devices on their ports, BIOS and DOS
// in place, the timer at the BIOS rate, the display in text mode, and what an end must put back
// registered with the exit code. Tests boot it again between tests.
void machine_boot(const MachineConfig& config);
