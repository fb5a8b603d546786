#include "core/exec_link.h"

#include <cstdint>

uint32_t insn_bus_cost = 0;
uint64_t apu_owed_cycles = 0;

namespace {

int32_t no_i32() { return 0; }
void nothing() {}
void nothing_u64(uint64_t) {}
void nothing_i32(int32_t) {}
uint64_t no_u64() { return 0; }
int64_t no_threshold() { return INT64_MAX; }
uint32_t no_u32() { return 0; }
bool no_bool() { return false; }
void no_vector(CpuRegs*, uint32_t) {}
uint32_t no_main_loop(CpuRegs*, uint32_t) { return 0; }
const char* no_name(int32_t) { return "?"; }
const char* no_routine() { return "(none)"; }
void no_save(void*) {}
void no_load(const void*) {}
void no_tables(const DispatchRow*, uint32_t, const RamGuardRow*, uint32_t) {}
const char* no_reason(uint32_t, uint8_t) { return "no execution layer"; }
void no_flush_hook(CoverageFlushHook) {}
void no_entry_lookup(CoverageEntryLookup) {}
void no_capture(const char*, const char*, const char*, const char*) {}
void no_digest(const char*) {}
int64_t no_checkpoint(const char*) { return 0; }

constexpr CoreExecLink k_defaults = {
    .bus_timing_active = no_i32, .interp_active = no_i32, .apu_flush_pending = nothing,
    .apu_flush_threshold = no_threshold, .set_yield_deadline = nothing_u64, .yield_deadline = no_u64,
    .yield_deadline_armed = no_i32, .mark_deadline_fired = nothing,
    .take_resume_pc = no_u32, .take_wai = no_bool, .run_vector = no_vector, .run_main_loop = no_main_loop,
    .reset_call_stack = nothing, .save_clean_point = nothing, .restore_clean_point = nothing,
    .owed_remainder = no_u64, .set_owed_remainder = nothing_u64, .discard_suspended_run = nothing,
    .opcode_pc = no_u32, .interp_pc = no_u32, .routine_name = no_routine,
    .call_depth = no_i32, .call_name = no_name, .stack_audit = nothing, .on_fiber = no_bool, .fiber_escape = nothing,
    .bridge_state_save = no_save, .bridge_state_load = no_load,
    .install_tables = no_tables, .fallback_reason = no_reason, .native_decomp_install = nothing,
    .coverage_set_ui_toggle = nothing_i32, .coverage_set_flush_hook = no_flush_hook,
    .coverage_set_entry_lookup = no_entry_lookup, .coverage_begin_capture = no_capture,
    .coverage_set_generation_digest = no_digest, .coverage_end_capture = nothing,
    .coverage_checkpoint_now = no_checkpoint, .coverage_checkpoint_tick = nothing,
};

template <typename F>
void take(F* slot, F given, F fallback) { *slot = given ? given : fallback; }

}  // namespace

CoreExecLink g_exec = k_defaults;

void core_set_exec_link(const CoreExecLink* l) {
    const CoreExecLink& d = k_defaults;
    if (!l) {
        g_exec = d;
        return;
    }
#define ZEP_TAKE(f) take(&g_exec.f, l->f, d.f)
    ZEP_TAKE(bus_timing_active); ZEP_TAKE(interp_active); ZEP_TAKE(apu_flush_pending);
    ZEP_TAKE(apu_flush_threshold); ZEP_TAKE(set_yield_deadline); ZEP_TAKE(yield_deadline);
    ZEP_TAKE(yield_deadline_armed); ZEP_TAKE(mark_deadline_fired); ZEP_TAKE(take_resume_pc);
    ZEP_TAKE(take_wai); ZEP_TAKE(run_vector); ZEP_TAKE(run_main_loop); ZEP_TAKE(reset_call_stack);
    ZEP_TAKE(save_clean_point); ZEP_TAKE(restore_clean_point); ZEP_TAKE(owed_remainder); ZEP_TAKE(set_owed_remainder);
    ZEP_TAKE(discard_suspended_run);
    ZEP_TAKE(opcode_pc); ZEP_TAKE(interp_pc); ZEP_TAKE(routine_name); ZEP_TAKE(call_depth); ZEP_TAKE(call_name); ZEP_TAKE(stack_audit); ZEP_TAKE(on_fiber);
    ZEP_TAKE(fiber_escape); ZEP_TAKE(bridge_state_save); ZEP_TAKE(bridge_state_load);
    ZEP_TAKE(install_tables); ZEP_TAKE(fallback_reason); ZEP_TAKE(native_decomp_install);
    ZEP_TAKE(coverage_set_ui_toggle); ZEP_TAKE(coverage_set_flush_hook); ZEP_TAKE(coverage_set_entry_lookup);
    ZEP_TAKE(coverage_begin_capture); ZEP_TAKE(coverage_set_generation_digest); ZEP_TAKE(coverage_end_capture);
    ZEP_TAKE(coverage_checkpoint_now); ZEP_TAKE(coverage_checkpoint_tick);
#undef ZEP_TAKE
}
