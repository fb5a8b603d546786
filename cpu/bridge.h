// The interpreter bridge: runs guest code on the 65816 interpreter core
// wherever translated routines do not reach, hands every call and jump
// that has a translation back to translated code (a bounce), charges
// master-cycle time per bus cycle, keeps the APU in step around its ports,
// and carries yields from deep inside translated code back to the run that
// can continue at the resume PC. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cpu/routine.h"

struct CpuCore;

// --- process-wide bookkeeping -----------------------------------------------
// The PC of the instruction being interpreted lives in the global
// `interp_current_pc`; the board reads it through its exec link.
extern uint32_t interp_current_pc;

struct BridgeState {
    int32_t run_depth;           // interpreter runs now active
    int32_t sched_depth;         // active runs with a non-zero yield PC
    int32_t sched_run_depth;     // run_depth of the scheduler run (0 none)
    int32_t nested_yield_pc;     // innermost yield-PC run's yield PC
    uint16_t nested_flag_addr;
    uint8_t nested_flag_want;
    int32_t bounce_owner_depth;  // run whose bounce is executing translated code
    int32_t bounce_owner_level;  // call-stack depth at that bounce (-1 none)
    int16_t run_exit_s;          // s_exit of the innermost run
    int32_t run_exit_s_valid;
    int32_t run_has_yield;
    int32_t unwind_armed;        // a pending yield unwind
    uint32_t unwind_pc;          // where the guest resumes
    int32_t unwind_depth;        // run_depth that consumes it
    int32_t unwind_fired;        // a deadline fired it
    int32_t deadline_fired;
    uint32_t last_resume_pc;
    uint32_t wai_flag;
    uint32_t quiescent_flag;
    uint64_t yield_deadline;     // master time; 0 none
    uint32_t interp_active;      // 1 while a run executes (0 inside a bounce)
};
BridgeState* bridge_state();

// --- runs -------------------------------------------------------------------
// One run; result 1 normal end, 0 gave up (step cap, contained bail),
// n + 2 for a SKIP_n that reaches past the run. A pending yield unwind is
// reported through BridgeState. yield_pc: 0 plain, -2 scheduler, else a
// yield PC watching the byte at bank 0 flag_addr for flag_want.
int32_t interp_bridge_run(CpuRegs* r, uint32_t pc, uint16_t s_exit, uint32_t* first_target_out,
                          uint32_t* resume_out, int32_t yield_pc, uint16_t flag_addr, uint8_t flag_want,
                          int32_t bounce_first, const uint32_t* stop_pcs, int32_t stop_count, int32_t top_level);
int32_t interp_run_at(CpuRegs* r, uint32_t pc, uint16_t s_exit, uint32_t* first_target_out, uint32_t* resume_out,
                      int32_t yield_pc, uint16_t flag_addr, uint8_t flag_want, int32_t top_level);
int32_t interp_run_scheduled(CpuRegs* r, uint32_t pc);
void interp_run_vector(CpuRegs* r, uint32_t pc);
int32_t interp_run_plain(CpuRegs* r, uint32_t pc);
int32_t interp_run_until_flag(CpuRegs* r, uint32_t pc, int32_t yield_pc, uint16_t flag_addr, uint8_t flag_want);
int32_t interp_run_until_clear(CpuRegs* r, uint32_t pc, int32_t yield_pc, uint16_t flag_addr);
int32_t interp_run_to_stops(CpuRegs* r, uint32_t pc, uint16_t s_exit, const uint32_t* stop_pcs, int32_t stop_count);

// Effective step cap: ORVIK_INTERP_STEP_CAP (at least 1000), else 2,000,000.
int64_t interp_step_cap();
// Name of the call-stack level of an interpreter run at pc: "interp@$%06X".
const char* interp_level_name(uint32_t pc);

// --- fallbacks (routine results) beyond those in cpu/routine.h ----------------
uint32_t interp_call_pushed(CpuRegs* r, uint32_t target, uint32_t site);
uint32_t interp_continue_or_yield(CpuRegs* r, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv,
                                  uint8_t site_kind);
uint32_t interp_bank_miss(CpuRegs* r, uint32_t site, uint16_t entry_s, uint8_t hrv);
uint32_t interp_run_nested(CpuRegs* r, uint32_t target);

// --- bus access and APU timing ----------------------------------------------
struct ReadChangeEntry {
    uint32_t addr;  // 24-bit
    uint8_t value;
    uint8_t valid;
    uint8_t filler[2];
};
static_assert(sizeof(ReadChangeEntry) == 8);
constexpr uint32_t BRIDGE_CHANGE_SLOTS = 64;

struct BridgeBus {
    uint64_t apu_owed_remainder;    // of the last master-to-APU conversion
    uint64_t bus_write_count;
    uint64_t watched_read_count;
    uint64_t watched_change_count;
    uint64_t io_read_count;         // reads outside work RAM that miss ROM
    uint64_t bus_timing_master;     // master cycles of this instruction's bus cycles
    uint32_t bus_timing_transfers;  // bus cycles of this instruction
    uint32_t bus_timing_active;
    ReadChangeEntry read_change_table[BRIDGE_CHANGE_SLOTS];
};
BridgeBus* bridge_bus();

// Core callbacks; `user` is the CpuRegs*.
uint8_t interp_bus_read8(void* user, uint32_t addr);
void interp_bus_write8(void* user, uint32_t addr, uint8_t value);
int interp_bus_read16(void* user, uint32_t addr, uint32_t addr_hi, uint16_t* out);
int interp_bus_write16(void* user, uint32_t addr, uint32_t addr_hi, uint16_t value, int high_first);
// The same for pre-opcode hooks and native fast paths.
uint8_t bridge_bus_read8(CpuRegs* r, uint32_t addr);
void bridge_bus_write8(CpuRegs* r, uint32_t addr, uint8_t value);
uint16_t bridge_bus_read16(CpuRegs* r, uint32_t addr, uint32_t addr_hi);
void bridge_bus_write16(CpuRegs* r, uint32_t addr, uint32_t addr_hi, uint16_t value, int high_first);
void interp_bus_timing_begin(CpuRegs* r);
void interp_bus_timing_end(CpuRegs* r, int32_t cycles, uint64_t* last_writes, uint64_t* last_changes);
// Turns one instruction's CPU cycles into master time (bus cycles at their
// access cost, the rest at 6) and brings the console and the APU along.
void bridge_charge_instruction(CpuRegs* r, int32_t cycles);
uint64_t bridge_watched_change_count();
int32_t interp_bus_timing_active();
void bridge_read_tracking_reset();

void interp_store_regs(const CpuCore* core, CpuRegs* r);
void interp_load_core(CpuCore* core, const CpuRegs* r);  // every register and flag; PC kept
void interp_regs_out(CpuRegs* r, const CpuCore* core, uint32_t pc, int32_t yield_mode, uint8_t reason);

// ORVIK_LLE_APU_FLUSH_THRESH (strtoll base 0, negative 0), else 1024.
int64_t lle_apu_flush_threshold();
void lle_apu_flush_pending(CpuRegs* r);
void lle_apu_flush_pending();  // on g_cpu
void lle_apu_flush(CpuRegs* r);
uint64_t lle_apu_owed_cycles();

// --- yields, resume PCs, trap-yield -------------------------------------------
enum ResumeReason : uint8_t {
    RESUME_IRQ_PENDING = 0,
    RESUME_DEADLINE = 1,
    RESUME_D9_IRQ = 2,
    RESUME_D9_DEADLINE = 3,
    RESUME_QUIESCENT = 4,
    RESUME_STABLE_POLL = 5,
    RESUME_JOYPAD_WAIT = 6,
    RESUME_NESTED_HANDOFF = 7,
    RESUME_YIELD_FLAG = 8,
    RESUME_WAI = 9,
    RESUME_DEADLINE_UNWIND = 10,
    RESUME_YIELD_UNWIND = 11,
    RESUME_YIELD_PRIMITIVE = 12,
    RESUME_STEP_CAP = 13,
    RESUME_EXTERNAL = 14,
    RESUME_ROLLBACK = 15,
};
enum ResumeKind : uint8_t { RESUME_KIND_SET = 0, RESUME_KIND_UNWIND_ARM = 1, RESUME_KIND_UNWIND_CONSUME = 2,
                            RESUME_KIND_RESTORE = 3 };

struct ResumeLogEntry {
    uint32_t from_pc;
    uint32_t to_pc;
    uint32_t frame;
    uint16_t s;
    uint8_t reason;
    uint8_t kind;
    uint8_t run_depth;
    uint8_t sched_depth;
    uint8_t filler[2];
};
static_assert(sizeof(ResumeLogEntry) == 20);
constexpr uint32_t RESUME_LOG_CAPACITY = 1024;

const char* resume_reason_name(uint32_t reason);  // "?" above 15
const char* resume_kind_name(uint32_t kind);      // "?" above 3
void resume_log_set(uint32_t pc, uint8_t reason, uint16_t s);
void resume_log_arm_unwind(uint32_t pc, int32_t depth, int32_t fired, uint8_t reason, uint16_t s);
void resume_log_consume(uint32_t from_pc, uint16_t s);  // clears the unwind
void resume_log_deadline(uint32_t pc, uint16_t s);
void resume_log_external(uint32_t pc);
void resume_log_restore(uint32_t from_pc, uint32_t to_pc);
uint64_t resume_log_count();
uint32_t resume_log_capacity();
int32_t resume_log_get(uint64_t index, ResumeLogEntry* out);

uint32_t interp_resume_pc();
uint32_t interp_take_wai();
uint32_t interp_take_quiescent();
int32_t bridge_interp_active();
void bridge_set_yield_deadline(uint64_t time);
uint64_t yield_deadline();
uint64_t bridge_yield_deadline();
int32_t yield_deadline_armed();
void mark_deadline_fired();
void clear_deadline_fired();
int32_t bridge_nested_deadline_pending();
int32_t deadline_diag(CpuRegs* r);

// --- state blocks -------------------------------------------------------------
constexpr uint32_t BRIDGE_STATE_SIZE = 584;
uint32_t bridge_state_size();
void bridge_state_save(void* buffer);        // BRIDGE_STATE_SIZE bytes, "XKWP"
void bridge_state_load(const void* buffer);  // a wrong magic is ignored

// What the fibers swap around a suspended run.
struct BridgeSnapshot {
    int32_t sched_depth;
    int32_t nested_yield_pc;
    uint16_t nested_flag_addr;
    uint8_t nested_flag_want;
    int32_t unwind_armed;
    uint32_t unwind_pc;
    int32_t unwind_depth;
    int32_t unwind_fired;
    int32_t deadline_fired;
    int32_t run_depth;
    int32_t bounce_owner_depth;
    int16_t run_exit_s;
    int32_t run_exit_s_valid;
    int32_t run_has_yield;
    int32_t bounce_owner_level;
    uint32_t interp_current_pc;
    uint32_t interp_active;
    int32_t sched_run_depth;
};
uint32_t bridge_snapshot_size();
void bridge_snapshot(BridgeSnapshot* out);
void bridge_restore(const BridgeSnapshot* in);

// Empty per-instruction hook (PC, A, X, Y); its call site stays.
void interp_step_hook(uint32_t pc, uint16_t a, uint16_t x, uint16_t y);
