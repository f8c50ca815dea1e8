#include "pc/gateway.h"

#include "machine/cpu.h"

uint16_t call_interrupt(uint16_t number, const RegisterBlock* in, RegisterBlock* out) {
    CpuRegisters& registers = cpu();
    registers.ax = in->ax;
    registers.bx = in->bx;
    registers.cx = in->cx;
    registers.dx = in->dx;
    registers.si = in->si;
    registers.di = in->di;
    registers.ds = in->ds;
    registers.es = in->es;
    software_interrupt(uint8_t(number));
    *out = {registers.ax, registers.bx, registers.cx, registers.dx,
            registers.si, registers.di, registers.ds, registers.es};
    return registers.flags;
}
