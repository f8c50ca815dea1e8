#include "machine/host_clock.h"

#include <emscripten.h>

// The page's clock (performance.now, in milliseconds), and a sleep that hands the page back to
// the browser until the time has come: the program's stack is put aside (ASYNCIFY) meanwhile, so
// the page keeps drawing and taking keys.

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

int64_t host_clock_now() { return int64_t(emscripten_get_now() * 1e6); }

void host_clock_sleep_until(int64_t time_ns) {
    if (host_clock_now() < time_ns) sleep_until_page_time(double(time_ns) / 1e6 + wake_overshoot_ms);
}
