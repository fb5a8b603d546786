// What the console board needs of guest code execution. The board sits below
// the interpreter, the bridge, dispatch and fibers, so it reaches them only
// through this table, which the execution layer (cpu/) installs at start-up.
// Every entry left unset behaves as a console with no guest code running:
// nothing is owed or armed, a vector or main loop returns at once, snapshots
// keep nothing, coverage capture is off.
#pragma once

#include <cstdint>

struct CpuRegs;
struct DispatchRow;
struct RamGuardRow;

using CoverageFlushHook = void (*)();
using CoverageEntryLookup = const char* (*)(uint32_t target, uint8_t mode);

struct CoreExecLink {
    // --- bus and scheduler ---
    int32_t (*bus_timing_active)();        // the interpreter times its own bus accesses
    int32_t (*interp_active)();            // the bridge interprets guest code (not in a bounce)
    void (*apu_flush_pending)();           // runs the APU by the cycles the bridge owes it
    int64_t (*apu_flush_threshold)();      // owed cycles that make a sync flush the APU
    void (*set_yield_deadline)(uint64_t master);
    uint64_t (*yield_deadline)();
    int32_t (*yield_deadline_armed)();
    void (*mark_deadline_fired)();
    // --- frame runner ---
    uint32_t (*take_resume_pc)();          // PC the main loop resumes at, 0 = none
    bool (*take_wai)();                    // the run stopped at a WAI
    void (*run_vector)(CpuRegs* r, uint32_t vector);
    uint32_t (*run_main_loop)(CpuRegs* r, uint32_t pc);
    void (*reset_call_stack)();
    void (*save_clean_point)();            // bridge and call stack before a frame
    void (*restore_clean_point)();         // after the watchdog abandoned one
    // The bridge's fraction of an SPC700 clock left from its last conversion
    // of CPU time into owed APU clocks.
    uint64_t (*owed_remainder)();
    void (*set_owed_remainder)(uint64_t fraction);
    void (*discard_suspended_run)();      // drops the main loop's suspended fiber run
    // --- diagnostics ---
    uint32_t (*opcode_pc)();               // 24-bit address of the opcode last fetched by any core
    uint32_t (*interp_pc)();               // PC the interpreter is executing, 0 outside it
    const char* (*routine_name)();         // routine most recently entered or returned to
    // --- watchdog ---
    int32_t (*call_depth)();
    const char* (*call_name)(int32_t level);
    void (*stack_audit)();
    bool (*on_fiber)();
    void (*fiber_escape)();
    // --- save states: the bridge's 584-byte block ---
    void (*bridge_state_save)(void* block);
    void (*bridge_state_load)(const void* block);
    // --- boot ---
    void (*install_tables)(const DispatchRow* rows, uint32_t row_count, const RamGuardRow* guards,
                           uint32_t guard_count);
    const char* (*fallback_reason)(uint32_t target, uint8_t mode);
    void (*native_decomp_install)();
    void (*coverage_set_ui_toggle)(int32_t on);
    void (*coverage_set_flush_hook)(CoverageFlushHook hook);
    void (*coverage_set_entry_lookup)(CoverageEntryLookup lookup);
    void (*coverage_begin_capture)(const char* rom_sha256, const char* module_id, const char* program_digest,
                                   const char* mapper);
    void (*coverage_set_generation_digest)(const char* digest);
    void (*coverage_end_capture)();
    int64_t (*coverage_checkpoint_now)(const char* title);
    // --- frame runner, after the frame counter moved ---
    void (*coverage_checkpoint_tick)();
};

// Copies the table; null entries (or a null table) take the do-nothing
// defaults.
void core_set_exec_link(const CoreExecLink* link);
// The installed table, every entry callable.
extern CoreExecLink g_exec;

// Values the execution layer keeps current and the board reads on its hot
// paths; they live here so that reading them is a load, not a call.
// Master cycles of the bus accesses of the instruction being executed by
// translated code (internal cycles not counted).
extern uint32_t insn_bus_cost;
// Master cycles the bridge has charged and not yet run on the APU.
extern uint64_t apu_owed_cycles;
