/*
 * Reads and sleeps on CLOCK_MONOTONIC in nanoseconds. The sleep takes an absolute time, so
 * retrying after EINTR keeps the same deadline.
 */
#include "machine/host_clock.h"

#include <cerrno>
#include <ctime>

#include "machine/clock.h"

int64_t host_clock_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * nanoseconds_per_second + ts.tv_nsec;
}

void host_clock_sleep_until(int64_t time_ns) {
    timespec ts{time_t(time_ns / nanoseconds_per_second), long(time_ns % nanoseconds_per_second)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}
