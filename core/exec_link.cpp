/*
 * Holds the table through which the board calls the execution layer, filled with inert functions
 * from the start so that callers need no null check.
 */
#include "core/exec_link.h"

#include <cstdint>

uint32_t insn_bus_cost = 0;
uint64_t apu_owed_cycles = 0;

namespace {

int32_t no_i32() { return 0; }
void nothing() {}
void nothing_u64(uint64_t) {}
uint64_t no_u64() { return 0; }
int64_t no_threshold() { return INT64_MAX; }
uint32_t no_u32() { return 0; }
const char* no_routine() { return "(none)"; }

constexpr CoreExecLink k_defaults = {
    .bus_timing_active = no_i32, .interp_active = no_i32, .apu_flush_pending = nothing,
    .apu_flush_threshold = no_threshold, .set_yield_deadline = nothing_u64, .yield_deadline = no_u64,
    .yield_deadline_armed = no_i32, .mark_deadline_fired = nothing,
    .interp_pc = no_u32, .routine_name = no_routine,
};

template <typename F>
void take(F* slot, F given, F fallback) { *slot = given ? given : fallback; }

}  // namespace

// Constant-initialised from a constexpr table, so its entries are callable even from other files'
// static constructors.
CoreExecLink g_exec = k_defaults;

// An entry left null returns to its default, not to the function installed before it.
void core_set_exec_link(const CoreExecLink* l) {
    const CoreExecLink& d = k_defaults;
    if (!l) {
        g_exec = d;
        return;
    }
// A new table field needs its own line below, or installing a table leaves that field unchanged.
#define ZEP_TAKE(f) take(&g_exec.f, l->f, d.f)
    ZEP_TAKE(bus_timing_active); ZEP_TAKE(interp_active); ZEP_TAKE(apu_flush_pending);
    ZEP_TAKE(apu_flush_threshold); ZEP_TAKE(set_yield_deadline); ZEP_TAKE(yield_deadline);
    ZEP_TAKE(yield_deadline_armed); ZEP_TAKE(mark_deadline_fired);
    ZEP_TAKE(interp_pc); ZEP_TAKE(routine_name);
#undef ZEP_TAKE
}
