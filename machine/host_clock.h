#pragma once
#include <cstdint>

// The host's monotonic clock, in nanoseconds from a start of its own, and a sleep until a time
// on it. The build links one implementation: POSIX (machine/host_clock_posix.cpp) or the
// browser's page (front_ends/web/host_clock_page.cpp).
int64_t host_clock_now();
void host_clock_sleep_until(int64_t time_ns);
