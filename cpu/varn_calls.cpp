/*
 * Settles guest returns that fall outside the plain call-and-return pattern. varn_return_slow
 * tries its cases in a fixed order: a balanced return, a live ancestor whose frame is being
 * returned through, the link's bounce check, then the distance of S from the routine's entry S. It
 * ends with a result for the host caller or hands the target to compiled code or the interpreter.
 * abandon_balanced closes the frame of a run that gave up and counts it in static state, which
 * unresolved_abandons_json writes out.
 */
#include "cpu/varn_calls.h"

#include <cstdlib>
#include <cstring>

#include "core/frame_marks.h"
#include "cpu/routine.h"
#include "cpu/bridge_diag.h"

namespace {

constexpr int ABANDON_SITES = 256;
constexpr int ANCESTOR_FRAGMENTS = 32;
constexpr int FRAGMENT_CHARS = 63;

struct AbandonSite {
    uint32_t site;
    uint64_t hits;
    uint32_t first_frame;
    uint32_t last_frame;
    uint8_t last_hrv;
};

// Each abandoned run adds one to total_hits and one to either its site's hits or overflowed_hits,
// so those always sum to total_hits.
struct VarnCallsState {
    AbandonSite sites[ABANDON_SITES] = {};
    uint64_t total_hits = 0;
    int distinct_sites = 0;
    uint64_t overflowed_hits = 0;
    bool legacy_reported = false;
    // Ancestor report settings, read once.
    bool ancestor_read = false;
    int fragment_count = 0;
    char fragments[ANCESTOR_FRAGMENTS][FRAGMENT_CHARS + 1] = {};
    bool frame_window = false;
    int first_frame = 0;
    int last_frame = 0;
};

VarnCallsState s_vc;

void read_ancestor_settings() {
    if (s_vc.ancestor_read) return;
    s_vc.ancestor_read = true;
    if (const char* list = bridge_env_trap_ancestor()) {
        const char* p = list;
        while (*p && s_vc.fragment_count < ANCESTOR_FRAGMENTS) {
            const char* end = std::strchr(p, ',');
            size_t len = end ? size_t(end - p) : std::strlen(p);
            // An empty piece is dropped because strstr finds an empty string in every name;
            // "foo,,bar" gives two fragments.
            if (len > 0) {
                size_t keep = len > FRAGMENT_CHARS ? FRAGMENT_CHARS : len;
                std::memcpy(s_vc.fragments[s_vc.fragment_count], p, keep);
                s_vc.fragments[s_vc.fragment_count][keep] = 0;
                s_vc.fragment_count += 1;
            }
            if (!end) break;
            p = end + 1;
        }
    }
    if (const char* win = bridge_env_trap_ancestor_frames()) {
        int lo = 0, hi = 0;
        // Both numbers are needed: "100-200" limits reports to those frames, ends included, while
        // "100" alone sets no window.
        if (std::sscanf(win, "%d-%d", &lo, &hi) == 2) {
            s_vc.frame_window = true;
            s_vc.first_frame = lo;
            s_vc.last_frame = hi;
        }
    }
}

bool ancestor_report_wanted() {
    read_ancestor_settings();
    if (s_vc.fragment_count == 0) return false;
    const int frame = int(frame_counter);
    if (s_vc.frame_window && (frame < s_vc.first_frame || frame > s_vc.last_frame)) return false;
    const int32_t depth = varn_stack_depth();
    for (int32_t level = 0; level < depth; ++level) {
        const char* name = varn_stack_name(level);
        if (!name) continue;
        for (int k = 0; k < s_vc.fragment_count; ++k) {
            if (std::strstr(name, s_vc.fragments[k])) return true;
        }
    }
    return false;
}

// 1 + the levels between the match and the returning routine that a
// non-local return must unwind (tail levels pass results on unchanged).
int32_t skip_count(int32_t match, int32_t depth) {
    // The initial 1 covers the level just above the match, tail or not. With match 1 and depth 5,
    // levels 3 and 4 are examined: the count is 3 if neither is a tail level, 2 if one is.
    int32_t n = 1;
    for (int32_t j = match + 2; j < depth; ++j) n += varn_stack_tail(j) == 0;
    return n;
}

// Live routines beyond the cap have no level, so no search can be trusted.
int32_t searchable_depth() {
    // 65 is a marker that both searches reject with their upper bound test, giving -1 until the
    // refused pushes are popped.
    return varn_stack_refused() > 0 ? VARN_STACK_LEVELS + 1 : varn_stack_depth();
}

// Size of the return address a tail-return frame holds. The frame was
// handed over by a jump bounce from an interpreter level; when that level
// starts at the same S it knows whether it was entered by JSR or JSL.
// Otherwise the frame is taken as a JSR frame, the common case.
uint16_t tail_frame_size(uint16_t entry_s) {
    // The innermost match wins. Kinds double as byte counts, 2 for HRV_JSR and 3 for HRV_JSL.
    for (int32_t level = varn_stack_depth() - 1; level >= 0; --level) {
        const uint8_t kind = varn_stack_hrv(level);
        if (varn_stack_entry_s(level) == entry_s && (kind == HRV_JSR || kind == HRV_JSL))
            return kind;
    }
    return HRV_JSR;
}

AbandonSite* find_or_add_site(uint32_t site, uint16_t entry_s, uint8_t kind) {
    for (int k = 0; k < s_vc.distinct_sites; ++k) {
        if (s_vc.sites[k].site == site) return &s_vc.sites[k];
    }
    if (s_vc.distinct_sites >= ABANDON_SITES) {
        s_vc.overflowed_hits += 1;
        return nullptr;
    }
    AbandonSite* rec = &s_vc.sites[s_vc.distinct_sites++];
    *rec = {site, 0, frame_counter, frame_counter, kind};
    std::fprintf(stderr,
                 "[unresolved-abandon] first hit site=$%06X frame=%d entry_s=$%04X hrv=%u "
                 "(handler side effects SKIPPED \xE2\x80\x94 authorize this dispatch)\n",
                 site, int(frame_counter), entry_s, kind);
    return rec;
}

}  // namespace

int32_t trap_ancestor_skip(uint16_t ret_s) {
    const int32_t depth = searchable_depth();
    if (depth < 2 || depth > VARN_STACK_LEVELS) return -1;
    int32_t result = -1;
    // Level depth - 1 is the returning routine itself, so the walk starts one level further out
    // and the nearest ancestor wins. Levels without the host_called mark are passed over as
    // targets.
    for (int32_t level = depth - 2; level >= 0; --level) {
        if (varn_stack_host_called(level) && varn_stack_entry_s(level) == ret_s) {
            result = skip_count(level, depth);
            break;
        }
    }
    if (ancestor_report_wanted()) {
        std::fprintf(stderr, "[trap-anc] f%d ret_s=$%04X top=%d -> skip=%d\n", int(frame_counter),
                     ret_s, depth, result);
        varn_stack_dump_match(stderr, ret_s);
    }
    return result;
}

int32_t return_ancestor_skip(uint16_t s_after) {
    const int32_t depth = searchable_depth();
    if (depth < 2 || depth > VARN_STACK_LEVELS) return -1;
    for (int32_t level = depth - 2; level >= 0; --level) {
        // S has already moved past the return address here, so the kind is added as its size:
        // entry S $01F0 with a JSR frame matches $01F2. A level of kind 0 matches at its entry S.
        const uint16_t after = uint16_t(varn_stack_entry_s(level) + varn_stack_hrv(level));
        if (varn_stack_host_called(level) && after == s_after) return skip_count(level, depth);
    }
    return -1;
}

uint32_t abandon_balanced(CpuRegs* r, uint32_t site24, uint16_t entry_s, uint8_t hrv) {
    uint8_t kind = hrv;
    uint16_t new_s = entry_s;
    if (hrv == HRV_LEGACY) {
        if (!s_vc.legacy_reported) {
            s_vc.legacy_reported = true;
            std::fprintf(stderr,
                         "[abandon_balanced] LEGACY hrv==1 seen at $%06X (S=$%04X entry_s=$%04X) "
                         "\xE2\x80\x94 a host_return_valid setter still writes boolean 1; frame size "
                         "unknown, restoring entry baseline only\n",
                         site24, r->S, entry_s);
        }
        kind = 0;
    } else if (hrv == HRV_JSR || hrv == HRV_JSL) {
        new_s = uint16_t(entry_s + hrv);
    } else if (hrv == HRV_TAIL_RETURN) {
        // Close the frame as its return would: pop the 2- or 3-byte return
        // address and publish its target, which the jump bounce that
        // created the frame continues at.
        const uint16_t size = tail_frame_size(entry_s);
        // S points at the next free byte, so the return address starts at entry_s + 1 in bank 0,
        // low byte first. A 3-byte frame holds its bank at entry_s + 3; for a 2-byte frame the
        // current PB is used.
        const uint8_t lo = g_routine_link.bus_read8(r, 0, uint16_t(entry_s + 1));
        const uint8_t hi = g_routine_link.bus_read8(r, 0, uint16_t(entry_s + 2));
        const uint32_t bank = size == 3 ? g_routine_link.bus_read8(r, 0, uint16_t(entry_s + 3)) : r->PB;
        tail_return_pc = return_target(bank, lo, hi);
        new_s = uint16_t(entry_s + size);
    }
    s_vc.total_hits += 1;
    if (AbandonSite* rec = find_or_add_site(site24 & 0xFFFFFF, entry_s, kind)) {
        rec->hits += 1;
        rec->last_frame = frame_counter;
        rec->last_hrv = kind;
    }
    r->S = new_s;
    return NORMAL;
}

// The text ends in a comma, so the caller supplies the enclosing braces and must write another
// member after it.
void unresolved_abandons_json(FILE* f) {
    std::fprintf(f,
                 "  \"unresolved_abandons\": {\n    \"total_hits\": %llu,\n    \"distinct_sites\": "
                 "%d,\n    \"overflowed_hits\": %llu,\n    \"sites\": [",
                 (unsigned long long)s_vc.total_hits, s_vc.distinct_sites,
                 (unsigned long long)s_vc.overflowed_hits);
    for (int k = 0; k < s_vc.distinct_sites; ++k) {
        const AbandonSite& a = s_vc.sites[k];
        std::fprintf(f,
                     "%s\n      {\"site\": \"0x%06X\", \"hits\": %llu, \"first_frame\": %d, "
                     "\"last_frame\": %d, \"last_hrv\": %u}",
                     k == 0 ? "" : ",", a.site, (unsigned long long)a.hits, int(a.first_frame),
                     int(a.last_frame), a.last_hrv);
    }
    std::fputs("\n    ]\n  },\n", f);
}

uint32_t varn_return_slow(CpuRegs* r, uint16_t entry_s, uint8_t kind, uint8_t ret_size,
                          uint32_t site24, uint16_t s_r, uint32_t target24) {
    // The frame kind a return expects has the value of its return-address
    // size: HRV_JSR for RTS, HRV_JSL for RTL.
    const uint16_t balanced_s = uint16_t(entry_s + ret_size);
    // S is back where the routine was entered. A kind that differs from ret_size, such as a JSR
    // frame left by RTL, goes to the dispatcher without asking whether the target is compiled.
    if (s_r == entry_s) {
        if (kind == HRV_TAIL_RETURN) {
            varn_stack_pop();
            tail_return_pc = target24;
            return NORMAL;
        }
        if (kind == ret_size) {
            const bool compiled = g_routine_link.has_compiled_entry(r, target24) != 0;
            varn_stack_pop();
            if (compiled) return g_routine_link.dispatch_pc24(r, target24, balanced_s, site24);
            return g_routine_link.interp_at_return_target(r, target24, site24);
        }
        varn_stack_pop();
        return g_routine_link.dispatch_pc24(r, target24, balanced_s, site24);
    }
    // Unbalanced. The searches below look at the call stack as it stands,
    // with the returning routine's own level still innermost.
    const int32_t n = trap_ancestor_skip(s_r);
    if (n >= 0) {
        varn_stack_pop();
        return uint32_t(n);
    }
    if (g_routine_link.bounce_return_crosses_owner(s_r, uint16_t(s_r + ret_size))) {
        varn_stack_pop_yield();
        return g_routine_link.trap_yield(r, target24);
    }
    // The signed 16-bit difference keeps the order right across a wrap: entry $FFFF and S $0001
    // give 2. A positive value means the routine has already dropped bytes at or above its own
    // return address.
    if (int16_t(s_r - entry_s) > 0) {
        const bool owner = g_routine_link.bounce_owner_frame() != 0;
        varn_stack_pop();
        if (owner) return g_routine_link.interp_at_return_target(r, target24, site24);
        return g_routine_link.dispatch_pc24(r, target24, balanced_s, site24);
    }
    // S is below the entry here. With entry $01F0 and a 2-byte return, S $01EF gives 1: one pulled
    // byte lies below the entry, the other in the routine's return address.
    const int16_t after = int16_t(uint16_t(s_r + ret_size) - entry_s);
    if (after > 0) {
        varn_stack_pop();
        return g_routine_link.interp_at_return_target(r, target24, site24);
    }
    // Zero means the pulled address lay wholly below the entry, as with S $01EE, entry $01F0 and 2
    // bytes.
    if (after == 0 && g_routine_link.bounce_owner_frame()) {
        varn_stack_pop();
        return g_routine_link.interp_at_return_target(r, target24, site24);
    }
    const bool compiled = g_routine_link.has_compiled_entry(r, target24) != 0;
    varn_stack_pop();
    // The return leaves S at or below the entry, so the routine's own return address is still
    // unpulled; entry_s and kind describe that frame to the interpreter.
    if (!compiled && (kind == HRV_JSR || kind == HRV_JSL))
        return g_routine_link.interp_continue(r, target24, site24, entry_s, kind, 0);
    if (compiled) return g_routine_link.dispatch_pc24(r, target24, balanced_s, site24);
    return g_routine_link.interp_jump(r, target24, site24, balanced_s);
}

// A void alias has no return value to carry the remaining count to its caller, so the unwind would
// stop short of its target.
void varn_alias_leak(uint32_t result, const char* alias_name) {
    std::fprintf(stderr, "[varn] non-local-return SKIP_%d leaked past void alias %s\n", int(result),
                 alias_name ? alias_name : "?");
    std::fflush(stderr);
    std::abort();
}
