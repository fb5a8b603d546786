// Idle detection around the bridge loop: the pieces outside the loop's own
// seams (cpu/bridge_internal.h) that boot and the tests reach.
#pragma once

#include <cstdint>

struct CpuRegs;
struct Snes;

// A new console: the D9 loop's guest bytes are probed again on first use.
void idle_detect_boot();

// Where the vertical-blank fast-forward lands for the $4212 poll whose five
// code bytes start at `code` (LDA $4212 or LDA long $xx4212, then the
// branch), with the CPU clock at `master` and the beam of `s`: a whole
// number of loop periods on, ending before the awaited line starts (BMI,
// or BPL with a V-IRQ on the way) or at the first period boundary in
// vertical blank (BPL). 0 when the loop is not one of these or no whole
// period fits.
uint64_t idle_vblank_target(const Snes* s, uint64_t master, const uint8_t code[5]);

// Pays the APU for `skipped` master cycles of fast-forward at once, in
// chunks no larger than the APU's own step (owed cycles are dropped with
// ORVIK_INTERP_NOAPU).
void idle_pay_apu(CpuRegs* r, uint64_t skipped);
