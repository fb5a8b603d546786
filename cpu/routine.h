// The contract every translated routine keeps, and the one header generated
// code includes. A mode variant is a host function (CpuRegs*) -> routine
// result; it charges master cycles for every instruction, tests the deadline
// after each, reaches memory only through the bus, and leaves through the
// return protocol. The helpers below are the shapes a translator emits into
// each unit; the runtime halves live in cpu/varn_stack.* and cpu/varn_calls.*.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/bus.h"
#include "core/deadline.h"
#include "core/exec_link.h"
#include "core/frame_marks.h"
#include "core/guest_helpers.h"
#include "core/write_log.h"
#include "core/cpu_regs.h"
#include "cpu/dispatch_rows.h"
#include "cpu/varn_calls.h"
#include "cpu/varn_stack.h"

// --- routine results ---
// NORMAL: ordinary return. SKIP_n (n > 0): non-local return; the direct
// caller returns n - 1 at once. TRAP_YIELD: a yield is unwinding; a yield is
// recognised by the bridge's armed unwind, never by this value.
constexpr uint32_t NORMAL = 0;
constexpr uint32_t SKIP_1 = 1;
constexpr uint32_t SKIP_2 = 2;
constexpr uint32_t TRAP_YIELD = 0x40000000u;

// Entry mode of a variant: (M << 1) | X.
enum EntryMx : uint8_t { M0X0 = 0, M0X1 = 1, M1X0 = 2, M1X1 = 3 };

using RoutineFn = TranslatedRoutine;

// --- values shared with the runtime ---
// insn_bus_cost and apu_owed_cycles live with the board (core/exec_link.h),
// which reads them on its hot paths.
// Guest-PC hook of translated code (the widescreen renderer installs it);
// called with the 24-bit PC of a hooked instruction after its effects.
using PcHookFn = void (*)(CpuRegs* r, uint32_t pc24);
extern PcHookFn pc_hook;

// Per-entry DRAM-refresh accounting and the frame watchdog.
void WatchdogCheck();

// Bridge and fibers.
uint32_t fiber_suspend(CpuRegs* r, uint32_t resume_pc24);  // 0: suspended and resumed
uint32_t trap_yield(CpuRegs* r, uint32_t resume_pc24);     // always TRAP_YIELD
int32_t bridge_sched_active();
int32_t fiber_poll_point(CpuRegs* r, uint32_t pc24);  // routine result, or -1

// Dispatch and the interpreter fallbacks. Targets and sites are 24-bit.
uint32_t dispatch_pc24(CpuRegs* r, uint32_t target, uint16_t s_value, uint32_t source);
uint32_t dispatch_call(CpuRegs* r, uint32_t target, uint32_t source, uint8_t hrv,
                       uint32_t* resume_out);
int has_compiled_entry(CpuRegs* r, uint32_t target);
uint32_t interp_continue(CpuRegs* r, uint32_t target, uint32_t site, uint16_t entry_s,
                         uint8_t hrv, uint8_t site_kind);
uint32_t interp_jump(CpuRegs* r, uint32_t target, uint32_t site, uint16_t fallback_s);
uint32_t interp_at_return_target(CpuRegs* r, uint32_t target, uint32_t site);
uint32_t interp_call(CpuRegs* r, uint32_t target, uint32_t site, uint8_t ret_size,
                     uint32_t* resume_out);
uint32_t interp_run_routine(CpuRegs* r, uint32_t target);
uint32_t interp_indirect_dispatch(CpuRegs* r, uint32_t target, uint32_t site, uint16_t entry_s,
                                  uint8_t hrv);
int32_t bounce_owner_frame();
int32_t bounce_return_crosses_owner(uint16_t s_return, uint16_t s_after);

// What the contract reaches outside itself: the bus at call and return
// boundaries, the deadline and watchdog, fibers and yields, dispatch and the
// interpreter fallbacks (the call stack has its own, VarnStackLink). The
// helpers below call each of them by name, as translated bodies call the
// inline bus: a program has one implementation of each and pays no
// indirection for it. The link is the seam for tests only: a test program
// that compiles routines with ZEP_ROUTINE_SEAM defined gets helpers that
// call through `g_routine_link`, where it installs recording fakes (the
// contract tests do). The return rows past the ordinary return
// (cpu/varn_calls.cpp) are compiled once in the library, so they always
// call through the link; they run only on returns that are not ordinary.
// Every slot starts at the real function.
struct RoutineLink {
    uint8_t (*bus_read8)(CpuRegs* r, uint8_t bank, uint16_t addr);
    uint16_t (*bus_read16)(CpuRegs* r, uint8_t bank, uint16_t addr);
    void (*bus_write8)(CpuRegs* r, uint8_t bank, uint16_t addr, uint8_t value);
    void (*bus_write16)(CpuRegs* r, uint8_t bank, uint16_t addr, uint16_t value);
    uint8_t (*bus_peek8)(CpuRegs* r, uint32_t addr24);
    uint8_t (*bus_memsel)();
    uint32_t (*deadline_check)(CpuRegs* r);
    void (*routine_entry_hook)(const char* name);
    void (*watchdog_check)();
    uint32_t (*fiber_suspend)(CpuRegs* r, uint32_t resume_pc24);
    uint32_t (*trap_yield)(CpuRegs* r, uint32_t resume_pc24);
    int32_t (*bridge_sched_active)();
    int32_t (*fiber_poll_point)(CpuRegs* r, uint32_t pc24);
    uint32_t (*dispatch_pc24)(CpuRegs* r, uint32_t target, uint16_t s_value, uint32_t source);
    uint32_t (*dispatch_call)(CpuRegs* r, uint32_t target, uint32_t source, uint8_t hrv,
                              uint32_t* resume_out);
    int (*has_compiled_entry)(CpuRegs* r, uint32_t target);
    uint32_t (*interp_continue)(CpuRegs* r, uint32_t target, uint32_t site, uint16_t entry_s,
                                uint8_t hrv, uint8_t site_kind);
    uint32_t (*interp_jump)(CpuRegs* r, uint32_t target, uint32_t site, uint16_t fallback_s);
    uint32_t (*interp_at_return_target)(CpuRegs* r, uint32_t target, uint32_t site);
    uint32_t (*interp_call)(CpuRegs* r, uint32_t target, uint32_t site, uint8_t ret_size,
                            uint32_t* resume_out);
    uint32_t (*interp_run_routine)(CpuRegs* r, uint32_t target);
    uint32_t (*interp_indirect_dispatch)(CpuRegs* r, uint32_t target, uint32_t site,
                                         uint16_t entry_s, uint8_t hrv);
    int32_t (*bounce_owner_frame)();
    int32_t (*bounce_return_crosses_owner)(uint16_t s_return, uint16_t s_after);
};
extern RoutineLink g_routine_link;
// Installs `link`, or the real functions again when null.
void routine_set_link(const RoutineLink* link);

// A neighbour of the contract as the helpers call it: by name in programs,
// through the link where a test compiles its routines with the seam.
#if defined(ZEP_ROUTINE_SEAM)
#define VARN_CALL(slot) g_routine_link.slot
#define VARN_WATCHDOG_CHECK g_routine_link.watchdog_check
#else
#define VARN_CALL(slot) slot
#define VARN_WATCHDOG_CHECK WatchdogCheck
#endif

// The address write log's halt calls the post-mortem hook with (512,
// stderr) before it exits; the program installs the interpreter's dump
// there before main.
void interp_postmortem_dump(int n, FILE* f);


// ===================================================================
// Unit helpers (each unit uses the shapes it needs; all static inline)
// ===================================================================

// Master cycles of one CPU access to a 24-bit address.
static inline uint32_t access_cycles(uint32_t addr24) {
    const uint32_t bank = (addr24 >> 16) & 0xFF;
    const uint32_t a = addr24 & 0xFFFF;
    const uint32_t fast = VARN_CALL(bus_memsel)() ? 6 : 8;
    if (bank & 0x40) return (bank & 0x80) ? fast : 8;  // $40-$7F slow, $C0-$FF by MEMSEL
    if (a & 0x8000) return (bank & 0x80) ? fast : 8;
    if (a < 0x2000) return 8;
    if (a < 0x4000) return 6;
    if (a < 0x4200) return 12;
    if (a < 0x6000) return 6;
    return 8;
}

// Master cycles of one program fetch in the current bank: translated code
// lives in ROM at $8000 and up, so only MEMSEL and PB >= $80 matter.
static inline uint32_t prog_cycles(const CpuRegs* r) {
    return (r->PB & 0x80) && VARN_CALL(bus_memsel)() ? 6 : 8;
}

// Side-effect-free read used to learn an indirect operand's final address.
static inline uint8_t peek8(CpuRegs* r, uint32_t addr24) {
    if (addr24 <= 0x1FFF) return r->ram[addr24];
    return VARN_CALL(bus_peek8)(r, addr24);
}

// The combined test of the two counters that force a sync.
static inline bool deadline_due(const CpuRegs* r) {
    return (r->master >= next_deadline) | (apu_owed_cycles >= apu_flush_threshold);
}

static inline uint32_t deadline_poll(CpuRegs* r) { return deadline_due(r) ? VARN_CALL(deadline_check)(r) : 0; }

// Charge an instruction; nonzero when the routine must stop.
static inline uint32_t tick(CpuRegs* r, uint32_t cpu_cycles, uint32_t master_cycles) {
    r->cycles += cpu_cycles;
    r->master += master_cycles;
    apu_owed_cycles += master_cycles;
    return deadline_poll(r);
}
static inline uint32_t tick2(CpuRegs* r, uint32_t m) { return tick(r, 2, m); }
static inline uint32_t tick3(CpuRegs* r, uint32_t m) { return tick(r, 3, m); }
static inline uint32_t tick4(CpuRegs* r, uint32_t m) { return tick(r, 4, m); }
static inline uint32_t tick5(CpuRegs* r, uint32_t m) { return tick(r, 5, m); }
static inline uint32_t tick6(CpuRegs* r, uint32_t m) { return tick(r, 6, m); }
static inline uint32_t tick8(CpuRegs* r, uint32_t m) { return tick(r, 8, m); }

// Charge of an instruction that leaves the routine or enters another one:
// a passed deadline is reported to the scheduler but the answer is ignored
// (the next prologue or the caller's post-call test stops instead).
static inline void tick_transfer(CpuRegs* r, uint32_t cpu_cycles, uint32_t master_cycles) {
    (void)tick(r, cpu_cycles, master_cycles);
}
// Transfers through a pointer read from memory do not test at all.
static inline void tick_untested(CpuRegs* r, uint32_t cpu_cycles, uint32_t master_cycles) {
    r->cycles += cpu_cycles;
    r->master += master_cycles;
    apu_owed_cycles += master_cycles;
}

// The guest PCs that carry a hook in this family. A unit's hooked charge
// helpers test the subset that lies in that unit (template arguments).
constexpr uint32_t k_hooked_pcs[] = {0xC0A033, 0xC0A5C2, 0xC0A5CF, 0xC0A727, 0xC0A7AE,
                                     0xC0B618, 0xC0B69F, 0xC0B915, 0xC0BB98};

template <uint32_t... Pcs>
static inline uint32_t tick_hooked(CpuRegs* r, uint32_t cpu_cycles, uint32_t master_cycles,
                                   uint32_t pc24) {
    if (pc_hook && ((pc24 == Pcs) || ...)) pc_hook(r, pc24);
    return tick(r, cpu_cycles, master_cycles);
}
template <uint32_t N, uint32_t... Pcs>
static inline uint32_t tickN_hooked(CpuRegs* r, uint32_t master_cycles, uint32_t pc24) {
    return tick_hooked<Pcs...>(r, N, master_cycles, pc24);
}

// Where a pulled return address leads: address + 1 within its bank.
static inline uint32_t return_target(uint32_t bank, uint8_t lo, uint8_t hi) {
    return bank << 16 | (((uint32_t(hi) << 8 | lo) + 1) & 0xFFFF);
}

static inline uint8_t entry_mx(const CpuRegs* r) { return uint8_t((r->m & 1) << 1 | (r->x & 1)); }

// ===================================================================
// Prologue, stops, calls and returns
// ===================================================================

// A variant's local copies from its prologue.
struct VarnFrame {
    uint32_t entry_pc;  // (PB << 16) | entry offset, PB as found
    uint32_t expected;  // expected return target (JSR and JSL frames only)
    uint16_t entry_s;   // S at entry, or the one handed over by a handshake
    uint8_t kind;       // frame kind
};

// A passed deadline at an instruction boundary: suspend the main-loop fiber
// there, or unwind. Returns 0 to continue, else the routine's result.
static inline uint32_t varn_stop(CpuRegs* r, uint32_t resume_pc24) {
    if (VARN_CALL(fiber_suspend)(r, resume_pc24) == 0) return 0;
    varn_stack_pop_yield();
    return VARN_CALL(trap_yield)(r, resume_pc24);
}

// The deadline test after an ordinary instruction.
static inline uint32_t varn_test(CpuRegs* r, uint32_t next_pc24) {
    return deadline_poll(r) ? varn_stop(r, next_pc24) : 0;
}

// Entry prologue. Returns 0 when the body runs, else the routine's result
// (the level is already popped).
static inline uint32_t varn_enter(CpuRegs* r, const char* name, uint16_t entry_offset,
                                  VarnFrame* f) {
    f->entry_pc = uint32_t(r->PB) << 16 | entry_offset;
    current_routine_name = name;
    varn_stack_push(name);
    VARN_CALL(routine_entry_hook)(name);
    if (uint32_t y = varn_test(r, f->entry_pc)) return y;
    f->entry_s = r->S;
    f->kind = r->hrv;
    if (hrv_take(&f->entry_s, &f->kind)) r->hrv = f->kind;
    f->expected = 0xFFFFFFFFu;
    if (f->kind == HRV_JSR || f->kind == HRV_JSL) {
        // Routines without a return instruction still make these reads.
        const uint8_t lo = VARN_CALL(bus_read8)(r, 0, uint16_t(f->entry_s + 1));
        const uint8_t hi = VARN_CALL(bus_read8)(r, 0, uint16_t(f->entry_s + 2));
        const uint32_t bank = f->kind == HRV_JSL ? VARN_CALL(bus_read8)(r, 0, uint16_t(f->entry_s + 3)) : r->PB;
        f->expected = return_target(bank, lo, hi);
    }
    varn_stack_set_entry_s(f->entry_s);
    VARN_WATCHDOG_CHECK();
    if (uint32_t y = varn_test(r, f->entry_pc)) return y;
    r->sync = r->master;
    return 0;
}

// Variant of `v` for the live mode, or null.
static inline RoutineFn varn_pick(const RoutineFn v[4], const CpuRegs* r) { return v[entry_mx(r)]; }

// JSR abs / JSL long to a translated routine, after its charge. `site` is
// the call instruction's 24-bit address; the return address pushed is that
// of its last byte. Returns the callee's result (the caller then applies
// varn_after_call).
static inline uint32_t varn_call(CpuRegs* r, const RoutineFn v[4], uint32_t callee24,
                                 uint32_t site24, uint8_t ret_size) {
    const uint16_t ret = uint16_t(site24 + ret_size);
    const uint8_t caller_pb = r->PB;
    if (ret_size == 3) {
        VARN_CALL(bus_write8)(r, 0, r->S, caller_pb);
        VARN_CALL(bus_write8)(r, 0, uint16_t(r->S - 1), uint8_t(ret >> 8));
        VARN_CALL(bus_write8)(r, 0, uint16_t(r->S - 2), uint8_t(ret));
        r->S = uint16_t(r->S - 3);
        r->hrv = HRV_JSL;
        r->PB = uint8_t(callee24 >> 16);
    } else {
        VARN_CALL(bus_write8)(r, 0, r->S, uint8_t(ret >> 8));
        VARN_CALL(bus_write8)(r, 0, uint16_t(r->S - 1), uint8_t(ret));
        r->S = uint16_t(r->S - 2);
        r->hrv = HRV_JSR;
    }
    RoutineFn fn = varn_pick(v, r);
    const uint32_t res = fn ? fn(r) : VARN_CALL(interp_call)(r, callee24, site24, ret_size, nullptr);
    if (ret_size == 3) r->PB = caller_pb;
    return res;
}

// A computed call (a jump through a pointer right after the routine pushed
// its own return address, taken as a call) to a target the translator did
// not predict: dispatch decides, PB kept around it. Predicted targets use
// varn_call_pushed. Both return the callee's result for varn_after_call.
static inline uint32_t varn_computed_call(CpuRegs* r, uint16_t target, uint32_t site24) {
    const uint8_t caller_pb = r->PB;
    const uint32_t res = VARN_CALL(dispatch_call)(r, uint32_t(caller_pb) << 16 | target, site24, HRV_JSR, nullptr);
    r->PB = caller_pb;
    return res;
}
static inline uint32_t varn_call_pushed(CpuRegs* r, const RoutineFn v[4], uint32_t target24,
                                        uint32_t site24) {
    RoutineFn fn = varn_pick(v, r);
    return fn ? fn(r) : VARN_CALL(interp_call)(r, target24, site24, 2, nullptr);
}

// After a call returned NORMAL: watchdog, the deadline test at the return
// PC, and the new sync point. Nonzero: the routine's result.
static inline uint32_t varn_after_call(CpuRegs* r, uint32_t return_pc24) {
    VARN_WATCHDOG_CHECK();
    if (uint32_t y = varn_test(r, return_pc24)) return y;
    r->sync = r->master;
    return 0;
}

// JMP/JML to a translated routine's entry: the target inherits the frame.
static inline uint32_t varn_tail_jump(CpuRegs* r, const VarnFrame* f, const RoutineFn v[4],
                                      uint32_t target24, uint32_t site24) {
    r->PB = uint8_t(target24 >> 16);
    r->hrv = f->kind;
    RoutineFn fn = varn_pick(v, r);
    if (!fn) {
        // No variant for the live mode: the interpreter runs the target
        // under the same frame.
        varn_stack_pop();
        return VARN_CALL(interp_indirect_dispatch)(r, target24, site24, f->entry_s, f->kind);
    }
    hrv_arm(f->entry_s, f->kind);
    const uint32_t res = fn(r);
    varn_stack_pop();
    return res;
}

// JMP/JML through a pointer, to a target the translator predicted.
static inline uint32_t varn_predicted_jump(CpuRegs* r, const VarnFrame* f, const RoutineFn v[4],
                                           uint32_t target24, uint32_t site24) {
    r->PB = uint8_t(target24 >> 16);
    RoutineFn fn = varn_pick(v, r);
    uint32_t res;
    if (fn) {
        hrv_arm(f->entry_s, f->kind);
        res = fn(r);
    } else {
        res = VARN_CALL(interp_indirect_dispatch)(r, target24, site24, f->entry_s, f->kind);
    }
    varn_stack_pop();
    return res;
}

// ... and to a target it did not predict.
static inline uint32_t varn_unpredicted_jump(CpuRegs* r, const VarnFrame* f, uint32_t target24,
                                             uint32_t site24) {
    varn_stack_pop();
    return VARN_CALL(interp_indirect_dispatch)(r, target24, site24, f->entry_s, f->kind);
}

// An instruction the translation did not cover: the interpreter runs the
// rest of the routine under its frame.
static inline uint32_t varn_uncovered(CpuRegs* r, const VarnFrame* f, uint32_t pc24) {
    varn_stack_pop();
    return VARN_CALL(interp_continue)(r, pc24, pc24, f->entry_s, f->kind, 1);
}

// RTS (ret_size 2) or RTL (3), after its charge: pull the return address
// and decide where control goes. The ordinary return stays inline.
static inline uint32_t varn_return(CpuRegs* r, const VarnFrame* f, uint8_t ret_size,
                                   uint32_t site24) {
    const uint16_t s_r = r->S;
    const uint8_t lo = VARN_CALL(bus_read8)(r, 0, uint16_t(s_r + 1));
    const uint8_t hi = VARN_CALL(bus_read8)(r, 0, uint16_t(s_r + 2));
    const uint32_t bank = ret_size == 3 ? VARN_CALL(bus_read8)(r, 0, uint16_t(s_r + 3)) : r->PB;
    r->S = uint16_t(s_r + ret_size);
    const uint32_t target = return_target(bank, lo, hi);
    if (s_r == f->entry_s && f->kind == ret_size && target == f->expected) {
        varn_stack_pop();
        return NORMAL;
    }
    return varn_return_slow(r, f->entry_s, f->kind, ret_size, site24, s_r, target);
}

// RTI, after its 7-cycle charge: pull P, skip the return address unread.
static inline uint32_t varn_rti(CpuRegs* r) {
    r->S = uint16_t(r->S + 1);
    r->P = VARN_CALL(bus_read8)(r, 0, r->S);
    unpack_p(r);
    if (r->x) {
        r->X &= 0x00FF;
        r->Y &= 0x00FF;
    }
    r->S = uint16_t(r->S + (r->e ? 2 : 3));
    varn_stack_pop();
    return NORMAL;
}

// Void alias: the variant for the live mode, or the interpreter. A
// non-local return reaching an alias is a translation fault and aborts.
static inline uint32_t varn_alias(CpuRegs* r, const char* alias_name, const RoutineFn v[4],
                                  uint32_t routine24) {
    RoutineFn fn = varn_pick(v, r);
    const uint32_t res = fn ? fn(r) : VARN_CALL(interp_run_routine)(r, routine24);
    if (res != 0) varn_alias_leak(res, alias_name);
    return NORMAL;
}
