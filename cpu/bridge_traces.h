// The bridge loop's environment-switched traces (cpu/bridge_traces.cpp).
// A run resolves them once at its start into a `LoopTrace`; with every
// trace off the loop pays one test before and one after each instruction.
#pragma once

#include <cstdint>

#include "cpu/interp_diag.h"

struct CpuCore;
struct CpuRegs;

struct LoopTrace {
    bool on;         // any per-instruction trace below is on for this run
    bool ibr;        // [ibr] lines for this run (ORVIK_IBRWATCH range and frame)
    bool history;    // ORVIK_INTERP_TRACE: the 256-entry ring and its lines
    uint32_t entry;  // the run's entry PC
    int64_t steps;   // instructions traced so far (the ring's index)
    // Before the instruction, for the lines after it.
    uint16_t d_before, s_before;
    uint64_t master_before;
    InterpHistory ring[256];
};

// Resolves the switches (once per process) and this run's [ibr] filter;
// prints the run's "[ibr] ENTER" line.
void bridge_trace_begin(LoopTrace* t, uint32_t pc, uint16_t s_exit, uint16_t s);
// After the opcode fetch: the step's lines and checks before the
// instruction runs (pctrace, low execution, COP, XCE, C2 watch, the
// bad-bank trap, which exits 43). `first`/`first_count` are the run's
// first executed steps.
void bridge_trace_before(LoopTrace* t, CpuRegs* r, const CpuCore* c, uint32_t pc, uint8_t op, int64_t step,
                         const InterpHistory* first, int first_count);
// After the instruction was charged: pctrace, D changes, cycle watch.
void bridge_trace_after(LoopTrace* t, CpuRegs* r, const CpuCore* c, uint32_t pc, uint8_t op, int32_t cycles,
                        int64_t step);
// The cap exit's trace dumps (ORVIK_INTERP_TRACE).
void bridge_trace_cap(const LoopTrace* t, const InterpHistory* first, int first_count);
// ORVIK_YIELD_DIAG: a yield-PC run still waiting for its flag.
void bridge_trace_yield_wait(const CpuCore* c, uint32_t pc, uint8_t flag, uint8_t want);
// ORVIK_YIELD_STACK_DIAG: an unwind consumed at a bounce.
void bridge_trace_yield_stack(uint32_t bounce, uint16_t sp_pre, uint16_t sp_unwind, uint32_t resume);
