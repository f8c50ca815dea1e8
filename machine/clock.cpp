#include "machine/clock.h"

#include <cerrno>
#include <ctime>

static ClockKind kind = ClockKind::simulated;
static int64_t simulated_now = 0;
static int64_t real_epoch = 0;

static int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * nanoseconds_per_second + ts.tv_nsec;
}

void clock_reset(ClockKind new_kind) {
    kind = new_kind;
    simulated_now = 0;
    real_epoch = monotonic_ns();
}

ClockKind clock_kind() { return kind; }

int64_t clock_now() {
    return kind == ClockKind::simulated ? simulated_now : monotonic_ns() - real_epoch;
}

void clock_sleep_until(int64_t time_ns) {
    if (kind == ClockKind::simulated) {
        if (time_ns > simulated_now) simulated_now = time_ns;
        return;
    }
    int64_t wake = real_epoch + time_ns;
    timespec ts{time_t(wake / nanoseconds_per_second), long(wake % nanoseconds_per_second)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void clock_advance(int64_t ns) {
    if (kind == ClockKind::simulated && ns > 0) simulated_now += ns;
}

void clock_charge_port_access() {
    if (kind == ClockKind::simulated) simulated_now += port_access_ns;
}
