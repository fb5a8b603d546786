// The main-loop fiber. The game's main loop never returns: it waits for the
// next vertical blank inside guest code. The frame runner runs it on a second
// execution context with its own 64 MiB stack (same thread), so that a
// routine that reaches the frame's deadline can suspend there and continue
// in the next frame with its host stack intact. A suspended run whose guest
// registers no longer match the frame runner's resume point is discarded
// (unwound) and the loop starts afresh.
//
// Switches: ZEP_FIBER=0 (or ORVIK_LLE_BOUNCE=0 when ZEP_FIBER is unset)
// turns fibers off; ZEP_FIBER_OFF names suspension sites to disable ("aot",
// "interp", "poll"); ZEP_FIBER_STATS prints the counters at exit;
// ZEP_FIBER_LOG=<frame> logs suspensions from that frame on.
// Main thread only.
#pragma once

#include <cstdint>

struct CpuRegs;

constexpr uint64_t FIBER_STACK_BYTES = 64ull << 20;
constexpr uint32_t FIBER_SNAPSHOT_SLOT = 4096;

enum FiberState : int32_t { FIBER_IDLE = 0, FIBER_RUNNING = 1, FIBER_SUSPENDED = 2 };

// Runs or resumes the main loop at pc. 1 when the run suspended again, else
// the interpreter run's result.
uint32_t fiber_run_main_loop(CpuRegs* r, uint32_t pc);
// Suspension at a translated deadline site: 1 not suspended (the caller
// unwinds with TRAP_YIELD), 0 suspended and resumed in a later frame.
uint32_t fiber_suspend(CpuRegs* r, uint32_t pc);
// The same at an interpreter site.
uint32_t fiber_suspend_interp(CpuRegs* r, uint32_t pc);
// At a translated poll site: a routine result, or -1 to go on.
int32_t fiber_poll_point(CpuRegs* r, uint32_t pc);
// Abandons a suspended run (state loads call it); nothing otherwise.
void fiber_discard();

struct FiberStats {
    uint64_t switches;         // suspensions
    uint64_t resumes;          // runs that continued after a switch
    uint64_t matched_resumes;  // resume requests whose registers matched
    uint64_t aborts;           // discarded runs
};
void fiber_stats(FiberStats* out);
uint64_t fiber_resume_count();  // `resumes`
void fiber_stats_print();

int32_t fiber_state();
bool fiber_on_fiber();
// Configuration, resolved on first use (fibers on unless switched off or the
// stack cannot be mapped).
bool fibers_enabled();

// Watchdog recovery. On the fiber: abandon the running main loop and switch
// to the host, which then jumps to the frame's return point; the fiber
// starts afresh next time. Never returns.
[[noreturn]] void fiber_escape();
