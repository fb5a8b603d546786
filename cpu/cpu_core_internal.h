// Helpers shared by the interpreter core's files; nothing outside
// cpu/cpu_core*.cpp and its tests includes this.
#pragma once

#include <cstdint>

#include "cpu/cpu_core.h"

// Pushes PB, PC and P, then PB = 0, I = 1, D = 0, one extra cycle and PC
// from the bank-0 vector at `vector`. NMI, IRQ and COP all enter this way,
// in emulation mode too.
void cpu_enter_interrupt(CpuCore* c, uint16_t vector);
// Loads the flags from P and applies the width rule; `touch_sp` is false for
// RTI, which leaves SP's high byte alone.
void cpu_load_p(CpuCore* c, uint8_t p, bool touch_sp);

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
