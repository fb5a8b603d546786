/*
 * Defines the shared register block and resets it around caller-supplied work RAM.
 */
#include "core/cpu_regs.h"

CpuRegs g_cpu;

void cpu_regs_init(CpuRegs* r, uint8_t* wram) {
    *r = CpuRegs{};
    r->S = 0x01FF;
    r->P = 0x34;
    r->m = r->x = r->e = r->i = 1;
    r->ram = wram;
}
