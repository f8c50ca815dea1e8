/*
 * Timer channel 0 driven by machine time: port 40h writes build the divisor in two bytes, and each
 * delivery call raises the timer vector once for every period whose end has passed.
 */
#include "machine/pit.h"

#include "machine/clock.h"
#include "machine/cpu.h"

struct Pit {
    uint32_t divisor = pit_boot_divisor;
    bool low_byte_written = false;
    uint8_t pending_low_byte = 0;
    int64_t next_interrupt_period = pit_boot_divisor;  // in input clock periods since boot
    bool delivering = false;
};

static Pit pit;

// Floors, so a time reaches a period only once that period has fully passed.
static int64_t input_periods_at(int64_t time_ns) {
    return int64_t(__int128(time_ns) * pit_input_hz / nanoseconds_per_second);
}

void pit_reset() { pit = Pit{}; }

// Low byte, then high byte. The counter takes the new divisor when its current period ends.
void pit_channel0_write_40(uint8_t value) {
    if (!pit.low_byte_written) {
        pit.pending_low_byte = value;
        pit.low_byte_written = true;
        return;
    }
    pit.low_byte_written = false;
    uint32_t written = pit.pending_low_byte | uint32_t(value) << 8;
    pit.divisor = written == 0 ? 65'536 : written;
}

void pit_restore_boot_divisor() {
    pit.divisor = pit_boot_divisor;
    pit.low_byte_written = false;
}

uint32_t pit_divisor() { return pit.divisor; }

// Rounded up so that input_periods_at at this time already reaches the period; with 65,536 it is
// 54,925,402 ns.
int64_t pit_next_interrupt_time() {
    return int64_t((__int128(pit.next_interrupt_period) * nanoseconds_per_second + pit_input_hz - 1) /
                   pit_input_hz);
}

void pit_deliver_due_interrupts() {
    // A nested call made while handlers run returns at once, leaving the outer loop to deliver the
    // remaining periods.
    if (pit.delivering) return;
    pit.delivering = true;
    int64_t now = input_periods_at(clock_now());
    while (pit.next_interrupt_period <= now) {
        pit.next_interrupt_period += pit.divisor;
        cpu_hardware_interrupt(timer_vector);
    }
    pit.delivering = false;
}
