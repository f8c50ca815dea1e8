/*
 * Keeps one machine-wide clock that either counts simulated nanoseconds, moved only by sleeps,
 * port accesses and tests, or reads the host's monotonic clock minus the epoch taken at the last
 * clock_reset.
 */
#include "machine/clock.h"

#include "machine/host_clock.h"

struct Clock {
    ClockKind kind = ClockKind::simulated;
    int64_t simulated_now = 0;
    int64_t real_epoch = 0;  // the host's monotonic time at boot
};

static Clock machine_clock;

void clock_reset(ClockKind kind) { machine_clock = Clock{kind, 0, host_clock_now()}; }

ClockKind clock_kind() { return machine_clock.kind; }

int64_t clock_now() {
    return machine_clock.kind == ClockKind::simulated ? machine_clock.simulated_now : host_clock_now() - machine_clock.real_epoch;
}

void clock_sleep_until(int64_t time_ns) {
    if (machine_clock.kind == ClockKind::simulated) {
        // A sleep to a time already passed leaves simulated time where it is, so the clock never
        // goes backward.
        if (time_ns > machine_clock.simulated_now) machine_clock.simulated_now = time_ns;
        return;
    }
    host_clock_sleep_until(machine_clock.real_epoch + time_ns);
}

void clock_advance(int64_t ns) {
    if (machine_clock.kind == ClockKind::simulated && ns > 0) machine_clock.simulated_now += ns;
}

void clock_charge_port_access() {
    if (machine_clock.kind == ClockKind::simulated) machine_clock.simulated_now += port_access_ns;
}
