// Installs guest code execution into the console board below it, before
// main: the board's frame runner, scheduler, watchdog, save states and boot
// reach the bridge, fibers, the call stack and dispatch only through this
// table. Programs link this unit whole (zep_runtime).
#include "coproc/sa1.h"
#include "core/exec_link.h"
#include "cpu/coverage.h"
#include "cpu/bridge.h"
#include "cpu/cpu_core.h"
#include "cpu/dispatch.h"
#include "cpu/fiber.h"
#include "cpu/native_decomp.h"
#include "cpu/varn_stack.h"
#include "core/frame_runner.h"
#include "core/runtime.h"
#include "cpu/pre_opcode_hooks.h"
#include "cpu/routine.h"
#include "ppu/ppu_widescreen.h"

namespace {

// The clean point a frame starts from, which the watchdog returns to.
struct {
    BridgeSnapshot bridge;
    VarnCallStackSnapshot stack;
} s_clean;

void flush_pending() { lle_apu_flush_pending(); }
bool take_wai() { return interp_take_wai() != 0; }
void run_vector(CpuRegs* r, uint32_t vector) { interp_run_vector(r, vector); }
void save_clean_point() {
    bridge_snapshot(&s_clean.bridge);
    varn_stack_snapshot(&s_clean.stack);
}
void restore_clean_point() {
    bridge_restore(&s_clean.bridge);
    varn_stack_restore(&s_clean.stack);
}
uint64_t owed_remainder() { return bridge_bus()->apu_owed_remainder; }
void set_owed_remainder(uint64_t fraction) { bridge_bus()->apu_owed_remainder = fraction; }
uint32_t opcode_pc() { return cpu_opcode_pc24; }
uint32_t interp_pc() { return interp_current_pc; }
const char* routine_name() { return current_routine_name ? current_routine_name : "(none)"; }

const CoreExecLink k_link = {
    .bus_timing_active = interp_bus_timing_active,
    .interp_active = bridge_interp_active,
    .apu_flush_pending = flush_pending,
    .apu_flush_threshold = lle_apu_flush_threshold,
    .set_yield_deadline = bridge_set_yield_deadline,
    .yield_deadline = bridge_yield_deadline,
    .yield_deadline_armed = yield_deadline_armed,
    .mark_deadline_fired = mark_deadline_fired,
    .take_resume_pc = interp_resume_pc,
    .take_wai = take_wai,
    .run_vector = run_vector,
    .run_main_loop = fiber_run_main_loop,
    .reset_call_stack = varn_stack_reset,
    .save_clean_point = save_clean_point,
    .restore_clean_point = restore_clean_point,
    .owed_remainder = owed_remainder,
    .set_owed_remainder = set_owed_remainder,
    .discard_suspended_run = fiber_discard,
    .opcode_pc = opcode_pc,
    .interp_pc = interp_pc,
    .routine_name = routine_name,
    .call_depth = varn_stack_depth,
    .call_name = varn_stack_name,
    .stack_audit = stack_balance_audit,
    .on_fiber = fiber_on_fiber,
    .fiber_escape = fiber_escape,
    .bridge_state_save = bridge_state_save,
    .bridge_state_load = bridge_state_load,
    .install_tables = dispatch_install_tables,
    .fallback_reason = dispatch_fallback_reason,
    .native_decomp_install = native_decomp_install,
    .coverage_set_ui_toggle = coverage_set_ui_toggle,
    .coverage_set_flush_hook = coverage_set_flush_hook,
    .coverage_set_entry_lookup = coverage_set_entry_lookup,
    .coverage_begin_capture = coverage_begin_capture,
    .coverage_set_generation_digest = coverage_set_generation_digest,
    .coverage_end_capture = coverage_end_capture,
    .coverage_checkpoint_now = coverage_checkpoint_now,
    .coverage_checkpoint_tick = coverage_checkpoint_tick,
};

// The game's widescreen renderer in the picture unit reaches the work RAM,
// the frame counter, the hook table, the translated code's PC hook and the
// replay pass's line callback through this link.
uint8_t* ws_wram() { return g_cpu.ram; }
uint32_t ws_frame() { return frame_counter; }
void ws_set_pc_hook(WidescreenHookFn hook) { pc_hook = hook; }
void ws_set_line_callback(WidescreenLineFn callback) { frame_set_line_callback(callback); }

const WidescreenLink k_wide_link = {
    .wram = ws_wram,
    .frame = ws_frame,
    .add_pre_opcode_hook = interp_add_pre_opcode_hook,
    .set_pc_hook = ws_set_pc_hook,
    .set_line_callback = ws_set_line_callback,
};

// The SA-1's own interpreter reports its instructions' costs too.
bool sa1_capture_active() { return coverage_enabled() != 0; }
void sa1_record_cost(int processor, uint32_t pc24, int mode, int e, int cycles) {
    coverage_record_cost(uint8_t(processor), pc24, uint8_t(mode), uint8_t(e), uint32_t(cycles < 1 ? 1 : cycles));
}
const Sa1CoverageLink k_sa1_coverage = {sa1_capture_active, sa1_record_cost};

struct Install {
    Install() {
        core_set_exec_link(&k_link);
        widescreen_link(k_wide_link);
        sa1_set_coverage_link(&k_sa1_coverage);
    }
};
const Install s_install;

}  // namespace
