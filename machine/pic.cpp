/*
 * Counts end-of-interrupt commands written to port 20h; other command bytes are ignored.
 */
#include "machine/pic.h"

struct Pic {
    uint64_t end_of_interrupts = 0;
};

static Pic pic;

void pic_reset() { pic = Pic{}; }

void pic_command_write_20(uint8_t value) {
    if (value == pic_end_of_interrupt) ++pic.end_of_interrupts;
}

uint64_t pic_end_of_interrupt_count() { return pic.end_of_interrupts; }
