// The runtime half of calls and returns between translated routines: the
// ancestor searches that turn a guest return into a non-local return over
// several host levels, the record of returns that could not be resolved,
// the return protocol past the ordinary return, and the void aliases' fault
// stop. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/cpu_regs.h"

// A translated return at S = ret_s (before its pull) that lands on a live
// ancestor's frame: the number of direct-call levels to unwind, or -1.
// Prints the ORVIK_TRAP_ANCESTOR report when it is switched on.
int32_t trap_ancestor_skip(uint16_t ret_s);
// The interpreter fallbacks' form: s_after is S after the return; a level
// matches when its entry S plus its return-address size equals it. No report.
int32_t return_ancestor_skip(uint16_t s_after);

// An interpreter run for a routine's remainder gave up: record the site,
// report its first hit, restore S as a return of the frame would leave it
// and return NORMAL (the routine's remaining side effects are skipped).
uint32_t abandon_balanced(CpuRegs* r, uint32_t site24, uint16_t entry_s, uint8_t hrv);
void unresolved_abandons_json(FILE* f);

// Rows of the return protocol past the ordinary return (the routine's level
// is still on the stack; every exit pops it). s_r is S at the return
// instruction, target the pulled address + 1 in its bank.
uint32_t varn_return_slow(CpuRegs* r, uint16_t entry_s, uint8_t kind, uint8_t ret_size,
                          uint32_t site24, uint16_t s_r, uint32_t target24);

// A non-local return leaked past a void alias: prints and aborts.
[[noreturn]] void varn_alias_leak(uint32_t result, const char* alias_name);
