/*
 * Keeps the routine call stack as parallel arrays in one static record. A push claims a level, may
 * open a write-log scope, then stores S and the frame kind from g_cpu; the entered routine may
 * afterwards take a pending handshake and replace that entry S, and a pop gives the level back.
 * Past 64 levels pushes are only counted, so each push still needs exactly one pop. Snapshot and
 * restore copy the whole record apart from the cached settings.
 */
#include "cpu/varn_stack.h"

#include <cstdlib>
#include <cstring>

#include "cpu/bridge_diag.h"
#include "core/cpu_regs.h"
#include "cpu/watchdog.h"
#include "core/util/env_switch.h"

const char* current_routine_name = "(none)";
uint32_t tail_return_pc = 0xFFFFFFFFu;

namespace {

constexpr VarnStackLink k_real_link = {wlog_wants_call, wlog_call_begin, wlog_call_end, watchdog_arm};
VarnStackLink s_link = k_real_link;

// Level 0 is the outermost. Slots at or above depth hold stale values, since pop and reset lower
// the count without clearing them.
struct VarnStackState {
    int32_t depth = 0;
    // Pushes refused at the cap and not yet popped. Their routines run
    // without a level; counting them keeps every later pop on its own level.
    int32_t refused = 0;
    const char* name[VARN_STACK_LEVELS] = {};
    uint16_t entry_s[VARN_STACK_LEVELS] = {};
    uint8_t host_called[VARN_STACK_LEVELS] = {};
    uint8_t hrv[VARN_STACK_LEVELS] = {};
    uint8_t tail[VARN_STACK_LEVELS] = {};
    HostReturnHandshake hs = {};
    int32_t nested_depth = 0;
    int32_t wlog_scope_level = -1;
    // Write-log scope prefix, resolved on first use.
    bool prefix_read = false;
    char prefix[128] = {};
    size_t prefix_len = 0;
    int cap_abort = -1;  // ORVIK_STACK_CAP_ABORT present; -1 = not read
};

VarnStackState s_vs;

const char* scope_prefix(size_t* len) {
    if (!s_vs.prefix_read) {
        s_vs.prefix_read = true;
        const char* p = bridge_env_wlog_func_prefix();
        if (!p || !*p) p = "vram_payload_handler_M";
        std::snprintf(s_vs.prefix, sizeof s_vs.prefix, "%s", p);
        s_vs.prefix_len = std::strlen(s_vs.prefix);
    }
    *len = s_vs.prefix_len;
    return s_vs.prefix;
}

bool cap_abort_enabled() {
    return bridge_env_stack_cap_abort(&s_vs.cap_abort);
}

// Claims the next level, or refuses at the cap. Returns the level or -1.
int32_t claim_level(const char* name) {
    if (s_vs.depth > VARN_STACK_LEVELS - 1) {
        if (cap_abort_enabled()) {
            std::fprintf(stderr, "\n[varn-stack-cap] next=%s depth=%d\n", name ? name : "(null)",
                         s_vs.depth);
            varn_stack_print();
            std::fflush(stderr);
            std::abort();
        }
        // With 64 levels live, two more pushes leave depth at 64 and refused at 2; the next two
        // pops only bring refused back to 0.
        s_vs.refused += 1;
        return -1;
    }
    int32_t level = s_vs.depth;
    s_vs.depth = level + 1;
    s_vs.name[level] = name;
    return level;
}

void open_wlog_scope(int32_t level, const char* name) {
    // One scope is open at a time: the outermost matching routine owns it, and matching routines
    // entered beneath it fall under the same scope.
    if (s_vs.wlog_scope_level >= 0 || !name || !s_link.wlog_wants_call()) return;
    size_t len = 0;
    const char* prefix = scope_prefix(&len);
    if (std::strncmp(name, prefix, len) != 0) return;
    s_vs.wlog_scope_level = level;
    s_link.wlog_call_begin(name);
}

void fill_level(int32_t level, uint8_t host_called) {
    uint8_t kind = g_cpu.hrv;
    // Other kinds, HRV_TAIL_RETURN and HRV_LEGACY among them, are stored as 0 because
    // return_ancestor_skip adds this value to entry S as a byte count.
    s_vs.hrv[level] = (kind == HRV_JSR || kind == HRV_JSL) ? kind : 0;
    s_vs.entry_s[level] = g_cpu.S;
    s_vs.host_called[level] = host_called;
    s_vs.tail[level] = 0;
}

// The innermost live routine owns a level only when no refused push is
// outstanding.
int32_t own_innermost() { return (s_vs.refused == 0 && s_vs.depth > 0) ? s_vs.depth - 1 : -1; }

bool level_ok(int32_t level) { return level >= 0 && level < s_vs.depth; }

}  // namespace

void varn_stack_push(const char* name) {
    int32_t level = claim_level(name);
    if (level >= 0) {
        open_wlog_scope(level, name);
        fill_level(level, 1);
    }
    current_routine_name = name;
}

void varn_stack_push_interp(const char* name) {
    current_routine_name = name;
    int32_t level = claim_level(name);
    if (level < 0) return;
    open_wlog_scope(level, name);
    // The host_called mark of 0 keeps an interpreter level from being chosen by either ancestor
    // search.
    fill_level(level, 0);
}

const char* varn_stack_pop() {
    if (s_vs.refused > 0) {
        // The returning routine never had a level; the innermost recorded
        // one belongs to a routine that is still live.
        s_vs.refused -= 1;
        current_routine_name = s_vs.name[s_vs.depth - 1];
        return current_routine_name;
    }
    if (s_vs.depth < 1) {
        current_routine_name = "(none)";
        return current_routine_name;
    }
    // With no scope open the right side is 0, which cannot equal a depth of at least 1. A scope
    // opened at level 3 ends when depth is 4, just before that level goes.
    if (s_vs.depth == s_vs.wlog_scope_level + 1) {
        s_link.wlog_call_end();
        s_vs.wlog_scope_level = -1;
    }
    s_vs.depth -= 1;
    current_routine_name = s_vs.depth > 0 ? s_vs.name[s_vs.depth - 1] : "(none)";
    return current_routine_name;
}

const char* varn_stack_pop_yield() { return varn_stack_pop(); }

void varn_stack_set_entry_s(uint16_t entry_s) {
    int32_t level = own_innermost();
    // Without the check a refused routine would overwrite the entry S of the live routine on level
    // 63.
    if (level >= 0) s_vs.entry_s[level] = entry_s;
}

void hrv_arm(uint16_t entry_s, uint8_t hrv) { s_vs.hs = {1, entry_s, hrv}; }

int32_t hrv_take(uint16_t* entry_s, uint8_t* hrv) {
    int32_t level = own_innermost();
    if (entry_s) {
        if (!s_vs.hs.valid) return 0;
        *entry_s = s_vs.hs.entry_s;
        if (hrv) *hrv = s_vs.hs.hrv;
        s_vs.hs.valid = 0;
        // skip_count leaves a level with this mark uncounted when it lies two or more above the
        // match.
        if (level >= 0) s_vs.tail[level] = 1;
        return 1;
    }
    // The mark is cleared even when no handshake is pending, so ancestor searches stop matching
    // this level either way.
    if (level >= 0) s_vs.host_called[level] = 0;
    if (!s_vs.hs.valid) return 0;
    s_vs.hs.valid = 0;
    if (hrv) *hrv = s_vs.hs.hrv;
    return 1;
}

uint8_t hrv_pending() { return s_vs.hs.valid; }

void hrv_save(HostReturnHandshake* out) {
    if (out) *out = s_vs.hs;
}

void hrv_restore(const HostReturnHandshake* in) {
    if (in) s_vs.hs = *in;
}

void interp_nested_enter() { s_vs.nested_depth += 1; }

void interp_nested_leave() {
    // If a reset zeroed the count during a nested run, the test keeps the late leave from making
    // it -1, which would read as active.
    if (s_vs.nested_depth != 0) s_vs.nested_depth -= 1;
}

bool interp_nested_active() { return s_vs.nested_depth != 0; }

// The current name is left alone, and the watchdog's report prints it as the last routine when the
// stack is empty.
void varn_stack_reset() {
    s_vs.hs.valid = 0;
    s_vs.depth = 0;
    s_vs.refused = 0;
    s_vs.nested_depth = 0;
    s_link.watchdog_arm();
}

void varn_stack_print() {
    std::fprintf(stderr, "Varn call stack (%d deep):\n", s_vs.depth);
    for (int32_t k = 0; k < s_vs.depth && k < VARN_STACK_LEVELS; ++k) {
        const char* name = s_vs.name[s_vs.depth - 1 - k];
        std::fprintf(stderr, "  [%d] %s\n", k, name ? name : "(null)");
    }
}

// The match mark compares entry S alone and ignores host_called, so several levels may carry it
// and the search may have picked another or none. A match_s of 0 marks nothing.
void varn_stack_dump_match(FILE* f, uint16_t match_s) {
    for (int32_t level = s_vs.depth - 1; level >= 0; --level) {
        const char* name = s_vs.name[level];
        std::fprintf(f, "    [%2d] entry_s=$%04X hrv=%u %s%s%s%s\n", level, s_vs.entry_s[level],
                     s_vs.hrv[level], name ? name : "?", s_vs.tail[level] ? " (tail)" : "",
                     level == s_vs.depth - 1 ? "   <- innermost" : "",
                     (match_s != 0 && match_s == s_vs.entry_s[level]) ? "   <== MATCH" : "");
    }
    std::fflush(f);
}

void stack_balance_audit() {
    std::fputs("=== stack-balance auditor: disabled ===\n", stderr);
    std::fflush(stderr);
}

void stack_balance_json(FILE* f) {
    std::fputs("  \"stack_balance\": [],\n", f);
    std::fputs("  \"stack_balance_disabled\": true,\n", f);
}

uint32_t varn_stack_snapshot_size() { return sizeof(VarnCallStackSnapshot); }

uint8_t varn_stack_snapshot(VarnCallStackSnapshot* out) {
    out->depth = s_vs.depth;
    out->refused = s_vs.refused;
    // Only the name pointers are copied, so the strings must outlive the snapshot.
    std::memcpy(out->name, s_vs.name, sizeof out->name);
    std::memcpy(out->entry_s, s_vs.entry_s, sizeof out->entry_s);
    std::memcpy(out->host_called, s_vs.host_called, sizeof out->host_called);
    std::memcpy(out->hrv, s_vs.hrv, sizeof out->hrv);
    std::memcpy(out->tail, s_vs.tail, sizeof out->tail);
    out->hs_valid = s_vs.hs.valid;
    out->hs_entry_s = s_vs.hs.entry_s;
    out->hs_hrv = s_vs.hs.hrv;
    out->nested_depth = s_vs.nested_depth;
    out->current_name = current_routine_name;
    out->wlog_scope_level = s_vs.wlog_scope_level;
    out->cpu_hrv = g_cpu.hrv;
    return g_cpu.hrv;
}

void varn_stack_restore(const VarnCallStackSnapshot* in) {
    // Clamp what indexes the arrays: a snapshot is only ever ours, but a
    // bad depth would turn every later push into an out-of-bounds store.
    s_vs.depth = in->depth < 0 ? 0 : (in->depth > VARN_STACK_LEVELS ? VARN_STACK_LEVELS : in->depth);
    s_vs.refused = in->refused < 0 ? 0 : in->refused;
    std::memcpy(s_vs.name, in->name, sizeof s_vs.name);
    std::memcpy(s_vs.entry_s, in->entry_s, sizeof s_vs.entry_s);
    std::memcpy(s_vs.host_called, in->host_called, sizeof s_vs.host_called);
    std::memcpy(s_vs.hrv, in->hrv, sizeof s_vs.hrv);
    std::memcpy(s_vs.tail, in->tail, sizeof s_vs.tail);
    s_vs.hs = {in->hs_valid, in->hs_entry_s, in->hs_hrv};
    s_vs.nested_depth = in->nested_depth;
    current_routine_name = in->current_name;
    s_vs.wlog_scope_level = in->wlog_scope_level;
    // A later push takes its frame kind from g_cpu.hrv, so the field has to travel with the
    // levels.
    g_cpu.hrv = in->cpu_hrv;
}

int32_t varn_stack_depth() { return s_vs.depth; }
int32_t varn_stack_refused() { return s_vs.refused; }
// An out-of-range level reads as null or 0, and a valid level may hold a null name too.
const char* varn_stack_name(int32_t level) { return level_ok(level) ? s_vs.name[level] : nullptr; }
uint16_t varn_stack_entry_s(int32_t level) { return level_ok(level) ? s_vs.entry_s[level] : 0; }
uint8_t varn_stack_hrv(int32_t level) { return level_ok(level) ? s_vs.hrv[level] : 0; }
uint8_t varn_stack_host_called(int32_t level) {
    return level_ok(level) ? s_vs.host_called[level] : 0;
}
uint8_t varn_stack_tail(int32_t level) { return level_ok(level) ? s_vs.tail[level] : 0; }

// The link is copied, so the caller's struct may be temporary, but every slot must be set since
// they are called without a null check.
void varn_set_stack_link(const VarnStackLink* link) { s_link = link ? *link : k_real_link; }
