#include "machine/clock.h"

#include <cerrno>
#include <ctime>

struct Clock {
    ClockKind kind = ClockKind::simulated;
    int64_t simulated_now = 0;
    int64_t real_epoch = 0;  // the host's monotonic time at boot
};

static Clock machine_clock;

static int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * nanoseconds_per_second + ts.tv_nsec;
}

void clock_reset(ClockKind kind) { machine_clock = Clock{kind, 0, monotonic_ns()}; }

ClockKind clock_kind() { return machine_clock.kind; }

int64_t clock_now() {
    return machine_clock.kind == ClockKind::simulated ? machine_clock.simulated_now : monotonic_ns() - machine_clock.real_epoch;
}

void clock_sleep_until(int64_t time_ns) {
    if (machine_clock.kind == ClockKind::simulated) {
        if (time_ns > machine_clock.simulated_now) machine_clock.simulated_now = time_ns;
        return;
    }
    int64_t wake = machine_clock.real_epoch + time_ns;
    timespec ts{time_t(wake / nanoseconds_per_second), long(wake % nanoseconds_per_second)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void clock_advance(int64_t ns) {
    if (machine_clock.kind == ClockKind::simulated && ns > 0) machine_clock.simulated_now += ns;
}

void clock_charge_port_access() {
    if (machine_clock.kind == ClockKind::simulated) machine_clock.simulated_now += port_access_ns;
}
