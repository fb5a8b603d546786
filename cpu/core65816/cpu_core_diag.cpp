// Diagnostics of the interpreter core: the PC sampler (ORVIK_PHASE_MS), the
// opcode histogram (ORVIK_INTERP_OPCODE_HIST), the BRK message and their
// reports. Process-wide: every core feeds the same tables.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "cpu/core65816/cpu_core.h"
#include "cpu/core65816/cpu_core_internal.h"
#include "core/util/env_switch.h"

namespace {

constexpr uint32_t PHASE_SLOTS = 4096;
constexpr uint32_t BRK_MESSAGES = 8;

struct DiagState {
    int phase_env = -1;  // -1 not looked up yet
    int hist_env = -1;
    uint32_t phase_calls;
    uint32_t phase_total;
    uint32_t phase_addr[PHASE_SLOTS];
    uint32_t phase_hits[PHASE_SLOTS];
    uint32_t hist_calls;
    uint32_t hist_count[256];
    uint32_t hist_ns[256];
    uint32_t brk_messages;
};

DiagState s_diag;

// The interpreter core's switches; the caches are in s_diag, which the tests
// force through cpu_diag_force_switches.
const struct CoreDiagSwitches {
    EnvSwitch phase_ms, opcode_hist;
} s_sw = {
    .phase_ms = {"ORVIK_PHASE_MS", EnvKind::present, "off", "sample the interpreter's PCs and report the hottest"},
    .opcode_hist = {"ORVIK_INTERP_OPCODE_HIST", EnvKind::flag, "off", "time opcodes and report the costliest"},
};

}  // namespace

uint64_t cpu_monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// The sampler is on when the variable exists, whatever its value.
bool cpu_diag_phase_enabled() {
    return env_on_cached(&s_sw.phase_ms, &s_diag.phase_env);
}

// The histogram is on when the variable is set, non-empty and not "0...".
bool cpu_diag_hist_enabled() {
    return env_on_cached(&s_sw.opcode_hist, &s_diag.hist_env);
}

void cpu_diag_force_switches(int phase, int hist) {
    s_diag.phase_env = phase != 0;
    s_diag.hist_env = hist != 0;
    cpu_step_refresh_switches();
}

void cpu_diag_phase_tick(uint32_t pc24) {
    if (s_diag.phase_calls++ % 8 != 0) return;
    // Fibonacci hashing into 4096 slots; colliding addresses share a count
    // and the slot shows whichever was seen last.
    uint32_t slot = (pc24 * 0x9E3779B1u) >> 20;
    s_diag.phase_addr[slot] = pc24;
    s_diag.phase_hits[slot]++;
    s_diag.phase_total++;
}

bool cpu_diag_hist_tick() { return s_diag.hist_calls++ % 64 == 0; }

void cpu_diag_hist_add(uint8_t opcode, uint64_t ns) {
    uint32_t add = ns > UINT32_MAX ? UINT32_MAX : uint32_t(ns);
    uint32_t& total = s_diag.hist_ns[opcode];
    // Saturate: a wrapped total would rank a hot opcode as cold.
    total = total > UINT32_MAX - add ? UINT32_MAX : total + add;
    s_diag.hist_count[opcode]++;
}

void cpu_diag_brk(const CpuCore* c, uint16_t brk_pc) {
    if (s_diag.brk_messages >= BRK_MESSAGES) return;
    s_diag.brk_messages++;
    std::fprintf(stderr,
                 "[brk] architectural BRK at $%02X:%04X (m=%d x=%d e=%d sp=$%04X) -- vectoring; "
                 "a guest that reaches BRK is off the rails\n",
                 c->pb, brk_pc, c->flag_m, c->flag_x, c->flag_e, c->sp);
}

namespace {

// Index of the largest value not yet taken, the lowest index among equals;
// -1 when every remaining value is zero. Reports print at most a few dozen
// lines, so a repeated scan is cheap and needs no scratch memory.
template <typename T>
int next_highest(const T* values, uint32_t n, bool* taken) {
    int best = -1;
    for (uint32_t i = 0; i < n; i++) {
        if (taken[i] || values[i] == 0) continue;
        if (best < 0 || values[i] > values[best]) best = int(i);
    }
    if (best >= 0) taken[best] = true;
    return best;
}

}  // namespace

void cpu_phase_report() {
    static bool taken[PHASE_SLOTS];
    for (bool& t : taken) t = false;
    std::fprintf(stderr, "[phase] top interp PCs (sampled %u):\n", s_diag.phase_total);
    for (int line = 0; line < 16; line++) {
        int slot = next_highest(s_diag.phase_hits, PHASE_SLOTS, taken);
        if (slot < 0) break;
        uint32_t hits = s_diag.phase_hits[slot];
        std::fprintf(stderr, "  $%06X  %u (%.1f%%)\n", s_diag.phase_addr[slot], hits,
                     double(hits) * 100.0 / double(s_diag.phase_total));
    }
    for (uint32_t i = 0; i < PHASE_SLOTS; i++) {
        s_diag.phase_addr[i] = 0;
        s_diag.phase_hits[i] = 0;
    }
    s_diag.phase_total = 0;
}

void cpu_opcode_hist_report() {
    int samples = 0;
    unsigned long long total = 0;
    for (int i = 0; i < 256; i++) {
        samples += int(s_diag.hist_count[i]);
        total += s_diag.hist_ns[i];
    }
    std::fprintf(stderr, "[opcode_hist] samples=%d totalhost_ns=%llu\n", samples, total);
    // Rank by time, lowest opcode first among equals; the list ends at the
    // first opcode never timed.
    bool taken[256] = {};
    for (int line = 0; line < 24; line++) {
        int best = -1;
        for (int i = 0; i < 256; i++) {
            if (taken[i]) continue;
            if (best < 0 || s_diag.hist_ns[i] > s_diag.hist_ns[best]) best = i;
        }
        if (best < 0 || s_diag.hist_count[best] == 0) break;
        taken[best] = true;
        uint32_t cnt = s_diag.hist_count[best];
        uint32_t ns = s_diag.hist_ns[best];
        double pct = total ? double(ns) * 100.0 / double(total) : double(ns) * 100.0;
        std::fprintf(stderr, "  op=%02X cnt=%u tot_ns=%u avg=%llu (%.1f%%)\n", best, cnt, ns,
                     static_cast<unsigned long long>(ns / cnt), pct);
    }
    for (int i = 0; i < 256; i++) {
        s_diag.hist_count[i] = 0;
        s_diag.hist_ns[i] = 0;
    }
}
