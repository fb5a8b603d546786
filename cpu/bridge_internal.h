// Shared inside the bridge's files (cpu/bridge_*.cpp, cpu/dispatch.cpp):
// the one BridgeState and bus record, and the entry points of the bridge's
// neighbours (diagnostic rings, pre-opcode hooks, idle detectors, coverage
// capture, fibers) that the loop and the fallbacks call. Until those
// neighbours are built, their placeholder files answer for them.
#pragma once

#include <cstdint>
#include <cstring>

#include "cpu/pre_opcode_hooks.h"
#include "core/bus.h"
#include "core/cart.h"
#include "core/deadline.h"
#include "core/snes.h"
#include "cpu/bridge.h"
#include "cpu/coverage.h"
#include "cpu/core65816/cpu_core.h"
#include "cpu/interp_diag.h"

extern BridgeState g_bridge;
extern BridgeBus g_bridge_bus;

// The register copies between the core and CpuRegs, inline for the loop
// (bench/bench_bridge: they ran out of line on every step).
inline void bridge_store_regs(const CpuCore* c, CpuRegs* r) {
    r->A = c->a;
    r->X = c->x;
    r->Y = c->y;
    r->S = c->sp;
    r->D = c->dp;
    r->DB = c->db;
    r->PB = c->pb;
    r->c = c->flag_c;
    r->z = c->flag_z;
    r->v = c->flag_v;
    r->n = c->flag_n;
    r->i = c->flag_i;
    r->d = c->flag_d;
    r->x = c->flag_x;
    r->m = c->flag_m;
    r->e = c->flag_e;
    r->P = uint8_t(c->flag_n << 7 | c->flag_v << 6 | c->flag_m << 5 | c->flag_x << 4 | c->flag_d << 3 |
                   c->flag_i << 2 | c->flag_z << 1 | c->flag_c);
}

inline void bridge_load_core(CpuCore* c, const CpuRegs* r) {
    c->a = r->A;
    c->x = r->X;
    c->y = r->Y;
    c->sp = r->S;
    c->dp = r->D;
    c->db = r->DB;
    c->pb = r->PB;
    c->flag_c = r->c & 1;
    c->flag_z = r->z & 1;
    c->flag_v = r->v & 1;
    c->flag_n = r->n & 1;
    c->flag_i = r->i & 1;
    c->flag_d = r->d & 1;
    c->flag_x = r->x & 1;
    c->flag_m = r->m & 1;
    c->flag_e = r->e & 1;
}


// Console catch-ups batched by the loop (cpu/bridge_bus.cpp). After an
// instruction the console (refresh stalls, beam, coprocessors) is caught up
// to the CPU clock only when the catch-up can do more than move the beam's
// dot and the refresh mark: between two beam events (a line end, the
// refresh point, the H-IRQ point, the HDMA dot) one catch-up ends where one
// after every instruction would. Whatever may look at the console first
// settles the skipped work: an I/O access, a bounce, a hook, a detector, an
// exit (through `lle_apu_flush_pending`).
struct BridgeCatchUp {
    uint64_t quiet_until;  // master time of the next beam event; 0: catch up after the next instruction
    uint64_t mark;         // CPU master time after the last charged instruction
    uint8_t deferred;      // catch-ups skipped since the last one made
};
extern BridgeCatchUp g_bridge_catch_up;
void bridge_catch_up_deferred(CpuRegs* r);
inline void bridge_catch_up_settle(CpuRegs* r) {
    if (g_bridge_catch_up.deferred) [[unlikely]] bridge_catch_up_deferred(r);
}
// Control went where the console's events may have moved (translated code,
// a hook, another run): catch up after the next instruction.
inline void bridge_catch_up_invalidate() { g_bridge_catch_up.quiet_until = 0; }

// Facts of the board the bus callbacks use on every access, which only
// change on a $420D write or a new board (cpu/bridge_bus.cpp).
struct BridgeBoard {
    uint8_t fast_rom;  // access cost of FastROM banks: 6 with MEMSEL set, else 8
    uint8_t sdd1;      // S-DD1 board: banks with bit 6 set are watched
    uint8_t sa1;       // SA-1 board with its SA-1 present
    uint8_t coproc;    // a coprocessor runs beside the CPU: it is synced every instruction
    const Cartridge* cart;
    const uint8_t* rom;
    uint8_t cart_type;
    int8_t rom_page[4096];  // (bank << 4 | offset >> 12): -1 unknown, 0 not ROM, 1 ROM
};
extern BridgeBoard g_bridge_board;

// Re-reads MEMSEL and the board after anything but the interpreter may
// have changed them (a bounce, a new run).
void bridge_bus_refresh();

// The core's direct fetch pages (cpu/bridge_bus.cpp): the 4 KiB pages in
// which interp_bus_read8 does nothing but time the access at 8 (or the
// FastROM cost in banks $80-$FF), note it on the bus and read the byte:
// work RAM off S-DD1 boards and the bus's direct ROM pages. The loop's
// opcode fetch fills the page it reads; bridge_fetch_sync empties them all
// when what they were taken from (the registers' RAM, the console, its
// board, the bus's ROM pages) is not what it was.
struct BridgeFetch {
    CpuFetchMap map;
    const CpuRegs* regs;
    const uint8_t* ram;
    const Snes* snes;
    const Cartridge* cart;
    const uint8_t* rom;
    uint32_t rom_size;
    uint32_t generation;
    uint8_t type;
    uint8_t sdd1;
};
extern BridgeFetch g_bridge_fetch;
// At every point where the console may have changed behind the loop's back
// (a run's start, a bounce, a hook, a fiber resume), after bridge_bus_refresh.
void bridge_fetch_sync(CpuRegs* r);

// The loop's opcode fetch, made outside an instruction's timing: for work
// RAM (off S-DD1 boards) and ROM the bus reads directly (mapped, so not
// counted) the callback is the bus read itself. A page the core fetches
// from directly reads the same way here, without the bus's page checks
// (bench_carts counter, callgrind: 54 host instructions a fetch before).
uint8_t bridge_fetch8_filling(CpuRegs* r, uint32_t pc);
inline uint8_t bridge_fetch8(CpuRegs* r, uint32_t pc) {
    if (!g_bridge_bus.bus_timing_active) [[likely]] {
        const uint8_t* p = g_bridge_fetch.map.page[pc >> 12 & 0xFFF];
        if (p && r == g_bridge_fetch.regs) [[likely]] {
            bus_note_access(uint8_t(pc >> 16), uint16_t(pc));
            const uint8_t v = p[pc & 0xFFF];
            r->mdr = v;
            return v;
        }
        // An S-DD1 board has no direct page (its work RAM is watched, its
        // ROM decoded): the callback is the whole read.
        if (g_bridge_board.sdd1) return interp_bus_read8(r, pc);
    }
    return bridge_fetch8_filling(r, pc);
}

void bridge_catch_up_due(CpuRegs* r);
bool bridge_sa1_owes_nothing();
// The resolved ORVIK_LLE_APU_FLUSH_THRESH (-1 until lle_apu_flush_threshold
// has read it).
extern int64_t g_bridge_flush_threshold;

// bridge_charge_instruction, inline for the loop: the instruction's CPU
// cycles become master time (bus cycles at their access cost, the rest at
// 6), the console catches up when an event is due, and the APU is owed
// the time and flushed at the threshold.
inline void bridge_charge(CpuRegs* r, int32_t cycles) {
    if (cycles < 1) cycles = 1;
    next_deadline = 0;
    r->cycles += uint64_t(cycles);
    const uint32_t xfers = g_bridge_bus.bus_timing_transfers;
    uint64_t delta = g_bridge_bus.bus_timing_master;
    if (uint32_t(cycles) > xfers) delta += 6ull * (uint32_t(cycles) - xfers);
    // Something else moved the clock since the last instruction: catch up.
    const bool moved = r->master != g_bridge_catch_up.mark;
    r->master += delta;
    if (moved || r->master >= g_bridge_catch_up.quiet_until) [[unlikely]] {
        bridge_catch_up_due(r);
    } else {
        r->sync = r->master;
        g_bridge_catch_up.deferred = 1;
    }
    g_bridge_catch_up.mark = r->master;
    if (!(g_bridge_board.sa1 && bridge_sa1_owes_nothing())) apu_owed_cycles += delta;
    int64_t threshold = g_bridge_flush_threshold;
    if (threshold < 0) [[unlikely]] threshold = lle_apu_flush_threshold();
    if (int64_t(apu_owed_cycles) >= threshold) lle_apu_flush_pending(r);
}

// Coverage site kinds and outcomes.
enum : uint8_t { SITE_INDIRECT_DISPATCH = 0, SITE_INDIRECT_GOTO = 1, SITE_BANK_MISS = 2, SITE_CALL_GAP = 3,
                 SITE_GOTO_GAP = 4 };
enum : int32_t { OUTCOME_BAIL = 0, OUTCOME_COMPLETED = 1, OUTCOME_OBSERVED = 2, OUTCOME_YIELDED = 3 };

// --- idle detectors -------------------------------------------------------------
// The quiescence detector's first stage. A state can repeat only inside a
// quiet stretch (consecutive recorded steps with the same bus write and
// watched read counts), and a third sighting needs two steps in it whose PC
// did not move forward (a loop closes at each). Until the second closing
// the steps are only kept raw; then the kept steps are fed to the state
// ring in order (cpu/idle_detect.cpp) and every later step of the stretch
// goes through it, so the ring answers as when it saw every step.
constexpr uint32_t BRIDGE_QUIET_RAW = 128;  // the ring looks 64 steps back, and 64 more from there
// `next` of no stretch: every step starts a new one.
constexpr int64_t BRIDGE_QUIET_NONE = INT64_MAX;
struct BridgeQuiet {
    uint64_t writes;
    uint64_t watched;
    int64_t next;   // the step after the last recorded one; BRIDGE_QUIET_NONE: no stretch
    int64_t start;      // first step of the stretch
    // One word, cleared at once when a stretch starts.
    uint32_t closings;
    uint8_t gaps;
    uint8_t armed;  // the ring is fed: every step goes through it
    uint8_t filler[2];
    uint32_t last_pc;
    uint32_t filler2;
    // The stretch's recorded steps are start..next - 1 but for the steps
    // strictly between gap_from[k] and gap_to[k] (skipped by the detectors,
    // each a closing, so at most two before the ring is fed).
    int64_t gap_from[2];
    int64_t gap_to[2];
    // Not cleared with the rest: only the slots of the stretch's recorded
    // steps are read, and each was written at its step. 32 bytes a slot
    // for the index; the state digest reads the first 23.
    uint8_t raw[BRIDGE_QUIET_RAW][32];
};

// What a detector sees of the run it watches. The loop owns it on its stack.
struct BridgeRun {
    CpuRegs* regs;
    CpuCore* core;
    int64_t step;
    int32_t yield_pc;
    int32_t top_level;
    uint32_t last_pc;
    // Per-run detector memory (state ring and poll slots), cleared with it.
    alignas(8) uint8_t detector[64 * 64 + 4 * 48 + 16];
    BridgeQuiet quiet;
};
void bridge_detectors_clear(BridgeRun* run);

// Records the step in the quiet stretch; true when the state ring must see
// it (the stretch has closed twice, or the step is the run's first).
// `c`, `pc` and `step`: the run's core, its PC and the run's step count,
// as the loop has them at hand (run->step is set only where a detector is
// called). One test takes the common step, the next one of the stretch:
// the step after the last recorded one with both counts unchanged. Every
// step is kept raw, also once the ring is fed (the slot is not read then).
inline bool bridge_quiet_record(BridgeRun* run, const CpuCore* c, uint32_t pc, int64_t step) {
    BridgeQuiet& q = run->quiet;
    // The counts first: a stretch mostly ends at a watched read or a write.
    if (g_bridge_bus.watched_read_count != q.watched || g_bridge_bus.bus_write_count != q.writes ||
        step != q.next) [[unlikely]] {
        if (step < 1) [[unlikely]] {
            q.next = BRIDGE_QUIET_NONE;  // the ring stores the step empty
            return true;
        }
        const uint64_t writes = g_bridge_bus.bus_write_count;
        const uint64_t watched = g_bridge_bus.watched_read_count;
        // A step at or before the last recorded one (or none recorded).
        if (writes != q.writes || watched != q.watched || step < q.next) {
            q.writes = writes;
            q.watched = watched;
            q.start = step;
            q.closings = 0;
            q.gaps = 0;
            q.armed = 0;
            q.filler[0] = q.filler[1] = 0;
        } else {
            q.closings++;  // a step the detectors skipped counts as a closing
            if (q.gaps < 2) {
                q.gap_from[q.gaps] = q.next - 1;
                q.gap_to[q.gaps] = step;
                q.gaps++;
            }
        }
    } else {
        q.closings += pc <= q.last_pc;  // a loop closes where the PC does not move forward
    }
    q.next = step + 1;
    q.last_pc = pc;
    std::memcpy(q.raw[uint32_t(step) & (BRIDGE_QUIET_RAW - 1)], &c->a, 24);
    return q.closings >= 2;
}
inline bool bridge_quiet_record(BridgeRun* run) {
    return bridge_quiet_record(run, run->core, uint32_t(run->core->pb) << 16 | run->core->pc, run->step);
}
// What a detector tells the loop: step on, end the run with result 1 (the
// core is written back), or start the step again at the core's PC (the
// detector moved it or reloaded the core; `step` holds the new count).
enum : int32_t { BRIDGE_DETECT_GO_ON = 0, BRIDGE_DETECT_END = 1, BRIDGE_DETECT_RESTART = 2 };
// Scheduler run, after the interrupt and deadline tests: the fast-forwards
// and the quiescence detector. The console's catch-up may still be
// deferred here: a detector that reads the beam or moves the clock calls
// bridge_catch_up_settle first, once its PC matches. CpuRegs is not
// current on entry: a detector writes the core out before it acts.
int32_t bridge_detect_scheduler(BridgeRun* run);
// The quiescence part of bridge_detect_scheduler alone, once
// bridge_quiet_record has recorded the step and asked for the ring: for a
// PC outside the fast-forwards' banks (even banks $C0-$CE).
int32_t bridge_detect_quiescent(BridgeRun* run);
inline bool bridge_fast_forward_bank(uint8_t pb) { return (pb & 0xF1) == 0xC0; }
inline bool bridge_fast_forward_pc(uint32_t pc) { return (pc & 0xF10000) == 0xC00000; }
// Plain run nested under the scheduler: the quiescence detector.
int32_t bridge_detect_nested(BridgeRun* run);
// Stable poll and joypad wait (`last_pc`: the previous step's PC).
int32_t bridge_detect_poll(BridgeRun* run);

// --- fibers ---------------------------------------------------------------------
// 0: the main-loop fiber was suspended here and has been resumed.
uint32_t fiber_suspend_interp(CpuRegs* r, uint32_t pc);
uint64_t fiber_resume_count();

