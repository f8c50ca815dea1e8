#include "machine/host_signals.h"

#include <signal.h>
#include <unistd.h>

constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP};

static volatile sig_atomic_t pending_signal = 0;
static struct sigaction previous_actions[sizeof caught_signals / sizeof caught_signals[0]];
static bool catching = false;

// Async-signal-safe: a flag, or for a second signal the default action at once.
static void note_signal(int signal_number) {
    if (pending_signal != 0) {
        signal(signal_number, SIG_DFL);
        raise(signal_number);
        return;
    }
    pending_signal = signal_number;
}

// No SA_RESTART: a blocking host call returns with EINTR, so the machine can look at the flag.
void host_signals_catch(bool catch_them) {
    pending_signal = 0;
    if (catch_them == catching) return;
    for (size_t i = 0; i < sizeof caught_signals / sizeof caught_signals[0]; ++i) {
        if (catch_them) {
            struct sigaction action {};
            action.sa_handler = note_signal;
            sigemptyset(&action.sa_mask);
            sigaction(caught_signals[i], &action, &previous_actions[i]);
        } else {
            sigaction(caught_signals[i], &previous_actions[i], nullptr);
        }
    }
    catching = catch_them;
}

int host_signals_pending() { return pending_signal; }

int host_signals_take() {
    int signal_number = pending_signal;
    pending_signal = 0;
    return signal_number;
}

void host_signals_end_by(int signal_number) {
    signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}
