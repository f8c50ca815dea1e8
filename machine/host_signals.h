#pragma once

// SIGINT, SIGTERM and SIGHUP as the PC's Ctrl+Break: the handler only notes the signal, and the
// machine ends the program at its next safe point (exit_break). A second signal before then
// ends the process at once by its default action. A signal the process was started with ignored
// (nohup, a shell's background job) stays ignored, as a Unix program keeps it.

// Installs the handlers (true) or puts back the ones found before (false).
void host_signals_catch(bool catch_them);
// Whether the signal is ignored now. Asked before a handler goes in, in every program of ours
// that catches signals: one the process inherited ignored is never caught.
bool host_signals_ignored(int signal_number);
// The signal noted and not yet taken, or 0; taking it clears it.
int host_signals_pending();
int host_signals_take();
// Ends the process by the signal's default action, as if it had never been caught.
[[noreturn]] void host_signals_end_by(int signal_number);
