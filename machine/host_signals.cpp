#include "machine/host_signals.h"

#include <signal.h>
#include <unistd.h>

constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t caught_count = sizeof caught_signals / sizeof caught_signals[0];

static volatile sig_atomic_t pending_signal = 0;
static struct sigaction previous_actions[caught_count];
static bool installed[caught_count];  // false for a signal that was ignored when the handlers went in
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

bool host_signals_ignored(int signal_number) {
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// No SA_RESTART: a blocking host call returns with EINTR, so the machine can look at the flag.
void host_signals_catch(bool catch_them) {
    pending_signal = 0;
    if (catch_them == catching) return;
    for (size_t i = 0; i < caught_count; ++i) {
        if (!catch_them) {
            if (installed[i]) sigaction(caught_signals[i], &previous_actions[i], nullptr);
            continue;
        }
        installed[i] = !host_signals_ignored(caught_signals[i]);
        if (!installed[i]) continue;
        struct sigaction action {};
        action.sa_handler = note_signal;
        sigemptyset(&action.sa_mask);
        sigaction(caught_signals[i], &action, &previous_actions[i]);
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
