// Helpers shared by the interpreter core's files; nothing outside
// cpu/cpu_core*.cpp and its tests includes this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/core65816/cpu_core.h"

// The step tests the four line and wait bytes with one 32-bit load.
static_assert(offsetof(CpuCore, nmi_request) == offsetof(CpuCore, irq_request) + 1 &&
                  offsetof(CpuCore, waiting) == offsetof(CpuCore, irq_request) + 2 &&
                  offsetof(CpuCore, stopped) == offsetof(CpuCore, irq_request) + 3,
              "irq_request, nmi_request, waiting and stopped must be adjacent bytes");

// Pushes PB, PC and P, then PB = 0, I = 1, D = 0, one extra cycle and PC
// from the bank-0 vector at `vector`. NMI, IRQ and COP all enter this way,
// in emulation mode too.
void cpu_enter_interrupt(CpuCore* c, uint16_t vector);

// P from the flag bytes. Forced inline: PHP, BRK and every interrupt build
// it, and out of line it costs more than the work.
__attribute__((always_inline)) inline uint8_t cpu_p_of(const CpuCore* c) {
    return static_cast<uint8_t>(c->flag_n << 7 | c->flag_v << 6 | c->flag_m << 5 | c->flag_x << 4 |
                                c->flag_d << 3 | c->flag_i << 2 | c->flag_z << 1 | c->flag_c);
}

// Loads the flags from P and applies the width rule; `touch_sp` is false for
// RTI, which leaves SP's high byte alone. Forced inline: REP and SEP are
// common.
__attribute__((always_inline)) inline void cpu_load_p(CpuCore* c, uint8_t p, bool touch_sp) {
    c->flag_n = (p >> 7) & 1;
    c->flag_v = (p >> 6) & 1;
    c->flag_m = (p >> 5) & 1;
    c->flag_x = (p >> 4) & 1;
    c->flag_d = (p >> 3) & 1;
    c->flag_i = (p >> 2) & 1;
    c->flag_z = (p >> 1) & 1;
    c->flag_c = p & 1;
    if (c->flag_e) {
        if (touch_sp) c->sp = static_cast<uint16_t>(0x0100 | (c->sp & 0xFF));
        c->flag_m = 1;
        c->flag_x = 1;
    }
    if (c->flag_x) {
        c->x &= 0xFF;
        c->y &= 0xFF;
    }
}

// Diagnostics (cpu_core_diag.cpp). The switches are read once per process.
bool cpu_diag_phase_enabled();
bool cpu_diag_hist_enabled();
// Called on every step while the sampler is on; samples one call in eight.
void cpu_diag_phase_tick(uint32_t pc24);
// Called on every instruction while the histogram is on; true when this
// one is to be timed.
bool cpu_diag_hist_tick();
void cpu_diag_hist_add(uint8_t opcode, uint64_t ns);
// The BRK message, at most eight per process across all cores.
void cpu_diag_brk(const CpuCore* c, uint16_t brk_pc);

// Tests only: force the switches (1 on, 0 off) in place of the environment
// and recopy them into the stepping loop.
void cpu_diag_force_switches(int phase, int hist);
void cpu_step_refresh_switches();
