// The bridge loop's diagnostic traces, each switched by the environment
// and silent otherwise. Every line goes to standard error.
#include "cpu/bridge_traces.h"

#include <cstdio>
#include <cstdlib>

#include "coproc/sdd1.h"
#include "core/bus.h"
#include "core/cart.h"
#include "cpu/bridge_diag.h"
#include "core/util/env_switch.h"
#include "core/frame_marks.h"
#include "core/snes.h"
#include "cpu/bridge.h"
#include "cpu/core65816/cpu_core.h"
#include "core/cpu_regs.h"

namespace {

// Prints the interpreter loop's diagnostics and keeps a ring of recent instructions for them. The
// switches and line budgets live in one process-wide record, while each run carries its own
// LoopTrace. bridge_trace_begin must come first, since it resolves the switches and resets the
// run's step count; then bridge_trace_before and bridge_trace_after bracket each instruction, the
// second comparing against registers the first stored. The yield traces read their own switches
// and need no LoopTrace.
struct TraceSwitches {
    bool resolved = false;
    bool ibr_range = false;
    unsigned long ibr_lo = 0, ibr_hi = 0;
    // -1 accepts every frame.
    long ibr_frame = -1;
    long pctrace = 0;  // every Nth step
    // -1 would test as true, so resolve passes the first five to their readers before
    // bridge_trace_begin tests them; the two yield switches are passed at each use.
    int history = -1, xce = -1, c2watch = -1, badpb = -1, dtrace = -1, yield_diag = -1, yield_stack = -1;
    bool cyc = false;
    unsigned long cyc_lo = 0, cyc_hi = 0;
    // Never reset, so each line limit covers the whole process and not one run.
    uint32_t low_exec_lines = 0, cop_lines = 0, c2_lines = 0, yield_lines = 0;
};
TraceSwitches s_sw;

// Both numbers are hexadecimal without needing a prefix: "8000-80FF" gives 0x8000 and 0x80FF.
// Null, empty or half-parsed text returns false, and callers must then ignore lo and hi. Callers
// treat both ends as inclusive.
bool parse_range(const char* v, unsigned long* lo, unsigned long* hi) {
    return v && *v && std::sscanf(v, "%lx-%lx", lo, hi) == 2;
}

void resolve() {
    if (s_sw.resolved) return;
    s_sw.resolved = true;
    s_sw.ibr_range = parse_range(bridge_env_ibrwatch(), &s_sw.ibr_lo, &s_sw.ibr_hi);
    if (const char* f = bridge_env_ibrwatch_frame()) s_sw.ibr_frame = std::strtol(f, nullptr, 0);
    if (const char* n = bridge_env_interp_pctrace()) {
        // Text that is not a number parses as 0, which leaves the trace off, as does a negative
        // count.
        s_sw.pctrace = std::strtol(n, nullptr, 10);
        if (s_sw.pctrace < 0) s_sw.pctrace = 0;
    }
    bridge_env_interp_trace(&s_sw.history);
    bridge_env_xce_trace(&s_sw.xce);
    bridge_env_c2watch(&s_sw.c2watch);
    bridge_env_trap_badpb(&s_sw.badpb);
    bridge_env_interp_dtrace(&s_sw.dtrace);
    s_sw.cyc = parse_range(bridge_env_cyc_watch(), &s_sw.cyc_lo, &s_sw.cyc_hi);
}

uint8_t peek(CpuRegs* r, uint32_t pc) { return bus_peek8(r, pc & 0xFFFFFF); }

// Answers 255 when there is no machine, cartridge or S-DD1, so an FF in the trace may mean either
// an absent chip or a register holding FF.
uint8_t sdd1_reg(uint16_t addr) {
    Snes* s = g_snes;
    if (!s || !s->cart || !s->cart->sdd1) return 255;
    return sdd1_read_register(s->cart->sdd1, addr);
}

// The last `n` of the run's history ring, oldest first.
void print_history(const LoopTrace* t, int64_t n) {
    // n may not exceed the ring's 256 entries. With 300 steps and n = 64 this prints steps 236 to
    // 299, the last from slot 299 & 255 = 43.
    const int64_t from = t->steps > n ? t->steps - n : 0;
    for (int64_t i = from; i < t->steps; ++i)
        std::fprintf(stderr, " $%06X/%02X", t->ring[i & 255].pc, t->ring[i & 255].opcode);
    std::fprintf(stderr, "\n");
}

}  // namespace

void bridge_trace_begin(LoopTrace* t, uint32_t pc, uint16_t s_exit, uint16_t s) {
    resolve();
    t->entry = pc;
    // Restarting the count is enough to forget the previous run's ring, because entries are
    // reached only through steps.
    t->steps = 0;
    t->history = s_sw.history;
    // The filter looks only at the run's entry PC, not at the addresses it reaches later.
    t->ibr = s_sw.ibr_range && pc >= s_sw.ibr_lo && pc <= s_sw.ibr_hi &&
             (s_sw.ibr_frame == -1 || s_sw.ibr_frame == long(frame_counter));
    // ibr is left out because its only line is printed right here and needs nothing per
    // instruction.
    t->on = s_sw.history || s_sw.pctrace > 0 || s_sw.xce || s_sw.c2watch || s_sw.badpb || s_sw.dtrace || s_sw.cyc;
    if (t->ibr)
        std::fprintf(stderr, "[ibr] ENTER frame=%d pc=$%06X s_exit=$%04X cpu->S=$%04X\n", int(frame_counter), pc,
                     s_exit, s);
}

void bridge_trace_before(LoopTrace* t, CpuRegs* r, const CpuCore* c, uint32_t pc, uint8_t op, int64_t step,
                         const InterpHistory* first, int first_count) {
    if (s_sw.pctrace > 0 && step % s_sw.pctrace == 0)
        std::fprintf(stderr, "[pctrace] step=%ld pc=%06X op=%02X\n", long(step), pc, op);
    if (t->history) {
        // Catches the move from the upper half of a bank to the lower: $808123 followed by $000200
        // prints, but the next step at $000202 does not, as its predecessor is already low. The
        // first step has no predecessor and is skipped.
        if (t->steps > 0 && (pc & 0xFFFF) < 0x8000 && (t->ring[(t->steps - 1) & 255].pc & 0x8000) &&
            s_sw.low_exec_lines < 8) {
            s_sw.low_exec_lines++;
            const InterpHistory& prev = t->ring[(t->steps - 1) & 255];
            std::fprintf(stderr,
                         "[interp_low_exec] from=$%06X/%02X to=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:",
                         prev.pc, prev.opcode, pc, c->flag_m, c->flag_x, c->db, c->sp, c->a);
            print_history(t, 64);
        }
        if (op == 0x02 && s_sw.cop_lines < 8) {
            s_sw.cop_lines++;
            std::fprintf(stderr, "[interp_cop] pc=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:", pc, c->flag_m,
                         c->flag_x, c->db, c->sp, c->a);
            print_history(t, 16);
        }
        // Stored after the dumps above, so their "prior" lists end at the instruction before this
        // one.
        t->ring[t->steps & 255] = {pc, op};
    }
    t->steps++;
    // XCE swaps carry and emulation flags and has not run yet, so flag_c is the E it will set: e=1
    // with c=0 prints 1->0, the switch to native mode.
    if (s_sw.xce && op == 0xFB)
        std::fprintf(stderr, "[xce] f=%d pc=$%06X e=%d->%d sp=$%04X\n", int(frame_counter), pc, c->flag_e, c->flag_c,
                     c->sp);
    // Three bytes after the opcode are printed whatever the instruction's length, with the offset
    // masked so that they stay in the bank.
    if (s_sw.c2watch && pc >= 0xC2FC40 && pc <= 0xC2FF00 && s_sw.c2_lines < 3000) {
        s_sw.c2_lines++;
        std::fprintf(stderr,
                     "[c2w] f=%d pc=$%06X m=%u x=%u e=%u db=$%02X sp=$%04X a=$%04X b=%02X %02X %02X %02X r4804=%02X "
                     "r4805=%02X r4806=%02X r4807=%02X\n",
                     int(frame_counter), pc, c->flag_m, c->flag_x, c->flag_e, c->db, c->sp, c->a, op,
                     peek(r, (pc & 0xFF0000) | ((pc + 1) & 0xFFFF)), peek(r, (pc & 0xFF0000) | ((pc + 2) & 0xFFFF)),
                     peek(r, (pc & 0xFF0000) | ((pc + 3) & 0xFFFF)), sdd1_reg(0x4804), sdd1_reg(0x4805),
                     sdd1_reg(0x4806), sdd1_reg(0x4807));
    }
    if (s_sw.badpb) {
        const uint8_t pb = uint8_t(pc >> 16);
        // Banks $7E and $7F, the console's work RAM, pass, as do $00-$3F and $80-$BF; $7D or $C0
        // ends the process before the instruction runs.
        if ((pb >= 0x40 && pb <= 0x7D) || pb >= 0xC0) {
            std::fprintf(stderr,
                         "[trap-badpb] interp entered PB=$%02X at pc=$%06X op=$%02X frame=%d sp=$%04X \u2014 "
                         "corrupted control transfer\n",
                         pb, pc, op, int(frame_counter), c->sp);
            // The ring is filled only while history is on, so otherwise null and 0 are passed in
            // place of unwritten entries.
            interp_trace(t->entry, first, first_count < 8 ? first_count : 8, t->history ? t->ring : nullptr,
                         t->history ? t->steps : 0);
            interp_postmortem_dump(512, stderr);
            std::fflush(nullptr);
            std::exit(43);
        }
    }
    if (step < 4 && s_sw.pctrace > 0) std::fprintf(stderr, "[pctrace] step=%ld pre-runOpcode pc=%06X\n", long(step), pc);
    // Kept for bridge_trace_after, which has no other way to know the values before the
    // instruction.
    t->d_before = c->dp;
    t->s_before = c->sp;
    t->master_before = r->master;
}

void bridge_trace_after(LoopTrace* t, CpuRegs* r, const CpuCore* c, uint32_t pc, uint8_t op, int32_t cycles,
                        int64_t step) {
    if (step < 4 && s_sw.pctrace > 0)
        std::fprintf(stderr, "[pctrace] step=%ld post-runOpcode cyc=%d pc=%02X:%04X\n", long(step), cycles, c->pb,
                     c->pc);
    if (s_sw.dtrace && c->dp != t->d_before)
        std::fprintf(stderr, "[interp_d] f=%d pc=$%06X op=$%02X D=$%04X->$%04X S=$%04X->$%04X\n", int(frame_counter),
                     pc, op, t->d_before, c->dp, t->s_before, c->sp);
    if (s_sw.cyc && pc >= s_sw.cyc_lo && pc <= s_sw.cyc_hi) {
        const BridgeBus* b = bridge_bus();
        // Cycles without a bus transfer, clamped at 0 because the unsigned subtraction would wrap.
        // With 5 cycles, 3 transfers and a bus_master of 24, internal is 2 and master_delta prints
        // 24 + 6 * 2 = 36.
        const uint32_t internal = uint32_t(cycles) > b->bus_timing_transfers ? uint32_t(cycles) - b->bus_timing_transfers : 0;
        std::fprintf(stderr,
                     "[cyc] f=%d pc=$%06X op=$%02X cyc=%d bus_xfers=%u bus_master=%llu internal=%u master_delta=%llu "
                     "master=%llu start=%llu\n",
                     int(frame_counter), pc, op, cycles, b->bus_timing_transfers,
                     (unsigned long long)b->bus_timing_master, internal,
                     (unsigned long long)(b->bus_timing_master + 6ull * internal), (unsigned long long)r->master,
                     (unsigned long long)t->master_before);
    }
}

void bridge_trace_cap(const LoopTrace* t, const InterpHistory* first, int first_count) {
    // Without history the ring was never written, so there is nothing to dump.
    if (!t->history) return;
    interp_trace(t->entry, first, first_count, t->ring, t->steps);
    interp_edges(64, stderr);
    interp_resume(32, stderr);
}

void bridge_trace_yield_wait(const CpuCore* c, uint32_t pc, uint8_t flag, uint8_t want) {
    if (!bridge_env_yield_diag(&s_sw.yield_diag) || s_sw.yield_lines >= 64) return;
    s_sw.yield_lines++;
    std::fprintf(stderr, "[yield_diag] pc=$%06X flag=$%02X want=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X z=%u\n", pc,
                 flag, want, c->flag_m, c->flag_x, c->db, c->sp, c->a, c->flag_z);
}

void bridge_trace_yield_stack(uint32_t bounce, uint16_t sp_pre, uint16_t sp_unwind, uint32_t resume) {
    // Silent up to and including frame 5389, and without a line limit after that.
    if (!bridge_env_yield_stack_diag(&s_sw.yield_stack) || frame_counter <= 5389) return;
    std::fprintf(stderr, "[yield_stack] frame=%d bounce=$%06X sp_pre=$%04X sp_unwind=$%04X resume=$%06X\n",
                 int(frame_counter), bounce, sp_pre, sp_unwind, resume);
}
