// What the console core uses of guest code execution (the translated-routine
// contract, the interpreter bridge, dispatch and coverage capture). Until
// that subsystem is built, core/exec_placeholder.cpp supplies inert
// versions; the real definitions replace them.
#pragma once

#include <cstdint>

struct CpuRegs;
struct DispatchRow;
struct RamGuardRow;

// Master cycles of the bus accesses of the instruction being executed by
// translated code (internal cycles not counted).
extern uint32_t insn_bus_cost;
// Name of the routine most recently entered or returned to; diagnostics only.
extern const char* current_routine_name;
// PC of the instruction the interpreter is executing (0 outside it).
extern uint32_t interp_current_pc;
// 24-bit address of the opcode most recently fetched by any core.
extern uint32_t cpu_opcode_pc24;

// Non-zero while the interpreter times its own bus accesses.
int32_t interp_bus_timing_active();
// 1 while the bridge interprets guest code (not inside a bounce).
int32_t bridge_interp_active();
// Runs the APU by the cycles the bridge owes it.
void lle_apu_flush_pending();
// Owed APU cycles that make a sync also flush the APU.
int64_t lle_apu_flush_threshold();
// Owed APU cycles accumulated by the bridge.
uint64_t lle_apu_owed_cycles();
void bridge_set_yield_deadline(uint64_t time);
uint64_t bridge_yield_deadline();
int32_t yield_deadline_armed();
void mark_deadline_fired();
void native_decomp_install();

void dispatch_install_tables(const DispatchRow* rows, uint32_t row_count, const RamGuardRow* guards,
                             uint32_t guard_count);
const char* dispatch_fallback_reason(uint32_t target, uint8_t mode);

using CoverageFlushHook = void (*)();
using CoverageEntryLookup = const char* (*)(uint32_t target, uint8_t mode);
void coverage_set_ui_toggle(int32_t on);
void coverage_set_flush_hook(CoverageFlushHook hook);
void coverage_set_entry_lookup(CoverageEntryLookup lookup);
void coverage_begin_capture(const char* rom_sha256, const char* module_id, const char* program_digest,
                            const char* mapper);
void coverage_set_generation_digest(const char* digest);
void coverage_end_capture();
int64_t coverage_checkpoint_now(const char* title);
