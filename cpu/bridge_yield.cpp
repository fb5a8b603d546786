// Yield deadlines, the resume-PC record with its log, pending yield
// unwinds, trap_yield and the bounce-owner predicates of the return
// protocol.
#include <cstdio>
#include <cstdlib>

#include "core/deadline.h"
#include "core/snes.h"
#include "cpu/bridge_internal.h"
#include "cpu/bridge_diag.h"

namespace {

// Tracks where guest code resumes after a yield and logs each change in a ring. Setting a resume
// PC, arming an unwind and consuming it each append an entry before the state in g_bridge changes,
// so the entry still shows the old value. trap_yield ties these together: it arms an unwind for
// the current bounce owner, hands over the deadline flag and returns TRAP_YIELD. The predicates at
// the end compare stack levels to tell whether a return belongs to the bounce owner.
struct ResumeLog {
    ResumeLogEntry ring[RESUME_LOG_CAPACITY];
    uint64_t count;
};

struct YieldSwitches {
    int trap_parsed = -1;  // ORVIK_TRAP_YIELD: 1 parsed, 0 absent or unparsable
    unsigned long trap_lo = 0, trap_hi = 0;
    int deadline_diag = -1;
    int suppressed_lines = 0;
    int fired_lines = 0;
};

ResumeLog s_log;
YieldSwitches s_sw;

// Indexed by the reason code stored in the log, so the order must follow the RESUME_ constants.
const char* const k_reason_names[16] = {
    "irq_pending", "deadline",        "d9_irq",        "d9_deadline",     "quiescent", "stable_poll",
    "joypad_wait", "nested_handoff",  "yield_flag",    "wai",             "deadline_unwind",
    "yield_unwind", "yield_primitive", "step_cap",     "external",        "rollback",
};
const char* const k_kind_names[4] = {"set", "unwind_arm", "unwind_consume", "restore"};

// The mask picks the slot only if the capacity is a power of two. count keeps growing and is never
// reduced to a slot number, which lets resume_log_get tell overwritten entries from live ones. The
// depths are cut to 8 bits.
void append(uint32_t from, uint32_t to, uint16_t s, uint8_t reason, uint8_t kind) {
    ResumeLogEntry& e = s_log.ring[s_log.count & (RESUME_LOG_CAPACITY - 1)];
    e.from_pc = from & 0xFFFFFF;
    e.to_pc = to & 0xFFFFFF;
    e.frame = frame_counter;
    e.s = s;
    e.reason = reason;
    e.kind = kind;
    e.run_depth = uint8_t(g_bridge.run_depth);
    e.sched_depth = uint8_t(g_bridge.sched_depth);
    e.filler[0] = e.filler[1] = 0;
    s_log.count++;
}

bool trap_range(uint32_t pc) {
    // Parsed on first use only; an absent or malformed range stores 0, and the test below then
    // fails for every PC.
    if (s_sw.trap_parsed < 0) {
        const char* v = bridge_env_trap_yield();
        s_sw.trap_parsed = v && std::sscanf(v, "%lx-%lx", &s_sw.trap_lo, &s_sw.trap_hi) == 2;
    }
    return s_sw.trap_parsed && s_sw.trap_lo <= pc && pc <= s_sw.trap_hi;
}

}  // namespace

const char* resume_reason_name(uint32_t reason) { return reason < 16 ? k_reason_names[reason] : "?"; }
const char* resume_kind_name(uint32_t kind) { return kind < 4 ? k_kind_names[kind] : "?"; }

void resume_log_set(uint32_t pc, uint8_t reason, uint16_t s) {
    if (HwlogYieldHook hook = hwlog_yield_hook()) hook(0, pc, reason);
    // Must precede the store, since the old last_resume_pc is the entry's origin.
    append(g_bridge.last_resume_pc, pc, s, reason, RESUME_KIND_SET);
    g_bridge.last_resume_pc = pc;
}

void resume_log_arm_unwind(uint32_t pc, int32_t depth, int32_t fired, uint8_t reason, uint16_t s) {
    if (HwlogYieldHook hook = hwlog_yield_hook()) hook(1, pc, reason);
    // An unwind still pending is replaced, and its target is logged as the origin; with none
    // pending the origin is 0.
    append(g_bridge.unwind_armed ? g_bridge.unwind_pc : 0, pc, s, reason, RESUME_KIND_UNWIND_ARM);
    g_bridge.unwind_depth = depth;
    g_bridge.unwind_pc = pc & 0xFFFFFF;
    g_bridge.unwind_fired = fired;
    g_bridge.unwind_armed = 1;
}

void resume_log_consume(uint32_t from_pc, uint16_t s) {
    // Appended before the depth and flags are cleared. unwind_pc itself keeps its value, which is
    // why arming checks unwind_armed before using it.
    append(from_pc, g_bridge.unwind_pc, s, RESUME_YIELD_UNWIND, RESUME_KIND_UNWIND_CONSUME);
    g_bridge.unwind_armed = 0;
    g_bridge.unwind_depth = 0;
    g_bridge.unwind_fired = 0;
}

void resume_log_deadline(uint32_t pc, uint16_t s) { resume_log_set(pc & 0xFFFFFF, RESUME_DEADLINE, s); }

// Unlike resume_log_set, this does not call the hardware-log hook and records S as 0.
void resume_log_external(uint32_t pc) {
    append(g_bridge.last_resume_pc, pc, 0, RESUME_EXTERNAL, RESUME_KIND_SET);
    g_bridge.last_resume_pc = pc;
}

// Only logs; the caller stores the new PC itself, as bridge_state_load does.
void resume_log_restore(uint32_t from_pc, uint32_t to_pc) {
    append(from_pc, to_pc, 0, RESUME_ROLLBACK, RESUME_KIND_RESTORE);
}

uint64_t resume_log_count() { return s_log.count; }
uint32_t resume_log_capacity() { return RESUME_LOG_CAPACITY; }

int32_t resume_log_get(uint64_t index, ResumeLogEntry* out) {
    // index counts from the first entry ever logged. With count at capacity + 10, indexes 0 to 9
    // are overwritten and 10 is the oldest still held. A null out just asks whether the entry
    // exists.
    if (index >= s_log.count || s_log.count - index > RESUME_LOG_CAPACITY) return 0;
    if (out) *out = s_log.ring[index & (RESUME_LOG_CAPACITY - 1)];
    return 1;
}

uint32_t interp_resume_pc() { return g_bridge.last_resume_pc; }

// Reading clears the flag, so one WAI is reported to one caller only.
uint32_t interp_take_wai() {
    const uint32_t v = g_bridge.wai_flag;
    g_bridge.wai_flag = 0;
    return v;
}

uint32_t interp_take_quiescent() {
    const uint32_t v = g_bridge.quiescent_flag;
    g_bridge.quiescent_flag = 0;
    return v;
}

int32_t bridge_sched_active() { return g_bridge.sched_depth > 0; }
int32_t bridge_interp_active() { return int32_t(g_bridge.interp_active); }

// A time of 0 means no deadline, which is how bridge_nested_deadline_pending and deadline_diag
// read it.
void bridge_set_yield_deadline(uint64_t time) {
    g_bridge.yield_deadline = time;
    next_deadline = 0;
}
uint64_t yield_deadline() { return g_bridge.yield_deadline; }
uint64_t bridge_yield_deadline() { return g_bridge.yield_deadline; }
// Looks at the depths only; whether a time is set or has passed is not tested here.
int32_t yield_deadline_armed() { return g_bridge.sched_depth > 0 && g_bridge.bounce_owner_depth > 0; }
void mark_deadline_fired() { g_bridge.deadline_fired = 1; }
void clear_deadline_fired() { g_bridge.deadline_fired = 0; }

// True for a run nested inside another under the scheduler, with no yield PC of its own, while a
// deadline is set. The time need not have passed.
int32_t bridge_nested_deadline_pending() {
    return g_bridge.sched_depth > 0 && g_bridge.run_depth >= 2 && g_bridge.nested_yield_pc == 0 &&
           g_bridge.yield_deadline != 0;
}

// More than a trace: it sets deadline_fired and returns 1 once the deadline is reached, whether or
// not the switch is on. Reaching it exactly counts, so master 1000 fires a deadline of 1000.
int32_t deadline_diag(CpuRegs* r) {
    bridge_env_deadline_diag(&s_sw.deadline_diag);
    const uint64_t yd = g_bridge.yield_deadline;
    if (!yd || r->master < yd) return 0;
    // Without a scheduler run and a bounce owner the deadline does not fire, but it stays set and
    // is tested again on the next call.
    if (g_bridge.sched_depth <= 0 || g_bridge.bounce_owner_depth <= 0) {
        if (s_sw.deadline_diag && s_sw.suppressed_lines < 8) {
            s_sw.suppressed_lines++;
            std::fprintf(stderr,
                         "[deadline_diag] past deadline but suppressed: sched_depth=%d bounce_owner_depth=%d "
                         "master=%llu deadline=%llu\n",
                         g_bridge.sched_depth, g_bridge.bounce_owner_depth, (unsigned long long)r->master,
                         (unsigned long long)yd);
        }
        return 0;
    }
    g_bridge.deadline_fired = 1;
    if (s_sw.deadline_diag && s_sw.fired_lines < 4) {
        s_sw.fired_lines++;
        std::fprintf(stderr,
                     "[deadline_diag] FIRED master=%llu deadline=%llu sched=%d bounce=%d S=%04X X=%04X Y=%04X "
                     "DB=%02X D=%04X PB=%02X m=%u x=%u\n",
                     (unsigned long long)r->master, (unsigned long long)yd, g_bridge.sched_depth,
                     g_bridge.bounce_owner_depth, r->S, r->X, r->Y, r->DB, r->D, r->PB, r->m, r->x);
    }
    return 1;
}

uint32_t trap_yield(CpuRegs* r, uint32_t resume_pc) {
    // Runs before deadline_fired is read below, so a deadline noticed here still goes into the
    // unwind.
    if (r && g_bridge.sched_depth > 0) deadline_check_sync(r);
    if (trap_range(resume_pc & 0xFFFFFF)) {
        std::fprintf(stderr, "[trap-yield] f%d resume=$%06X S=$%04X func=%s deadline=%d depth=%d\n",
                     int(frame_counter), resume_pc & 0xFFFFFF, r ? r->S : 0,
                     current_routine_name ? current_routine_name : "?", g_bridge.deadline_fired,
                     g_bridge.bounce_owner_depth);
        std::fflush(stderr);
    }
    hrv_take(nullptr, nullptr);
    // Takes a copy of deadline_fired, so the clearing below must stay after it; from then on the
    // unwind carries that fact.
    resume_log_arm_unwind(resume_pc, g_bridge.bounce_owner_depth, g_bridge.deadline_fired, RESUME_YIELD_PRIMITIVE,
                          r ? r->S : 0);
    g_bridge.deadline_fired = 0;
    return TRAP_YIELD;
}

// Answers 1 when the owner is the top entry or every entry above it has the owner's S. With the
// owner at level 1 and S = $1FF0, levels 2 and 3 at $1FF0 give 1, but $1FEE at level 3 gives 0.
int32_t bounce_owner_frame() {
    if (g_bridge.bounce_owner_depth <= 0) return 0;
    const int32_t level = g_bridge.bounce_owner_level;
    const int32_t depth = varn_stack_depth();
    if (level < 0 || level + 1 >= depth) return 1;
    const uint16_t s = varn_stack_entry_s(level);
    for (int32_t i = level + 1; i < depth; ++i)
        if (varn_stack_entry_s(i) != s) return 0;
    return 1;
}

int32_t bounce_return_crosses_owner(uint16_t s_return, uint16_t s_after) {
    if (g_bridge.bounce_owner_depth <= 0 || g_bridge.bounce_owner_level < 0 || !g_bridge.run_exit_s_valid) return 0;
    const int32_t level = g_bridge.bounce_owner_level;
    // The stack grows downward, so a return S above the owner's entry has popped past it; the
    // signed 16-bit difference keeps this right across a wrap. $1FF3 against $1FF0 is 3 and
    // crosses.
    if (level < varn_stack_depth() && int16_t(s_return - varn_stack_entry_s(level)) > 0) {
        if (g_bridge.run_has_yield) return 1;
        // For a run without a yield, the crossing counts only while S after the return is no
        // higher than the run's exit S.
        return int16_t(s_after - uint16_t(g_bridge.run_exit_s)) <= 0;
    }
    return 0;
}
