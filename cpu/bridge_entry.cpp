// Every way into the interpreter: the run wrapper that keeps BridgeState
// and the call stack consistent, the scheduler and vector entries, and the
// fallbacks of translated code with their coverage sites and the mapping
// of a run's result back into a routine result.
#include <cstdio>
#include <cstdlib>

#include "core/bus.h"
#include "core/shell_link.h"
#include "core/snes.h"
#include "cpu/bridge_internal.h"
#include "cpu/bridge_diag.h"

namespace {

// Must stay a power of two: the hash and the probe step in interp_level_name both wrap by masking
// with k_name_slots - 1.
constexpr uint32_t k_name_slots = 4096;

// Open-addressed table from a 24-bit PC to its printed name. Entries are not removed or rewritten
// once filled, so a returned name pointer stays valid for the whole process, which matters because
// the call stack and current_routine_name hold on to it. The separate used flag is needed since PC
// 0 is a legal key. A name takes 14 characters and a terminator, which fits in 20.
struct LevelNames {
    uint8_t used[k_name_slots];
    uint32_t pc[k_name_slots];
    char name[k_name_slots][20];
};
LevelNames s_names;

// -1 marks the target as not read yet. A parsed value is masked to 24 bits and so cannot be
// negative.
struct EntrySwitches {
    int64_t wlog_target = -1;  // ORVIK_WLOG_INTERP_TARGET, 24-bit
};
EntrySwitches s_sw;

// Packs e, m and x into bits 2, 1 and 0: e=0, m=1, x=0 gives 2, and all three set give 7. Callers
// take it before the run, because interpreted code can change these flags and the outcome has to
// be filed under the mode the site was entered with.
inline uint8_t site_mode(const CpuRegs* r) { return uint8_t((r->e & 1) << 2 | (r->m & 1) << 1 | (r->x & 1)); }

// The pending observation a fallback makes before its run.
void observe(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind) {
    coverage_count_tier_hit();
    coverage_observe_site(site & 0xFFFFFF, target & 0xFFFFFF, mode, kind, -1);
}

// An armed unwind or a WAI counts as a yield whatever f says. Otherwise 0 is a bail and every
// other value, skip codes included, is a completion. Call it straight after the run, while
// g_bridge still shows how that run ended.
void outcome(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind, int32_t f) {
    const int32_t o = (g_bridge.unwind_armed || g_bridge.wai_flag) ? OUTCOME_YIELDED
                      : f != 0                                      ? OUTCOME_COMPLETED
                                                                    : OUTCOME_BAIL;
    coverage_site_outcome(site & 0xFFFFFF, target & 0xFFFFFF, mode, kind, o);
}

// A zero yield_pc keeps the run out of the scheduler bookkeeping in interp_run_at, so an unwind
// armed inside it is still armed on return and the fallbacks can turn it into TRAP_YIELD.
inline int32_t plain_run(CpuRegs* r, uint32_t pc, uint16_t s_exit, uint32_t* first, uint32_t* resume) {
    return interp_run_at(r, pc, s_exit, first, resume, 0, 0, 0, 0);
}

// SKIP_n of a return that landed on a live ancestor's frame; at least 1.
inline uint32_t ancestor_skip_at_least_one(uint16_t s) {
    const int32_t n = return_ancestor_skip(s);
    return n > 0 ? uint32_t(n) : SKIP_1;
}

// The switch is parsed on the first call only. Both sides are cut to 24 bits, so bits above the
// bank byte do not affect the match.
bool scoped_target(uint32_t target) {
    if (s_sw.wlog_target < 0) {
        const char* v = bridge_env_wlog_interp_target();
        s_sw.wlog_target = v && *v ? int64_t(std::strtoul(v, nullptr, 16) & 0xFFFFFF) : 0xBB8CB5;
    }
    return (target & 0xFFFFFF) == uint32_t(s_sw.wlog_target);
}

// A run for a routine's remainder under its frame (interp_continue and
// interp_indirect_dispatch), with the write-log scope around it.
int32_t frame_run(CpuRegs* r, uint32_t target, uint16_t entry_s, uint32_t* first) {
    const bool scoped = scoped_target(target);
    if (scoped) wlog_call_begin("interp:scoped_target");
    const int32_t f = plain_run(r, target, entry_s, first, nullptr);
    if (scoped) wlog_call_end();
    return f;
}

// The result of a run for a routine's remainder, after the common rules.
uint32_t frame_result(CpuRegs* r, int32_t f, uint32_t site, uint16_t entry_s, uint8_t hrv) {
    // The unwind test comes first because an armed unwind makes both f and S provisional: the
    // routine has not finished.
    if (g_bridge.unwind_armed) return TRAP_YIELD;
    // Codes from 2 up carry a routine result offset by 2, so f = 3 returns 1. That leaves 0 for an
    // abandoned run and 1 for one that came back.
    if (f >= 2) return uint32_t(f - 2);
    if (f == 0) return abandon_balanced(r, site, entry_s, hrv);
    if (hrv == HRV_TAIL_RETURN && (r->S == uint16_t(entry_s + 2) || r->S == uint16_t(entry_s + 3))) {
        // The code returned past the frame: publish where it went.
        const uint8_t lo = bus_read8(r, 0, uint16_t(entry_s + 1));
        const uint8_t hi = bus_read8(r, 0, uint16_t(entry_s + 2));
        const uint32_t bank = r->S == uint16_t(entry_s + 3) ? bus_read8(r, 0, uint16_t(entry_s + 3)) : r->PB;
        // The popped bytes are read back from the stack, and the stored address is one short of
        // the return point. With entry_s $1FF0, $34 at $1FF1 and $12 at $1FF2, S = $1FF2 gives
        // $1235 in the current PB. With S = $1FF3 the bank comes from $1FF3 instead. The increment
        // wraps within the bank: $FFFF becomes $0000.
        tail_return_pc = (((uint32_t(hi) << 8 | lo) + 1) & 0xFFFF) | bank << 16;
        return NORMAL;
    }
    // S away from the expected return height may mean the code returned into a live ancestor. If
    // one is found its skip count goes up; if none is, the result stays NORMAL, unlike call_like,
    // which then skips at least one level.
    if (r->S != uint16_t(entry_s + hrv)) {
        const int32_t n = return_ancestor_skip(r->S);
        if (n > 0) return uint32_t(n);
    }
    return NORMAL;
}

// Runs a callee whose return address of ret_size bytes is already on the stack, so a balanced
// return ends at entry_s + ret_size: $1FED with 2 gives $1FEF.
uint32_t call_like(CpuRegs* r, uint32_t target, uint32_t site, uint8_t ret_size, uint32_t* resume_out) {
    const uint16_t entry_s = r->S;
    const uint8_t mode = site_mode(r);
    observe(site, target, mode, SITE_INDIRECT_DISPATCH);
    const int32_t f = plain_run(r, target, entry_s, nullptr, resume_out);
    outcome(site, target, mode, SITE_INDIRECT_DISPATCH, f);
    if (g_bridge.unwind_armed) return TRAP_YIELD;
    if (f >= 2) return uint32_t(f - 2);
    const uint16_t balanced = uint16_t(entry_s + ret_size);
    // An abandoned run can leave S anywhere, so it is set as if the callee had returned and the
    // caller carries on.
    if (f == 0) {
        r->S = balanced;
        return NORMAL;
    }
    return r->S != balanced ? ancestor_skip_at_least_one(r->S) : NORMAL;
}

// One level of interpreter run: what it changes of the bridge (the active
// flag, the run depth and exit stack, the routine name on the call stack)
// and puts back. `leave` undoes all but the active flag, which the
// destructor restores last, after the caller's own clean-up.
struct RunLevel {
    // The const members take the outer level's values in the initializer list, before the
    // constructor body overwrites the same fields.
    BridgeState& b;
    const uint32_t active;
    const int16_t exit_s;
    const int32_t exit_valid, has_yield;
    const char* const caller_name;
    RunLevel(BridgeState& state, uint32_t pc, uint16_t s_exit, bool yields)
        : b(state), active(state.interp_active), exit_s(state.run_exit_s), exit_valid(state.run_exit_s_valid),
          has_yield(state.run_has_yield), caller_name(current_routine_name) {
        b.interp_active = 1;
        b.run_depth++;
        b.run_exit_s = int16_t(s_exit);
        b.run_exit_s_valid = 1;
        b.run_has_yield = yields;
        current_routine_name = interp_level_name(pc);
        varn_stack_push_interp(current_routine_name);
    }
    // Must run exactly once per level after the run ends. The destructor restores only the active
    // flag, so an exit path that skips this would leave run_depth raised and a stale entry on the
    // call stack.
    void leave() {
        interp_current_pc = 0;
        varn_stack_pop();
        b.run_depth--;
        current_routine_name = caller_name;
        b.run_exit_s = exit_s;
        b.run_exit_s_valid = exit_valid;
        b.run_has_yield = has_yield;
    }
    ~RunLevel() { b.interp_active = active; }
    RunLevel(const RunLevel&) = delete;
    RunLevel& operator=(const RunLevel&) = delete;
};

}  // namespace

// Multiplicative hash with linear probing: PC 1 starts at slot $9B1. As nothing is deleted, the
// first unused slot proves the PC is new. After 4096 distinct PCs, further new ones share the
// fixed text below.
const char* interp_level_name(uint32_t pc) {
    pc &= 0xFFFFFF;
    uint32_t slot = (pc * 0x9E3779B1u) & (k_name_slots - 1);
    for (uint32_t probe = 0; probe < k_name_slots; ++probe, slot = (slot + 1) & (k_name_slots - 1)) {
        if (!s_names.used[slot]) {
            s_names.used[slot] = 1;
            s_names.pc[slot] = pc;
            std::snprintf(s_names.name[slot], sizeof s_names.name[slot], "interp@$%06X", pc);
            return s_names.name[slot];
        }
        if (s_names.pc[slot] == pc) return s_names.name[slot];
    }
    return "interp@(table full)";
}

int32_t interp_run_at(CpuRegs* r, uint32_t pc, uint16_t s_exit, uint32_t* first_target_out, uint32_t* resume_out,
                      int32_t yield_pc, uint16_t flag_addr, uint8_t flag_want, int32_t top_level) {
    BridgeState& b = g_bridge;
    // The outer run's yield condition is saved here and put back after the run, so an inner run
    // may set its own.
    const int32_t nested_pc = b.nested_yield_pc;
    const uint16_t nested_addr = b.nested_flag_addr;
    const uint8_t nested_want = b.nested_flag_want;
    const int32_t sched_run = b.sched_run_depth;
    // yield_pc selects the form: 0 is a plain run, -2 a scheduled run, and other values a run with
    // a yield PC and flag condition.
    if (yield_pc != 0) {
        b.sched_depth++;
        if (yield_pc == -2) {
            // The level is entered only below, by RunLevel, so its depth is one more than now: 0
            // becomes 1. Building RunLevel earlier would make this off by one.
            b.sched_run_depth = b.run_depth + 1;
        } else {
            b.nested_yield_pc = yield_pc;
            b.nested_flag_addr = flag_addr;
            b.nested_flag_want = flag_want;
        }
    }
    RunLevel level(b, pc, s_exit, yield_pc != 0);
    const int32_t f = interp_bridge_run(r, pc, s_exit, first_target_out, resume_out, yield_pc, flag_addr, flag_want,
                                        0, nullptr, 0, top_level);
    level.leave();
    b.nested_yield_pc = nested_pc;
    b.nested_flag_addr = nested_addr;
    b.nested_flag_want = nested_want;
    b.sched_run_depth = sched_run;
    if (yield_pc != 0) {
        b.sched_depth--;
        // Because of this clearing, callers of yield runs find no armed unwind afterwards and have
        // only f to go by.
        if (b.unwind_armed) {
            // Nothing above a yield run can consume it.
            b.unwind_armed = 0;
            b.unwind_depth = 0;
            b.unwind_fired = 0;
            b.deadline_fired = 0;
            std::fprintf(stderr, "[interp_bridge] stale LLE yield unwind cleared at scheduler exit (pc=$%06X)\n",
                         b.unwind_pc);
        }
    }
    return f;
}

int32_t interp_run_scheduled(CpuRegs* r, uint32_t pc) { return interp_run_at(r, pc, r->S, nullptr, nullptr, -2, 0, 0, 0); }

// Runs with top_level set and no yield condition. The trace gets 0 for the NMI flag when no
// machine exists.
void interp_run_vector(CpuRegs* r, uint32_t pc) {
    core_trace_interp(g_snes ? g_snes->nmi_flag : 0);
    interp_run_at(r, pc, r->S, nullptr, nullptr, 0, 0, 0, 1);
}

int32_t interp_run_plain(CpuRegs* r, uint32_t pc) { return plain_run(r, pc, r->S, nullptr, nullptr); }

// yield_pc must be neither 0 nor -2, since interp_run_at reads those as a plain and a scheduled
// run.
int32_t interp_run_until_flag(CpuRegs* r, uint32_t pc, int32_t yield_pc, uint16_t flag_addr, uint8_t flag_want) {
    return interp_run_at(r, pc, r->S, nullptr, nullptr, yield_pc, flag_addr, flag_want, 0);
}

int32_t interp_run_until_clear(CpuRegs* r, uint32_t pc, int32_t yield_pc, uint16_t flag_addr) {
    return interp_run_at(r, pc, r->S, nullptr, nullptr, yield_pc, flag_addr, 0, 0);
}

// Goes to the interpreter directly, so the nested yield condition and scheduler depths stay as the
// outer run set them, and an armed unwind is left for the caller.
int32_t interp_run_to_stops(CpuRegs* r, uint32_t pc, uint16_t s_exit, const uint32_t* stop_pcs, int32_t stop_count) {
    RunLevel level(g_bridge, pc, s_exit, false);
    const int32_t f = interp_bridge_run(r, pc, s_exit, nullptr, nullptr, 0, 0, 0, 1, stop_pcs, stop_count, 0);
    level.leave();
    return f;
}

// --- fallbacks ---------------------------------------------------------------

uint32_t interp_run_routine(CpuRegs* r, uint32_t target) {
    // There is no separate call site, so the target stands for both ends of the coverage record.
    const uint8_t mode = site_mode(r);
    observe(target, target, mode, SITE_INDIRECT_DISPATCH);
    const int32_t f = plain_run(r, target, r->S, nullptr, nullptr);
    outcome(target, target, mode, SITE_INDIRECT_DISPATCH, f);
    if (g_bridge.unwind_armed) return TRAP_YIELD;
    return f >= 2 ? uint32_t(f - 2) : NORMAL;
}

uint32_t interp_call(CpuRegs* r, uint32_t target, uint32_t site, uint8_t ret_size, uint32_t* resume_out) {
    return call_like(r, target, site, ret_size, resume_out);
}

uint32_t interp_call_pushed(CpuRegs* r, uint32_t target, uint32_t site) { return call_like(r, target, site, 2, nullptr); }

uint32_t interp_jump(CpuRegs* r, uint32_t target, uint32_t site, uint16_t fallback_s) {
    const uint8_t mode = site_mode(r);
    observe(site, target, mode, SITE_INDIRECT_DISPATCH);
    const int32_t f = plain_run(r, target, r->S, nullptr, nullptr);
    outcome(site, target, mode, SITE_INDIRECT_DISPATCH, f);
    if (g_bridge.unwind_armed) return TRAP_YIELD;
    if (f >= 2) return uint32_t(f - 2);
    // Only an abandoned run needs the caller's fallback S. After a completed one, S is kept as the
    // code left it, with no ancestor check.
    if (f == 0) r->S = fallback_s;
    return NORMAL;
}

uint32_t interp_at_return_target(CpuRegs* r, uint32_t target, uint32_t site) {
    const BridgeState& b = g_bridge;
    if (b.bounce_owner_depth > 0) {
        const int32_t level = b.bounce_owner_level;
        if (level < 0) return trap_yield(r, target);
        if (bounce_owner_frame()) {
            // The return is at the owner's level: the bounce's run resumes.
            const bool past_run = level > 0 && b.run_exit_s_valid && !b.run_has_yield &&
                                  int16_t(r->S - uint16_t(b.run_exit_s)) > 0;
            if (!past_run) return trap_yield(r, target);
        }
    }
    const uint16_t entry_s = r->S;
    const uint8_t mode = site_mode(r);
    observe(site, target, mode, SITE_INDIRECT_DISPATCH);
    const int32_t f = plain_run(r, target, entry_s, nullptr, nullptr);
    outcome(site, target, mode, SITE_INDIRECT_DISPATCH, f);
    if (g_bridge.unwind_armed) return TRAP_YIELD;
    if (f >= 2) return uint32_t(f - 2);
    // Completion here means the code returned once more, beyond the frame this return landed in,
    // so at least one level is skipped. An abandoned run restores the entry S instead.
    if (f == 1) return ancestor_skip_at_least_one(r->S);
    r->S = entry_s;
    return NORMAL;
}

uint32_t interp_continue(CpuRegs* r, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv,
                         uint8_t site_kind) {
    const uint8_t mode = site_mode(r);
    if (site_kind == 0) observe(site, target, mode, SITE_INDIRECT_DISPATCH);
    // Preset to the target so that the coverage record below has a valid address even if the run
    // reports no first target.
    uint32_t first = target;
    const int32_t f = frame_run(r, target, entry_s, &first);
    // For a nonzero site_kind no observation is made beforehand; the edge from the target to the
    // first address it reached is recorded afterwards.
    if (site_kind == 0) outcome(site, target, mode, SITE_INDIRECT_DISPATCH, f);
    else outcome(target, first, mode, SITE_INDIRECT_GOTO, f);
    return frame_result(r, f, site_kind == 1 ? target : site, entry_s, hrv);
}

uint32_t interp_indirect_dispatch(CpuRegs* r, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv) {
    // The nested check has to precede the owner check: inside a nested run the target is executed
    // in place, even when a bounce owner is waiting. Otherwise the owner gets the target through
    // trap_yield and no further level is stacked here.
    if (interp_nested_active()) return interp_run_nested(r, target);
    if (g_bridge.bounce_owner_depth > 0) return trap_yield(r, target);
    const uint8_t mode = site_mode(r);
    observe(site, target, mode, SITE_INDIRECT_DISPATCH);
    const int32_t f = frame_run(r, target, entry_s, nullptr);
    outcome(site, target, mode, SITE_INDIRECT_DISPATCH, f);
    return frame_result(r, f, site, entry_s, hrv);
}

uint32_t interp_continue_or_yield(CpuRegs* r, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv,
                                  uint8_t site_kind) {
    if (interp_nested_active()) return interp_run_nested(r, target);
    if (g_bridge.bounce_owner_depth > 0) return trap_yield(r, target);
    return interp_continue(r, target, site, entry_s, hrv, site_kind);
}

// The site is also the target, so interpretation picks up at the very address that missed. A run
// that ends with 0 goes through abandon_balanced, which receives the frame's entry S and hrv.
uint32_t interp_bank_miss(CpuRegs* r, uint32_t site, uint16_t entry_s, uint8_t hrv) {
    const uint8_t mode = site_mode(r);
    observe(site, site, mode, SITE_BANK_MISS);
    const int32_t f = plain_run(r, site, entry_s, nullptr, nullptr);
    outcome(site, site, mode, SITE_BANK_MISS, f);
    if (g_bridge.unwind_armed) return TRAP_YIELD;
    if (f >= 2) return uint32_t(f - 2);
    return f == 1 ? NORMAL : abandon_balanced(r, site, entry_s, hrv);
}

uint32_t interp_run_nested(CpuRegs* r, uint32_t target) {
    const uint8_t mode = site_mode(r);
    observe(target, target, mode, SITE_INDIRECT_DISPATCH);
    interp_nested_enter();
    const int32_t f = interp_run_at(r, target, r->S, nullptr, nullptr, 0, 0, 0, 1);
    interp_nested_leave();
    outcome(target, target, mode, SITE_INDIRECT_DISPATCH, f);
    // A skip code is looked at before the unwind here, the reverse of the other fallbacks, so it
    // wins when both are present.
    if (f >= 2) return uint32_t(f - 2);
    return g_bridge.unwind_armed ? TRAP_YIELD : NORMAL;
}
