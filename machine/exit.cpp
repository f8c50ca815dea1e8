/*
 * Keeps up to eight undo functions and ends the program in one of two ways. exit_program flushes
 * standard output, lets a hook take over, then exits with the status's low 8 bits. exit_break
 * first runs every undo in the order registered, then ends with status 0 or by the caught host
 * signal.
 */
#include "machine/exit.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "machine/host_signals.h"

constexpr int most_undos = 8;

struct Exit {
    ExitUndo undos[most_undos] = {};
    int undo_count = 0;
};

static Exit ending;
static ExitHook exit_hook = nullptr;

void exit_reset() { ending = Exit{}; }

void exit_undo_on_break(ExitUndo undo) {
    assert(ending.undo_count < most_undos);
    ending.undos[ending.undo_count++] = undo;
}

void exit_set_hook(ExitHook hook) { exit_hook = hook; }

void exit_program(int status) {
    std::fflush(stdout);
    if (exit_hook) exit_hook(status);
    std::exit(status & 0xFF);
}

void exit_break(int host_signal) {
    for (int i = 0; i < ending.undo_count; ++i) ending.undos[i]();
    if (host_signal == 0) exit_program(0);
    std::fflush(stdout);
    // The hook sees 128 plus the signal number, the status a shell reports for a process a signal
    // ended.
    if (exit_hook) exit_hook(128 + host_signal);
    host_signals_end_by(host_signal);
}

void exit_break_if_signalled() {
    if (host_signals_pending()) exit_break(host_signals_take());
}
