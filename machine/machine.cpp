#include "machine/machine.h"

#include <cstdio>
#include <cstdlib>

#include "machine/bios.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/host_signals.h"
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
    host_signals_catch(config.catch_signals);
}

void machine_set_exit_hook(ExitHook hook) { exit_hook = hook; }

void machine_exit(int status) {
    std::fflush(stdout);
    if (exit_hook) exit_hook(status);
    std::exit(status & 0xFF);
}

void machine_break(int host_signal) {
    vga_set_mode(video_mode_text);
    bios_restore_timer();
    if (host_signal == 0) machine_exit(0);
    std::fflush(stdout);
    if (exit_hook) exit_hook(128 + host_signal);
    host_signal_end_by(host_signal);
}

void machine_break_if_signalled() {
    if (host_signal_pending()) machine_break(host_signal_take());
}
