/*
 * Counts every DOS function call and, on request, fails one chosen call or makes reads slow on the
 * clock, all through watch_call, which install hands to DOS. The single static record holds all
 * the state, and install clears it. A failure is checked before any slowing, so a read that fails
 * costs no clock time.
 */
#include "front_ends/recording/dos_controls.h"

#include "machine/clock.h"
#include "machine/cpu.h"
#include "machine/dos.h"

constexpr uint8_t dos_read = 0x3F;

struct DosControls {
    uint64_t call_counts[256];
    bool failure_armed;
    uint8_t failing_function;
    int calls_before_failure;
    uint16_t failure_error;
    int64_t slow_read_ns;
    int slow_reads_left;
};

static DosControls controls{};

static bool take_injected_failure(uint8_t function) {
    if (!controls.failure_armed || controls.failing_function != function) return false;
    // The counter is decremented after the test: with skip_calls 2 the first two matching calls
    // pass (2 to 1, 1 to 0) and the third fails. Disarming then means only one call ever fails.
    if (controls.calls_before_failure-- > 0) return false;
    controls.failure_armed = false;
    cpu().ax = controls.failure_error;
    cpu_flags() |= carry_flag;
    return true;
}

static void slow_down_read(uint8_t function) {
    if (function != dos_read || controls.slow_reads_left <= 0) return;
    --controls.slow_reads_left;
    // The sleep runs from the present time, so each slowed read adds exactly slow_read_ns.
    clock_sleep_until(clock_now() + controls.slow_read_ns);
}

static bool watch_call(uint8_t function) {
    ++controls.call_counts[function];
    if (take_injected_failure(function)) return true;
    slow_down_read(function);
    return false;
}

void dos_controls_install() {
    controls = {};
    dos_watch_calls(watch_call);
}

void dos_controls_fail_call(uint8_t function, int skip_calls, uint16_t error) {
    controls.failure_armed = true;
    controls.failing_function = function;
    controls.calls_before_failure = skip_calls;
    controls.failure_error = error;
}

void dos_controls_slow_down_reads(int64_t ns, int count) {
    controls.slow_read_ns = ns;
    controls.slow_reads_left = count;
}

uint64_t dos_controls_call_count(uint8_t function) { return controls.call_counts[function]; }
