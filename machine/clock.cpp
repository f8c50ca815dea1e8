#include "machine/clock.h"

#include <cerrno>
#include <ctime>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

struct Clock {
    ClockKind kind = ClockKind::simulated;
    int64_t simulated_now = 0;
    int64_t real_epoch = 0;  // the host's monotonic time at boot
};

static Clock machine_clock;

#ifdef __EMSCRIPTEN__
// The page's clock (performance.now, in milliseconds), and a sleep that hands the page back to
// the browser until the time has come: the program's stack is put aside (ASYNCIFY) meanwhile, so
// the page keeps drawing and taking keys.
static int64_t monotonic_ns() { return int64_t(emscripten_get_now() * 1e6); }

// A timer wakes the page a millisecond or more late, by a different amount each time: it is asked
// for the whole milliseconds that surely remain, and the rest passes in message hops, which wait
// for nothing else. The wake is then a steady overshoot after the time asked, as a Linux sleep's
// timer slack is; a larger one than there, since the page's clock moves in steps of 0.1 ms: a
// wake that read a time short of a retrace pulse's end (64 us) would hand the next picture over
// as that retrace's.
constexpr double wake_overshoot_ms = 0.2;

EM_ASYNC_JS(void, sleep_until_page_time, (double wake_ms), {
    const whole_ms = Math.floor(wake_ms - performance.now());
    if (whole_ms > 0) await new Promise(resolve => setTimeout(resolve, whole_ms));
    Module.clockHops = Module.clockHops || new MessageChannel();
    const hops = Module.clockHops;
    while (performance.now() < wake_ms)
        await new Promise(resolve => {
            hops.port1.onmessage = resolve;
            hops.port2.postMessage(0);
        });
});

static void sleep_until_monotonic(int64_t wake) {
    if (monotonic_ns() < wake) sleep_until_page_time(double(wake) / 1e6 + wake_overshoot_ms);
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
    sleep_until_monotonic(machine_clock.real_epoch + time_ns);
}

void clock_advance(int64_t ns) {
    if (machine_clock.kind == ClockKind::simulated && ns > 0) machine_clock.simulated_now += ns;
}

void clock_charge_port_access() {
    if (machine_clock.kind == ClockKind::simulated) machine_clock.simulated_now += port_access_ns;
}
