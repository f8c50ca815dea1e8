#include "machine/clock.h"

#include <cerrno>
#include <cmath>
#include <ctime>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

static ClockKind kind = ClockKind::simulated;
static int64_t simulated_now = 0;
static int64_t real_epoch = 0;

#ifdef __EMSCRIPTEN__
// The page's clock (performance.now, in milliseconds), and a sleep that hands the page back to
// the browser until the time has come: the program's stack is put aside (ASYNCIFY) meanwhile,
// so the page keeps drawing and taking keys.
static int64_t monotonic_ns() { return int64_t(emscripten_get_now() * 1e6); }

static void sleep_until_monotonic(int64_t wake) {
    for (int64_t now = monotonic_ns(); now < wake; now = monotonic_ns())
        emscripten_sleep(unsigned(std::ceil(double(wake - now) / 1e6)));
}
#else
static int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * nanoseconds_per_second + ts.tv_nsec;
}

static void sleep_until_monotonic(int64_t wake) {
    timespec ts{time_t(wake / nanoseconds_per_second), long(wake % nanoseconds_per_second)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}
#endif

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
    sleep_until_monotonic(real_epoch + time_ns);
}

void clock_advance(int64_t ns) {
    if (kind == ClockKind::simulated && ns > 0) simulated_now += ns;
}

void clock_charge_port_access() {
    if (kind == ClockKind::simulated) simulated_now += port_access_ns;
}
