/*
 * Takes over the timer interrupt with a handler that counts ticks in two 16-bit halves. The
 * handler passes only some ticks on to the handler it displaced, whose vector is saved.
 * ticker_install must come before ticker_restore, because only install fills the saved vector.
 * Each change runs with interrupts off, so the handler never sees a half-written vector or
 * divisor.
 */
#include "pc/ticker.h"

#include "machine/cpu.h"
#include "machine/memory.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/ports.h"

// The handler's place in the program's code segment, so the vector table can name it.
constexpr Address ticker_interrupt_address{program_code_segment, 0x0100};

static Address saved_timer_vector;
static uint16_t tick_count_low = 0;
static uint16_t tick_count_high = 0;
static int16_t chain_countdown = 1;
static uint16_t chain_reload = 1;

void ticker_interrupt() {
    if (++tick_count_low == 0) ++tick_count_high;
    // With chain_reload at 3 the countdown goes 3, 2, 1, 0, and each of those ticks is
    // acknowledged at the PIC here. At -1 the tick jumps to the old handler, which acknowledges it
    // itself, so one tick in four is passed on.
    if (--chain_countdown >= 0) {
        ports_out(pic_command_port, pic_end_of_interrupt);
        return;
    }
    chain_countdown = int16_t(chain_reload);
    cpu_jump_to_vector(saved_timer_vector);
}

void ticker_install() {
    cpu_disable_interrupts();
    saved_timer_vector = cpu_read_vector(timer_vector);
    cpu_register_handler(ticker_interrupt_address, ticker_interrupt);
    cpu_write_vector(timer_vector, ticker_interrupt_address);
    cpu_enable_interrupts();
}

void ticker_accelerate() {
    cpu_disable_interrupts();
    ports_out(pit_channel0_port, fast_divisor_byte);
    ports_out(pit_channel0_port, fast_divisor_byte);
    chain_reload = accelerated_chain_reload;
    cpu_enable_interrupts();
}

void ticker_restore() {
    cpu_disable_interrupts();
    cpu_write_vector(timer_vector, saved_timer_vector);
    ports_out(pit_channel0_port, restored_divisor_byte);
    ports_out(pit_channel0_port, restored_divisor_byte);
    cpu_enable_interrupts();
}

uint32_t ticker_read() {
    bool were_enabled = cpu_interrupts_enabled();
    cpu_disable_interrupts();
    uint32_t ticks = uint32_t(tick_count_high) << 16 | tick_count_low;
    if (were_enabled) cpu_enable_interrupts();
    return ticks;
}

void ticker_reset(uint32_t tick_count) {
    saved_timer_vector = {};
    tick_count_low = uint16_t(tick_count);
    tick_count_high = uint16_t(tick_count >> 16);
    chain_countdown = 1;
    chain_reload = 1;
}
