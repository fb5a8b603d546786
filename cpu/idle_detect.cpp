// The bridge loop's idle detectors. Two fast-forward the clock through
// guest loops whose outcome is known (the D9 wait of the main loop and the
// vertical-blank polls on $4212); three end the run so that the scheduler
// takes over (a repeated register state, a poll whose inputs do not move,
// the joypad wait). The fast-forwards act only at this guest's own PCs,
// after checking the instruction bytes there.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/deadline.h"
#include "cpu/fast_path_diag.h"
#include "core/snes.h"
#include "cpu/bridge_internal.h"
#include "cpu/idle_detect.h"

namespace {

// One remembered step of the quiescence ring: the state's 64-bit digest
// (PC, registers, flags, bus writes, watched reads), when it was stored,
// its repeat count and the previous entry of its index bucket.
struct RingEntry {
    uint64_t digest;
    int64_t step;  // 0: empty
    int64_t link_step;
    uint32_t repeat;
    uint8_t link_slot;
    uint8_t filler[3];
};
static_assert(sizeof(RingEntry) == 32);

// One remembered visit of a short backward loop.
struct PollSlot {
    uint32_t pc;
    uint16_t a, x, y, s, d;
    uint8_t db;
    uint8_t c, z, v, n, i, dflag, m, xflag, e;
    uint64_t writes;
    uint64_t io;
    int64_t step;  // 0: empty
};
static_assert(sizeof(PollSlot) == 48);

constexpr uint32_t RING_SIZE = 64;
constexpr uint32_t POLL_SLOTS = 4;
constexpr int64_t WINDOW = 256;
// The ring is searched through an index by digest: each bucket names its
// most recent entry, each entry the one before it in the bucket, so a step
// looks at the few entries that can match instead of all 64.
constexpr uint32_t BUCKETS = 128;

struct Memory {
    RingEntry ring[RING_SIZE];
    int64_t head_step[BUCKETS];
    uint8_t head_slot[BUCKETS];
    PollSlot poll[POLL_SLOTS];
    uint32_t poll_next;
    uint32_t filler[3];
};
static_assert(sizeof(Memory) <= sizeof(BridgeRun::detector));
static_assert(offsetof(CpuCore, flag_e) - offsetof(CpuCore, a) < sizeof(BridgeQuiet::raw[0]));
static_assert(alignof(Memory) <= 8);

inline Memory* memory(BridgeRun* run) { return reinterpret_cast<Memory*>(run->detector); }

struct Switches {
    int no_d9ff = -1;
    int no_vblank_ff = -1;
    int vff_log = -1;
    int noapu = -1;
};
Switches s_sw;

// The D9 probe: -1 not probed on this console, 0 the bytes differ, 1 they match.
struct D9Probe {
    int8_t result = -1;
    const Snes* snes = nullptr;
};
D9Probe s_d9;

constexpr uint32_t D9_LDA = 0x84B2;
constexpr uint32_t D9_BEQ = 0x84B4;
// The BEQ's operand is the probe's last byte: falling through continues
// after it.
constexpr uint32_t D9_OUT = 0x84B6;
constexpr uint16_t D9_VTIME = 216;

inline uint32_t pc24(const CpuCore* c) { return uint32_t(c->pb) << 16 | c->pc; }

// Writes the core back and settles the APU, as every run exit does.
void write_back(BridgeRun* run) {
    bridge_store_regs(run->core, run->regs);
    lle_apu_flush_pending(run->regs);
}

// After a native instruction of the D9 loop: refresh stalls, the beam and
// the coprocessors follow the CPU clock as after an interpreted one, and
// as there, only when the catch-up can do more than move the dot (no IRQ
// can rise before the next beam event).
void d9_catch_up(CpuRegs* r, uint64_t before) {
    if (before != g_bridge_catch_up.mark || r->master >= g_bridge_catch_up.quiet_until) {
        bridge_catch_up_due(r);
    } else {
        r->sync = r->master;
        g_bridge_catch_up.deferred = 1;
    }
    g_bridge_catch_up.mark = r->master;
}

bool d9_probe(CpuRegs* r) {
    if (s_d9.snes != g_snes) {
        s_d9.snes = g_snes;
        s_d9.result = -1;
    }
    if (s_d9.result < 0) {
        static const uint8_t k_bytes[4] = {0xA5, 0xD9, 0xF0, 0xFC};
        bool same = true;
        for (uint32_t k = 0; k < 4; ++k) same = same && interp_bus_read8(r, 0xC00000 | (D9_LDA + k)) == k_bytes[k];
        s_d9.result = same ? 1 : 0;
    }
    return s_d9.result == 1;
}

// 1 when the D9 loop ended the run, 2 when it ran out of the loop (stepping
// continues after the BEQ), 0 when it did not apply.
[[gnu::noinline]] int32_t d9_fast_forward(BridgeRun* run) {
    CpuCore* c = run->core;
    CpuRegs* r = run->regs;
    Snes* s = g_snes;
    if ((c->pc != D9_LDA && c->pc != D9_BEQ) || c->pb != 0xC0) [[likely]]
        return 0;
    if (!s || c->flag_i || g_bridge_bus.bus_timing_active || !c->flag_m || c->flag_e || c->dp != 0) return 0;
    // The wait reads the IRQ flag and moves the clock: the console first.
    bridge_catch_up_settle(r);
    if (!s->virq_enable || s->vtime != D9_VTIME) return 0;
    if (!d9_probe(r)) return 0;

    auto leave = [&](uint8_t reason) {
        resume_log_set(pc24(c), reason, c->sp);
        bridge_store_regs(c, r);
        lle_apu_flush_pending(r);
        return 1;
    };
    auto beq = [&]() {
        const uint64_t before = r->master;
        if (c->flag_z) {
            r->cycles += 3;
            r->master += 18;
            c->pc = D9_LDA;
        } else {
            r->cycles += 2;
            r->master += 12;
            c->pc = D9_OUT;
        }
        d9_catch_up(r, before);
    };
    for (;;) {
        if (!c->flag_i && s->irq_flag) return leave(RESUME_D9_IRQ);
        if (g_bridge.yield_deadline && r->master >= g_bridge.yield_deadline) return leave(RESUME_D9_DEADLINE);
        if (c->pc == D9_LDA) {
            const uint8_t v = r->ram[0xD9];
            c->a = uint16_t((c->a & 0xFF00) | v);
            c->flag_z = v == 0;
            c->flag_n = v >> 7;
            const uint64_t before = r->master;
            r->cycles += 3;
            r->master += 18;
            c->pc = D9_BEQ;
            d9_catch_up(r, before);
            if (!c->flag_i && s->irq_flag) return leave(RESUME_D9_IRQ);
            if (g_bridge.yield_deadline && r->master >= g_bridge.yield_deadline) return leave(RESUME_D9_DEADLINE);
        }
        beq();
        if (c->pc == D9_OUT) {
            run->step++;
            return 2;
        }
    }
}

constexpr uint32_t k_vff_pcs[22] = {
    0xC0849E, 0xC084A1, 0xC084A3, 0xC084A6, 0xC20B51, 0xC20B57, 0xC20B82, 0xC20B87, 0xC2DB39, 0xC2DB3E, 0xC618D1,
    0xC618D6, 0xC8F40F, 0xC8F414, 0xC8F425, 0xC8F42A, 0xCA6D13, 0xCA6D18, 0xCC0538, 0xCC053D, 0xCC054E, 0xCC0553,
};

// A bit per hash of the PCs above: most PCs leave at one test.
constexpr uint32_t vff_hash(uint32_t pc) { return (pc * 0x9E3779B1u) >> 22; }
struct VffFilter {
    uint64_t bits[16];
    constexpr VffFilter() : bits() {
        for (uint32_t p : k_vff_pcs) bits[vff_hash(p) >> 6] |= uint64_t(1) << (vff_hash(p) & 63);
    }
};
constexpr VffFilter k_vff_filter;

bool vff_pc(uint32_t pc) {
    const uint32_t h = vff_hash(pc);
    if (!((k_vff_filter.bits[h >> 6] >> (h & 63)) & 1)) return false;
    for (uint32_t p : k_vff_pcs)
        if (p == pc) return true;
    return false;
}

uint8_t peek_at(CpuRegs* r, uint32_t pc, uint32_t k) {
    return bus_peek8(r, (pc & 0xFF0000) | ((pc + k) & 0xFFFF));
}

// Moves the clock through a $4212 poll to the boundary computed by
// idle_vblank_target; stepping goes on at the same PC.
[[gnu::noinline]] void vblank_fast_forward(BridgeRun* run) {
    CpuCore* c = run->core;
    CpuRegs* r = run->regs;
    Snes* s = g_snes;
    if (g_bridge.yield_deadline != 0 || c->flag_i || !s) [[likely]]
        return;
    const uint32_t pc = pc24(c);
    if (!vff_pc(pc)) return;
    if (fast_path_env_no_vblank_ff(&s_sw.no_vblank_ff)) return;
    bridge_store_regs(c, r);
    bridge_catch_up_settle(r);  // the skip reads the beam
    const bool log = fast_path_env_vff_log(&s_sw.vff_log);
    if (log)
        std::fprintf(stderr, "[VFF] entry f=%d pc=%06X m=%llu intra=%llu v=%u h=%u beamML=%llu apu_pend=%llu\n",
                     int(frame_counter), pc, (unsigned long long)r->master,
                     (unsigned long long)(r->master % SNES_FRAME_CYCLES), unsigned(s->vline), unsigned(s->hpos),
                     (unsigned long long)s->time, (unsigned long long)apu_owed_cycles);
    if (frame_counter <= 10 || s->hirq_enable) return;
    uint8_t code[5];
    for (uint32_t k = 0; k < 5; ++k) code[k] = peek_at(r, pc, k);
    const uint64_t target = idle_vblank_target(s, r->master, code);
    if (target <= r->master) return;
    const uint64_t skip = target - r->master;
    if (log)
        std::fprintf(stderr, "[VFF] fire f=%d pc=%06X m=%llu v=%u h=%u d=%llu target=%llu skip=%llu\n",
                     int(frame_counter), pc, (unsigned long long)r->master, unsigned(s->vline), unsigned(s->hpos),
                     (unsigned long long)skip, (unsigned long long)target, (unsigned long long)skip);
    idle_pay_apu(r, skip);
    r->master = target;
    r->sync = target;
    // The skipped lines owe no refresh stalls: nothing ran in them that
    // the stalls would have delayed.
    dram_refresh_rebase();
    snes_catch_up(s, target);
    bridge_catch_up_invalidate();
}

// The registers, PB, DB and the nine flags lie in 23 bytes from `a`.
static_assert(offsetof(CpuCore, x) == offsetof(CpuCore, a) + 2 && offsetof(CpuCore, pc) == offsetof(CpuCore, a) + 8 &&
              offsetof(CpuCore, pb) == offsetof(CpuCore, a) + 12 &&
              offsetof(CpuCore, flag_c) == offsetof(CpuCore, a) + 14 &&
              offsetof(CpuCore, flag_e) == offsetof(CpuCore, a) + 22);

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// A digest of everything the quiescence test compares: the register bytes
// and the two progress counts.
inline uint64_t digest_of(const uint8_t* base, uint64_t writes, uint64_t watched) {
    uint64_t h = load64(base) * 0x9E3779B97F4A7C15ull;
    h ^= load64(base + 8) * 0xC2B2AE3D27D4EB4Full;
    h ^= load64(base + 15) * 0x165667B19E3779F9ull;
    h ^= (writes ^ watched << 29) * 0xD6E8FEB86659FD93ull;
    h ^= watched * 0xFF51AFD7ED558CCDull;
    return h ^ h >> 31;
}

// The ring's step: true on the third sighting of one state within the
// window, else the state is stored.
bool ring_step(Memory* mem, int64_t step, uint64_t digest) {
    const uint32_t slot = uint32_t(step) & (RING_SIZE - 1);
    const uint32_t bucket = uint32_t(digest >> 57);
    // The bucket's entries, most recent first, while they are still in
    // the ring and in the window.
    uint32_t at = mem->head_slot[bucket];
    int64_t at_step = mem->head_step[bucket];
    const RingEntry* best = nullptr;
    for (uint32_t k = 0; k < RING_SIZE; ++k) {
        const RingEntry& e = mem->ring[at];
        if (at_step < 1 || e.step != at_step || at_step > step || step - at_step > WINDOW) break;
        if (e.digest == digest) {
            best = &e;
            break;
        }
        at = e.link_slot;
        at_step = e.link_step;
    }
    uint32_t repeat = 0;
    if (best) {
        if (best->repeat != 0 && best->repeat != 0xFFFFFFFFu) return true;
        repeat = best->repeat + 1;
    }
    RingEntry& e = mem->ring[slot];
    e.digest = digest;
    e.step = step;
    e.repeat = repeat;
    e.link_slot = mem->head_slot[bucket];
    e.link_step = mem->head_step[bucket];
    mem->head_slot[bucket] = uint8_t(slot);
    mem->head_step[bucket] = step;
    return false;
}

// Feeds the ring the kept steps of the stretch before `step`: the ring
// reaches 64 steps back and an entry's repeat count 64 more, and no third
// sighting can come before the second closing. The oldest slot is the
// current step's own.
void arm(Memory* mem, BridgeQuiet& q, int64_t step) {
    q.armed = 1;
    int64_t from = step - int64_t(BRIDGE_QUIET_RAW) + 1;
    if (from < q.start) from = q.start;
    for (int64_t k = from; k < step; ++k) {
        bool skipped = false;  // a step the detectors did not reach
        for (uint32_t g = 0; g < q.gaps; ++g) skipped = skipped || (k > q.gap_from[g] && k < q.gap_to[g]);
        if (skipped) continue;
        (void)ring_step(mem, k, digest_of(q.raw[uint32_t(k) & (BRIDGE_QUIET_RAW - 1)], q.writes, q.watched));
    }
}

// The ring's part of the quiescence test, for a step bridge_quiet_record
// sent on: true on the third sighting of one state within the window.
[[gnu::noinline]] bool quiescent_ring(BridgeRun* run) {
    Memory* mem = memory(run);
    BridgeQuiet& q = run->quiet;
    const int64_t step = run->step;
    if (step < 1) {
        mem->ring[uint32_t(step) & (RING_SIZE - 1)].step = 0;  // stored empty
        q.next = BRIDGE_QUIET_NONE;
        return false;
    }
    if (!q.armed) arm(mem, q, step);
    return ring_step(mem, step, digest_of(reinterpret_cast<const uint8_t*>(&run->core->a), q.writes, q.watched));
}

inline bool quiescent(BridgeRun* run) { return bridge_quiet_record(run) && quiescent_ring(run); }

bool same_poll(const PollSlot& p, const CpuCore* c) {
    return p.a == c->a && p.x == c->x && p.y == c->y && p.s == c->sp && p.d == c->dp && p.db == c->db &&
           p.c == c->flag_c && p.z == c->flag_z && p.v == c->flag_v && p.n == c->flag_n && p.i == c->flag_i &&
           p.dflag == c->flag_d && p.m == c->flag_m && p.xflag == c->flag_x && p.e == c->flag_e &&
           p.writes == g_bridge_bus.bus_write_count && p.io == g_bridge_bus.io_read_count;
}

void store_poll(PollSlot* p, const CpuCore* c, uint32_t pc, int64_t step) {
    p->pc = pc;
    p->a = c->a;
    p->x = c->x;
    p->y = c->y;
    p->s = c->sp;
    p->d = c->dp;
    p->db = c->db;
    p->c = c->flag_c;
    p->z = c->flag_z;
    p->v = c->flag_v;
    p->n = c->flag_n;
    p->i = c->flag_i;
    p->dflag = c->flag_d;
    p->m = c->flag_m;
    p->xflag = c->flag_x;
    p->e = c->flag_e;
    p->writes = g_bridge_bus.bus_write_count;
    p->io = g_bridge_bus.io_read_count;
    p->step = step;
}

}  // namespace

uint64_t idle_vblank_target(const Snes* s, uint64_t master, const uint8_t code[5]) {
    uint64_t period;
    uint8_t branch;
    if (code[0] == 0xAD && code[1] == 0x12 && code[2] == 0x42) {
        period = 42;
        branch = code[3];
    } else if (code[0] == 0xAF && code[1] == 0x12 && code[2] == 0x42) {
        period = 48;
        branch = code[4];
    } else {
        return 0;
    }
    // Distances come from the beam, which knows the short line of an odd
    // field; the clock may stand ahead of it by what the beam still owes.
    const uint64_t ahead = master > s->time ? master - s->time : 0;
    const uint32_t v = s->vline;
    auto to_line = [&](uint32_t line) -> uint64_t {
        const uint64_t d = snes_cycles_to_line(s, line);
        return d > ahead ? d - ahead : 0;
    };
    if (branch == 0x10 && v >= 1 && v <= 224) {
        if (s->virq_enable && v < s->vtime && s->vtime < 225) {
            const uint64_t to = to_line(s->vtime);
            if (to == 0) return 0;
            const uint64_t d = to - 1;
            if (d < period) return 0;
            return master + d - d % period;
        }
        const uint64_t d = to_line(225);
        if (d < period) return 0;
        return master + (d + period - 1) / period * period;
    }
    if (branch == 0x30 && v >= 225 && v <= 261) {
        if (s->virq_enable && v <= s->vtime && s->vtime <= 261) return 0;
        const uint64_t d = to_line(0);
        if (d < period) return 0;
        return master + d - d % period;
    }
    return 0;
}

void idle_pay_apu(CpuRegs* r, uint64_t skipped) {
    constexpr uint64_t CHUNK = 188220;
    uint64_t owed = apu_owed_cycles + skipped;
    if (fast_path_env_interp_noapu(&s_sw.noapu)) {
        apu_owed_cycles = 0;
        return;
    }
    for (int k = 0; k < 64 && owed; ++k) {
        const uint64_t part = owed < CHUNK ? owed : CHUNK;
        apu_owed_cycles = part;
        owed -= part;
        lle_apu_flush(r);
    }
    apu_owed_cycles = owed;
}

void idle_detect_boot() { s_d9 = D9Probe{}; }

namespace {

// The scheduler run ends at a repeated state.
[[gnu::noinline]] int32_t quiescent_exit(BridgeRun* run) {
    const CpuCore* c = run->core;
    resume_log_set(pc24(c), RESUME_QUIESCENT, c->sp);
    g_bridge.quiescent_flag = 1;
    bridge_store_regs(c, run->regs);
    lle_apu_flush_pending(run->regs);
    return BRIDGE_DETECT_END;
}

}  // namespace

void bridge_detectors_clear(BridgeRun* run) {
    std::memset(run->detector, 0, sizeof(run->detector));
    std::memset(&run->quiet, 0, offsetof(BridgeQuiet, raw));
    run->quiet.next = BRIDGE_QUIET_NONE;
}

int32_t bridge_detect_scheduler(BridgeRun* run) {
    const CpuCore* core = run->core;
    // Both fast-forwards apply at a few guest PCs only: cheap gates first.
    if ((core->pc == D9_LDA || core->pc == D9_BEQ) && core->pb == 0xC0 &&
        !fast_path_env_no_d9ff(&s_sw.no_d9ff)) {
        bridge_store_regs(core, run->regs);
        const int32_t d9 = d9_fast_forward(run);
        if (d9) return d9 == 1 ? BRIDGE_DETECT_END : BRIDGE_DETECT_RESTART;
    }
    // Every vertical-blank poll lies in an even bank from $C0 to $CE.
    if (g_bridge.yield_deadline == 0 && !core->flag_i && bridge_fast_forward_bank(core->pb)) [[unlikely]]
        vblank_fast_forward(run);
    if (!quiescent(run)) [[likely]]
        return BRIDGE_DETECT_GO_ON;
    return quiescent_exit(run);
}

int32_t bridge_detect_quiescent(BridgeRun* run) {
    if (!quiescent_ring(run)) return BRIDGE_DETECT_GO_ON;
    return quiescent_exit(run);
}

int32_t bridge_detect_nested(BridgeRun* run) {
    if (!quiescent(run)) return BRIDGE_DETECT_GO_ON;
    CpuCore* c = run->core;
    const uint32_t pc = pc24(c);
    g_bridge.quiescent_flag = 1;
    write_back(run);
    if (fiber_suspend_interp(run->regs, pc) != 0) {
        resume_log_arm_unwind(pc, g_bridge.run_depth - 1, 1, RESUME_QUIESCENT, c->sp);
        g_bridge.quiescent_flag = 1;
        write_back(run);
        return BRIDGE_DETECT_END;
    }
    // Resumed in a later frame: the registers may have moved meanwhile.
    bridge_load_core(c, run->regs);
    c->pb = uint8_t(pc >> 16);
    c->pc = uint16_t(pc);
    bridge_catch_up_invalidate();
    bridge_detectors_clear(run);
    run->step = 0;
    return BRIDGE_DETECT_RESTART;
}

int32_t bridge_detect_poll(BridgeRun* run) {
    Memory* mem = memory(run);
    CpuCore* c = run->core;
    CpuRegs* r = run->regs;
    const uint32_t pc = pc24(c);
    const int32_t set_mode = run->yield_pc != 0 && run->yield_pc != -2;
    const uint8_t op = bus_peek8(r, pc);
    const uint32_t last = run->last_pc;
    if (last != 0xFFFFFFFFu && (last & 0xFF0000) == (pc & 0xFF0000) && last > pc && last - pc <= 64) {
        PollSlot* found = nullptr;
        for (PollSlot& p : mem->poll)
            if (p.step != 0 && p.pc == pc) found = &p;
        if (!found) {
            store_poll(&mem->poll[mem->poll_next++ & (POLL_SLOTS - 1)], c, pc, run->step);
        } else if (found->step <= run->step && run->step - found->step <= WINDOW && same_poll(*found, c)) {
            interp_regs_out(r, c, pc, set_mode, RESUME_STABLE_POLL);
            return BRIDGE_DETECT_END;
        } else {
            store_poll(found, c, pc, run->step);
        }
    }
    if (op == 0xF0 && c->flag_z) {
        static const uint8_t k_pad[8] = {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42};
        bool same = true;
        for (uint32_t k = 0; k < 8 && same; ++k)
            same = bus_peek8(r, (pc & 0xFF0000) | ((pc - 8 + k) & 0xFFFF)) == k_pad[k];
        const int8_t offset = int8_t(peek_at(r, pc, 1));
        if (same && offset < 0) {
            const uint32_t target = (pc & 0xFF0000) | ((pc + 2 + uint32_t(int32_t(offset))) & 0xFFFF);
            interp_regs_out(r, c, target, set_mode, RESUME_JOYPAD_WAIT);
            return BRIDGE_DETECT_END;
        }
    }
    return BRIDGE_DETECT_GO_ON;
}
