/*
 * Runs a software interrupt on the emulated CPU, copying the registers in and out.
 */
#include "pc/gateway.h"

#include "machine/cpu.h"

uint16_t call_interrupt(uint16_t number, const RegisterBlock* in, RegisterBlock* out) {
    cpu() = *in;
    cpu_software_interrupt(uint8_t(number));
    *out = cpu();
    return cpu_flags();
}
