#include "machine/machine.h"

#include <cstdio>
#include <cstdlib>

#include "machine/bios.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/memory.h"
#include "machine/pit.h"
#include "machine/vga.h"

static ExitHook exit_hook = nullptr;

void machine_boot(const MachineConfig& config) {
    memory_reset();
    cpu_reset();
    clock_reset(config.clock);
    pit_reset();
    vga_reset(config.front_end);
    bios_install();
    dos_install();
}

void machine_set_exit_hook(ExitHook hook) { exit_hook = hook; }

void machine_exit(int status) {
    std::fflush(stdout);
    if (exit_hook) exit_hook(status);
    std::exit(status & 0xFF);
}
