// Native fast paths for four of the guest's data-decompression loops: a
// pre-opcode hook at each loop's entry runs the loop on a small 65816
// engine that knows only the instructions these loops use, stays inside
// the loop's own address ranges and times every bus access as the
// interpreter does, then hands the interpreter the registers and the PC
// it stopped at. Main thread, inside the bridge loop.
#pragma once

#include <cstdint>

#include "core/cpu_regs.h"

// One accelerated loop. A range whose end is 0 is absent; 0 PCs are none.
struct NativeRoutine {
    const char* name;
    uint32_t hook_pc;
    uint32_t hook_pc2;
    uint32_t range1_start, range1_end;
    uint32_t range2_start, range2_end;
    uint32_t exit_pc;
};

constexpr uint32_t NATIVE_ROUTINE_COUNT = 4;
const NativeRoutine* native_decomp_routines();

// Base CPU cycles of an opcode (native mode, 8-bit registers, DL = 0, no
// page crossing, branch not taken); 0 for an opcode the engine refuses.
uint8_t native_decomp_base_cycles(uint8_t opcode);

// Registers the hooks unless ZEP_NATIVE_DECOMP (or, unset, ORVIK_LLE_BOUNCE)
// begins with '0'. Called by the port's on-boot callback.
void native_decomp_install();

// The hook: runs the loop whose row has `pc` as a hook PC. Always 0.
int32_t native_decomp_run(CpuRegs* regs, uint32_t pc);

// The engine itself, from the row at `row` with the interpreter about to
// execute `pc` (offset from pc, bank from regs->PB), for at most `limit`
// instructions. Returns the instructions executed; when any, the register
// block is rewritten and *next_pc holds where the interpreter continues.
uint64_t native_decomp_engine(CpuRegs* regs, const NativeRoutine* row, uint32_t pc, uint64_t limit,
                              uint32_t* next_pc);

// Instructions the engine executed so far, and runs with at least one.
uint64_t native_decomp_instructions();
uint64_t native_decomp_runs();
