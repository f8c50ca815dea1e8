#pragma once

// How the program ends. A leaf of the stand-in: it knows nothing of the devices. What an end
// from outside must put back (the display in text mode, the timer's vector and divisor) is
// registered here by whoever set it up, and undone in the order registered.

using ExitUndo = void (*)();
// Boot: nothing to undo yet. The exit hook stays as it was set.
void exit_reset();
void exit_undo_on_break(ExitUndo undo);

// Ends the program with the status (its low 8 bits, as DOS keeps them), standard output written
// out first. Fuzzers, tests and front ends may set a hook that takes over instead; it must not
// return.
[[noreturn]] void exit_program(int status);
using ExitHook = void (*)(int status);
void exit_set_hook(ExitHook hook);

// Ctrl+Break: the window closed (host_signal 0) or a signal caught. What was registered is
// undone and standard output written out; then the program ends with status 0, or the process by
// that same signal (the exit hook sees 128 + its number).
[[noreturn]] void exit_break(int host_signal);
// A caught signal is acted on: at a safe point, and wherever the machine waits on the host.
void exit_break_if_signalled();
