// Callbacks that run when the interpreter is about to execute the
// instruction at a given guest PC (decompression fast paths, widescreen view
// patches, polled input). The bridge loop runs them before each fetch.
#pragma once

#include <cstdint>

#include "core/cpu_regs.h"

using PreOpcodeHookFn = void (*)(CpuRegs* regs, uint32_t pc);

constexpr uint32_t PRE_OPCODE_HOOK_CAPACITY = 192;

// Bit 23 of pc is ignored, so a PC and its $80-bank mirror share a row.
// 1 when added or when the same (pc, callback) is already present; 0 for a
// null callback or a full table.
int32_t interp_add_pre_opcode_hook(uint32_t pc, PreOpcodeHookFn callback);
// Replaces the callback of pc's row (or appends one); null clears the table.
void interp_set_pre_opcode_hook(uint32_t pc, PreOpcodeHookFn callback);
// Called from a hook: continue at pc instead of executing the hooked instruction.
void interp_hook_set_pc(uint32_t pc);
// 1 while a hook runs inside the scheduler run.
uint32_t interp_hook_from_scheduler();

uint32_t interp_pre_opcode_hook_count();

// A filter of the registered PCs, one bit per hash of PC (bits set for every
// row, all clear with the table): a clear bit means no row is registered
// for the PC, so the loop can skip the hooks' hand-over there.
constexpr uint32_t PRE_OPCODE_FILTER_BITS = 8192;
extern uint64_t g_pre_opcode_filter[PRE_OPCODE_FILTER_BITS / 64];
inline uint32_t pre_opcode_filter_bit(uint32_t pc) {
    const uint32_t key = pc & 0x7FFFFF;
    return (key ^ key >> 13) & (PRE_OPCODE_FILTER_BITS - 1);
}
// False when no row can be registered for pc.
inline bool interp_pre_opcode_hook_may_run(uint32_t pc) {
    const uint32_t bit = pre_opcode_filter_bit(pc);
    return (g_pre_opcode_filter[bit >> 6] >> (bit & 63)) & 1;
}
// Runs every row registered for pc with `regs` current, in registration
// order (rows a hook adds are seen too); 1 and *new_pc when one redirected.
int32_t interp_run_pre_opcode_hooks(CpuRegs* regs, uint32_t pc, int32_t from_scheduler, uint32_t* new_pc);
