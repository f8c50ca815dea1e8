#include "machine/pit.h"

#include "machine/clock.h"
#include "machine/cpu.h"

constexpr uint8_t timer_vector = 0x08;
constexpr uint8_t end_of_interrupt = 0x20;

static uint32_t divisor = pit_boot_divisor;
static bool low_byte_written = false;
static uint8_t pending_low_byte = 0;
static int64_t next_interrupt_period = pit_boot_divisor;  // in input clock periods since boot
static uint64_t end_of_interrupts = 0;
static bool delivering = false;

static int64_t input_periods_at(int64_t time_ns) {
    return int64_t(__int128(time_ns) * pit_input_hz / nanoseconds_per_second);
}

void pit_reset() {
    divisor = pit_boot_divisor;
    low_byte_written = false;
    pending_low_byte = 0;
    next_interrupt_period = pit_boot_divisor;
    end_of_interrupts = 0;
    delivering = false;
}

// Low byte, then high byte. The counter takes the new divisor when its current period ends.
void pit_channel0_write_40(uint8_t value) {
    if (!low_byte_written) {
        pending_low_byte = value;
        low_byte_written = true;
        return;
    }
    low_byte_written = false;
    uint32_t written = pending_low_byte | uint32_t(value) << 8;
    divisor = written == 0 ? 65'536 : written;
}

void pit_restore_boot_divisor() {
    divisor = pit_boot_divisor;
    low_byte_written = false;
}

void pic_command_write_20(uint8_t value) {
    if (value == end_of_interrupt) ++end_of_interrupts;
}

uint32_t pit_divisor() { return divisor; }
uint64_t pic_end_of_interrupt_count() { return end_of_interrupts; }

int64_t pit_next_interrupt_time() {
    return int64_t((__int128(next_interrupt_period) * nanoseconds_per_second + pit_input_hz - 1) /
                   pit_input_hz);
}

void pit_deliver_due_interrupts() {
    if (delivering) return;
    delivering = true;
    int64_t now = input_periods_at(clock_now());
    while (next_interrupt_period <= now) {
        next_interrupt_period += divisor;
        hardware_interrupt(timer_vector);
    }
    delivering = false;
}
