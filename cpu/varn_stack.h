// The routine call stack: one level per translated routine (or interpreter
// run) that is live on the host stack, with the guest S at its entry, its
// frame kind and two marks. The return protocol reads it to tell an ordinary
// return from a non-local one; the fibers carry it across a switch through
// VarnCallStackSnapshot. Beside it sits the host-return handshake, by which a
// tail jump or a bounce hands its own frame to the routine it enters.
// Main thread only; no locks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/write_log.h"

constexpr int VARN_STACK_LEVELS = 64;

// Name of the routine most recently entered or returned to; "(none)" when
// the stack is empty. Every diagnostic prints it.
extern const char* current_routine_name;

// The 24-bit target published by a balanced return of a routine entered
// with HRV_TAIL_RETURN (or by the interpreter for such a frame);
// 0xFFFFFFFF = none. The bridge clears it before a jump bounce.
extern uint32_t tail_return_pc;

struct HostReturnHandshake {
    uint8_t valid;
    uint16_t entry_s;
    uint8_t hrv;
};

// Everything the fibers swap: the levels, the handshake, the nested
// interpreter depth, the current name, the write-log scope and CpuRegs.hrv.
// `refused` counts pushes refused at the cap that have not been popped yet;
// it sits in what would otherwise be padding, so the record stays 872 bytes.
struct VarnCallStackSnapshot {
    int32_t depth;
    int32_t refused;
    const char* name[VARN_STACK_LEVELS];
    uint16_t entry_s[VARN_STACK_LEVELS];
    uint8_t host_called[VARN_STACK_LEVELS];
    uint8_t hrv[VARN_STACK_LEVELS];
    uint8_t tail[VARN_STACK_LEVELS];
    uint8_t hs_valid;
    uint16_t hs_entry_s;
    uint8_t hs_hrv;
    int32_t nested_depth;
    const char* current_name;
    int32_t wlog_scope_level;
    uint8_t cpu_hrv;
};
static_assert(sizeof(VarnCallStackSnapshot) == 872);

// --- entry and exit of levels ---
// Push a translated routine's level, taking S and hrv from g_cpu. At the cap
// the push is refused (only the current name changes) unless
// ORVIK_STACK_CAP_ABORT exists, which prints the stack and aborts.
void varn_stack_push(const char* name);
// The same for an interpreter level (host_called 0).
void varn_stack_push_interp(const char* name);
// Pop the innermost level (a refused push is popped first, so push and pop
// stay paired past the cap). Returns the new current name.
const char* varn_stack_pop();
// Identical to varn_stack_pop; translated code calls it right before it
// returns TRAP_YIELD.
const char* varn_stack_pop_yield();
// Prologue step: the innermost level takes the routine's (possibly handed
// over) entry S. No-op when the stack is empty or the routine's own push was
// refused.
void varn_stack_set_entry_s(uint16_t entry_s);

// --- the host-return handshake ---
void hrv_arm(uint16_t entry_s, uint8_t hrv);
// With entry_s given: takes a pending handshake into *entry_s / *hrv and
// marks the innermost level tail; 1 when taken. With entry_s null: clears
// the innermost host_called mark, then takes the handshake if pending.
int32_t hrv_take(uint16_t* entry_s, uint8_t* hrv);
uint8_t hrv_pending();
void hrv_save(HostReturnHandshake* out);
void hrv_restore(const HostReturnHandshake* in);

// --- nested interpreter runs ---
void interp_nested_enter();
void interp_nested_leave();
bool interp_nested_active();

// --- frame start, reports, snapshots ---
// Empties the stack and the handshake at every frame start and arms the
// frame watchdog.
void varn_stack_reset();
void varn_stack_print();
void varn_stack_dump_match(FILE* f, uint16_t match_s);
void stack_balance_audit();
void stack_balance_json(FILE* f);
uint32_t varn_stack_snapshot_size();
uint8_t varn_stack_snapshot(VarnCallStackSnapshot* out);
void varn_stack_restore(const VarnCallStackSnapshot* in);

// --- read access for the return protocol and the bridge ---
int32_t varn_stack_depth();          // recorded levels, 0..64
int32_t varn_stack_refused();        // live refused pushes beyond the cap
const char* varn_stack_name(int32_t level);
uint16_t varn_stack_entry_s(int32_t level);
uint8_t varn_stack_hrv(int32_t level);
uint8_t varn_stack_host_called(int32_t level);
uint8_t varn_stack_tail(int32_t level);

// --- seams (routine write log, frame watchdog) ---
// What the call stack reaches beyond itself: the board's write log call
// scopes and the frame watchdog (cpu/watchdog.h). Every slot starts at the real function; a test
// installs recording fakes here.
struct VarnStackLink {
    bool (*wlog_wants_call)();
    void (*wlog_call_begin)(const char* name);
    void (*wlog_call_end)();
    void (*watchdog_arm)();
};
// Installs `link`, or the real functions again when null.
void varn_set_stack_link(const VarnStackLink* link);
