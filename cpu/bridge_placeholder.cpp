// Placeholder until the interpreter bridge, fibers and frame runner are built
//
// Do-nothing versions of exactly the entry points that the translated-routine
// contract calls and that no subsystem defines yet. Each answers as its real
// form does when nothing is running: no fiber to suspend, no bounce owner,
// no translated entry, the interpreter not run. They are weak, so a real
// definition wins as soon as it is linked in; remove each as it lands.
#include "cpu/routine.h"

#define ZEP_PLACEHOLDER __attribute__((weak))

// Yields.
ZEP_PLACEHOLDER uint32_t trap_yield(CpuRegs*, uint32_t) { return TRAP_YIELD; }
ZEP_PLACEHOLDER int32_t bridge_sched_active() { return 0; }
ZEP_PLACEHOLDER int32_t bounce_owner_frame() { return 0; }
ZEP_PLACEHOLDER int32_t bounce_return_crosses_owner(uint16_t, uint16_t) { return 0; }

// Dispatch: with no table every target is unknown, so a jump-style
// continuation returns to the caller with PB and S as a return would leave.
ZEP_PLACEHOLDER uint32_t dispatch_pc24(CpuRegs* r, uint32_t target, uint16_t s_value, uint32_t) {
    r->PB = uint8_t(target >> 16);
    r->S = s_value;
    return NORMAL;
}
ZEP_PLACEHOLDER uint32_t dispatch_call(CpuRegs*, uint32_t, uint32_t, uint8_t, uint32_t*) { return NORMAL; }
ZEP_PLACEHOLDER int has_compiled_entry(CpuRegs*, uint32_t) { return 0; }

// Interpreter entry points and fallbacks.
ZEP_PLACEHOLDER uint32_t interp_continue(CpuRegs*, uint32_t, uint32_t, uint16_t, uint8_t, uint8_t) { return NORMAL; }
ZEP_PLACEHOLDER uint32_t interp_jump(CpuRegs*, uint32_t, uint32_t, uint16_t) { return NORMAL; }
ZEP_PLACEHOLDER uint32_t interp_at_return_target(CpuRegs*, uint32_t, uint32_t) { return NORMAL; }
ZEP_PLACEHOLDER uint32_t interp_call(CpuRegs*, uint32_t, uint32_t, uint8_t, uint32_t*) { return NORMAL; }
ZEP_PLACEHOLDER uint32_t interp_run_routine(CpuRegs*, uint32_t) { return NORMAL; }
ZEP_PLACEHOLDER uint32_t interp_indirect_dispatch(CpuRegs*, uint32_t, uint32_t, uint16_t, uint8_t) { return NORMAL; }
ZEP_PLACEHOLDER void interp_postmortem_dump(int, FILE*) {}

// Routine write log (opened by the console core's write-log module).
ZEP_PLACEHOLDER bool wlog_wants_call() { return false; }
ZEP_PLACEHOLDER void wlog_call_begin(const char*) {}
ZEP_PLACEHOLDER void wlog_call_end() {}
