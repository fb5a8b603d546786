// The step ring, the edge ring and the dumps that print them with the
// resume-PC log.
#include <cstdio>

#include "core/frame_marks.h"
#include "cpu/bridge.h"
#include "cpu/interp_diag.h"

// Keeps two fixed-size histories of interpreted execution, single steps and control transfers, and
// prints them as text together with the resume-PC log. Each ring has a running count that is never
// reduced here; an entry's absolute index is masked to find its slot, so new entries overwrite the
// oldest. Getters and dumps work from that count to tell which indexes are still held. A repeated
// transfer updates its existing entry instead of taking a new slot.
RecentSteps g_recent_steps;
EdgeLog g_edge_log;

namespace {

// Indexed by the numeric edge kind, so the order must match the kind values; slot 0 is the
// fallback name.
const char* const k_edge_names[9] = {"?", "branch", "jump", "call", "return", "vector", "external", "aot_call", "entry"};

FILE* out(FILE* f) { return f ? f : stderr; }

}  // namespace

uint64_t recent_step_count() { return g_recent_steps.count; }

int32_t recent_step_get(uint64_t index, RecentStep* e) {
    const uint64_t n = g_recent_steps.count;
    // The first test also keeps n - index from wrapping. An index more than one capacity behind
    // the count has been overwritten, so it is refused rather than answered with a newer step.
    if (index >= n || n - index > RECENT_STEP_CAPACITY) return 0;
    *e = g_recent_steps.ring[index & (RECENT_STEP_CAPACITY - 1)];
    return 1;
}

// A loop with several edges (bench_carts apu_poll: ~90 host instructions
// a search) finds its entry through interp_edge_seen without the search.
void interp_edge_record_slow(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s) {
    // Masked to 24 bits before the lookup and the compares, so stored targets and searched ones
    // have the same form.
    to &= 0xFFFFFF;
    const uint64_t n = g_edge_log.count;
    const uint64_t look = n < 8 ? n : 8;
    uint64_t& seen = interp_edge_seen(from, to);
    // The newest entry and the one last seen were compared inline
    // (interp_edge_record) already.
    for (uint64_t i = 2; i <= look; ++i) {
        EdgeLogEntry& e = g_edge_log.ring[(n - i) & (EDGE_LOG_CAPACITY - 1)];
        if (e.to_pc == to && e.from_pc == from && e.kind == kind) {
            e.repeat++;
            e.last_frame = frame_counter;
            // Holds the absolute index plus one: with n = 10 and i = 3 the match is entry 7, so 8
            // is stored. The count stays put, and the entry keeps the stack pointer and opcode of
            // its first occurrence.
            seen = n - i + 1;
            return;
        }
    }
    g_edge_log.ring[n & (EDGE_LOG_CAPACITY - 1)] = {from, to, frame_counter, frame_counter, 1, s, kind, opcode};
    g_edge_log.count = n + 1;
    seen = n + 1;
}

uint64_t edge_log_count() { return g_edge_log.count; }
uint32_t edge_log_capacity() { return EDGE_LOG_CAPACITY; }

int32_t edge_log_get(uint64_t index, EdgeLogEntry* e) {
    const uint64_t n = g_edge_log.count;
    if (index >= n || n - index > EDGE_LOG_CAPACITY) return 0;
    *e = g_edge_log.ring[index & (EDGE_LOG_CAPACITY - 1)];
    return 1;
}

const char* edge_kind_name(uint32_t kind) { return kind >= 1 && kind <= 8 ? k_edge_names[kind] : "?"; }

void interp_recent(int n, FILE* f) {
    f = out(f);
    const uint64_t count = g_recent_steps.count;
    // Zero, negative or too large an n means everything held, capped at the ring's capacity.
    uint64_t k = n > 0 && count >= uint64_t(n) ? uint64_t(n) : count;
    if (k > RECENT_STEP_CAPACITY) k = RECENT_STEP_CAPACITY;
    std::fprintf(f, "[interp_recent] last %d interp steps (of %llu total):\n", int(k), (unsigned long long)count);
    for (uint64_t i = count - k; i < count; ++i) {
        const RecentStep& e = g_recent_steps.ring[i & (RECENT_STEP_CAPACITY - 1)];
        std::fprintf(f, "  f%-6d $%06X op=%02X sp=%04X\n", int(e.frame), e.pc, e.opcode, e.s);
    }
}

void interp_edges(int n, FILE* f) {
    f = out(f);
    const uint64_t count = g_edge_log.count;
    uint64_t k = count < EDGE_LOG_CAPACITY ? count : EDGE_LOG_CAPACITY;
    if (n > 0 && uint64_t(n) <= k) k = uint64_t(n);
    std::fprintf(f, "[interp_edges] last %d control transfers (of %llu recorded):\n", int(k),
                 (unsigned long long)count);
    for (uint64_t i = count - k; i < count; ++i) {
        const EdgeLogEntry& e = g_edge_log.ring[i & (EDGE_LOG_CAPACITY - 1)];
        std::fprintf(f, "  f%-6d..%-6d %-8s $%06X -> $%06X op=%02X sp=%04X x%u\n", int(e.first_frame),
                     int(e.last_frame), edge_kind_name(e.kind), e.from_pc, e.to_pc, e.opcode, e.s, e.repeat);
    }
}

void interp_resume(int n, FILE* f) {
    f = out(f);
    const uint64_t count = resume_log_count();
    uint64_t k = count < RESUME_LOG_CAPACITY ? count : RESUME_LOG_CAPACITY;
    if (n > 0 && uint64_t(n) <= k) k = uint64_t(n);
    std::fprintf(f, "[interp_resume] last %d resume-PC writes (of %llu total):\n", int(k), (unsigned long long)count);
    for (uint64_t i = count - k; i < count; ++i) {
        ResumeLogEntry e;
        // An entry the log will not return is skipped, so fewer lines than the heading announces
        // may appear.
        if (!resume_log_get(i, &e)) continue;
        std::fprintf(f, "  f%-6d %-15s %-14s $%06X -> $%06X sp=%04X depth=%d sched=%d\n", int(e.frame),
                     resume_reason_name(e.reason), resume_kind_name(e.kind), e.from_pc, e.to_pc, e.s,
                     int(e.run_depth), int(e.sched_depth));
    }
}

void interp_postmortem_dump(int n, FILE* f) {
    interp_recent(n, f);
    // Small values pass undivided because n / 4 would give 0, which interp_edges takes as a
    // request for the whole ring. For example, 40 prints up to 10 edges and 3 prints up to 3.
    interp_edges(n < 4 ? n : n / 4, f);
    interp_resume(64, f);
}

void interp_trace(uint32_t entry, const InterpHistory* first, int first_count, const InterpHistory* ring,
                  int64_t total) {
    std::fprintf(stderr, "[interp_trace] BAIL entry=$%06X total_steps=%ld\n", entry, long(total));
    std::fprintf(stderr, "[interp_trace] entry path:\n");
    for (int i = 0; i < first_count; ++i) std::fprintf(stderr, "    [%d] $%06X op=$%02X\n", i, first[i].pc, first[i].opcode);
    // The caller's ring must have 256 slots, indexed by step number. With total = 300, steps 252
    // to 299 are printed, from slots 252 to 255 and then 0 to 43.
    const int64_t from = total > 48 ? total - 48 : 0;
    const int64_t shown = ring ? total - from : 0;
    std::fprintf(stderr, "[interp_trace] last %ld steps (the spin):\n", long(shown));
    if (!ring) return;
    for (int64_t i = from; i < total; ++i) {
        const InterpHistory& h = ring[i & 255];
        std::fprintf(stderr, "    $%06X op=$%02X\n", h.pc, h.opcode);
    }
}
