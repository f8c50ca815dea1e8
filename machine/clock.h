#pragma once
#include <cstdint>

// The machine's time, in nanoseconds since boot.
enum class ClockKind {
    simulated,  // moves only when the machine sleeps, a port is accessed or a test moves it
    real,       // the host's monotonic clock; sleeping sleeps
};

constexpr int64_t nanoseconds_per_second = 1'000'000'000;
constexpr int64_t port_access_ns = 1'000;  // an ISA bus cycle

void clock_reset(ClockKind kind);
ClockKind clock_kind();
int64_t clock_now();
void clock_sleep_until(int64_t time_ns);
// Simulated clock only: a test moves time on by this much.
void clock_advance(int64_t ns);
void clock_charge_port_access();
