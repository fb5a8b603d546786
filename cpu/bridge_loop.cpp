// The bridge loop: one interpreter run, stepping the core against the bus
// and bouncing into translated code at every call or jump that has a
// translation.
#include <cstdio>
#include <cstdlib>

#include "coproc/cx4.h"
#include "coproc/gsu.h"
#include "coproc/sa1.h"
#include "core/bus.h"
#include "core/cart.h"
#include "core/deadline.h"
#include "core/snes.h"
#include "cpu/bridge_internal.h"
#include "cpu/bridge_traces.h"
#include "cpu/coverage_internal.h"
#include "cpu/core65816/cpu_core.h"
#include "cpu/dispatch.h"
#include "cpu/bridge_diag.h"

BridgeState g_bridge = {0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
uint32_t interp_current_pc = 0;

void interp_step_hook(uint32_t, uint16_t, uint16_t, uint16_t) {}

BridgeState* bridge_state() { return &g_bridge; }

namespace {

// Standard 65816 instruction lengths with 8-bit immediates.
constexpr uint8_t insn_length(uint32_t op) {
    const uint32_t col = op & 0x0F, row = op >> 4;
    switch (col) {
    case 0x0: return op == 0x20 ? 3 : op == 0x40 || op == 0x60 ? 1 : 2;
    case 0x2: return op == 0x22 ? 4 : op == 0x62 || op == 0x82 ? 3 : 2;
    case 0x4: return op == 0x44 || op == 0x54 || op == 0xF4 ? 3 : 2;
    case 0x8: case 0xA: case 0xB: return 1;
    case 0x9: return row & 1 ? 3 : 2;
    case 0xC: return op == 0x5C ? 4 : 3;
    case 0xD: case 0xE: return 3;
    case 0xF: return 4;
    default: return 2;  // columns 1, 3, 5, 6, 7
    }
}

// What the loop needs to know of an opcode after it ran.
enum : uint8_t {
    OP_CALL = 1,      // JSR abs, JSL, JSR (abs,X)
    OP_JUMP = 2,      // JMP abs, JML, JMP (abs), JMP (abs,X), JML [abs]
    OP_RETURN = 4,    // RTS, RTL
    OP_INDIRECT = 8,  // JMP (abs), JMP (abs,X), JML [abs]
};

constexpr uint8_t op_class(uint32_t op) {
    switch (op) {
    case 0x20: case 0x22: case 0xFC: return OP_CALL;
    case 0x4C: case 0x5C: return OP_JUMP;
    case 0x6C: case 0x7C: case 0xDC: return OP_JUMP | OP_INDIRECT;
    case 0x60: case 0x6B: return OP_RETURN;
    default: return 0;
    }
}

// Lengths per opcode for each (M, X): one more byte for an accumulator
// immediate with M clear and for LDY/LDX/CPY/CPX # with X clear.
struct OpTables {
    uint8_t len[4][256];  // [M << 1 | X][opcode]
    uint8_t cls[256];
    constexpr OpTables() : len(), cls() {
        for (uint32_t mx = 0; mx < 4; ++mx)
            for (uint32_t op = 0; op < 256; ++op) {
                uint32_t n = insn_length(op);
                if (!(mx & 2) && (op & 0x1F) == 0x09) n++;
                if (!(mx & 1) && (op == 0xA0 || op == 0xA2 || op == 0xC0 || op == 0xE0)) n++;
                len[mx][op] = uint8_t(n);
            }
        for (uint32_t op = 0; op < 256; ++op) cls[op] = op_class(op);
    }
};
constexpr OpTables k_ops;
static_assert(k_ops.len[3][0x22] == 4 && k_ops.len[3][0x5C] == 4 && k_ops.len[3][0xDC] == 3 && k_ops.len[3][0xA9] == 2);
static_assert(k_ops.len[3][0x00] == 2 && k_ops.len[3][0x6B] == 1 && k_ops.len[3][0xF4] == 3 && k_ops.len[3][0xB9] == 3);
static_assert(k_ops.len[0][0xA9] == 3 && k_ops.len[1][0xA9] == 3 && k_ops.len[2][0xA9] == 2 && k_ops.len[2][0xA2] == 3);
static_assert(k_ops.len[0][0x89] == 3 && k_ops.len[3][0xE0] == 2 && k_ops.len[2][0xE0] == 3 && k_ops.len[1][0xC0] == 2);

inline uint32_t length_of(uint8_t op, uint8_t m, uint8_t x) { return k_ops.len[m << 1 | x][op]; }

// ORVIK_* switches of the loop, resolved once.
struct LoopSwitches {
    int64_t cap = -1;
    int jmp_bounce = -1;
    int resume_bounce = -1;
    int poll_gate = -1;
    int wlog_state = -1;
    int offrails = -1;  // ORVIK_OFFRAILS_STDERR: the ROM pointer's report prints CpuRegs
    int trace = -1;
};
LoopSwitches s_sw;
CpuCore* s_proto;          // a core from cpu_new, copied into every run
uint32_t s_cap_reports;    // [interp_cap] reports printed
uint32_t s_last_diag_pc = 0xFFFFFFFF;
uint32_t s_cost_steps;     // interpreted steps while capture is on
uint32_t s_nlr_reports;

// Looked at before every step of a scheduler run: inline, and a board
// without those chips answers from the console's line alone.
inline bool irq_asserted() {
    Snes* s = g_snes;
    if (!s) return false;
    if (s->irq_flag) return true;
    Cartridge* c = s->cart;
    if (!c || !(c->gsu || c->cx4 || c->sa1)) [[likely]] return false;
    if (gsu_irq_line(c->gsu)) return true;
    if (c->cx4 && cx4_irq_line(c->cx4)) return true;
    return c->sa1 && sa1_irq_line(c->sa1);
}

inline uint32_t pc24(const CpuCore& c) { return uint32_t(c.pb) << 16 | c.pc; }
inline void set_pc(CpuCore& c, uint32_t pc) {
    c.pb = uint8_t(pc >> 16);
    c.pc = uint16_t(pc);
}

constexpr int32_t CONTINUE = -1;  // a bounce left the run stepping

// One interpreter run: arguments, run-local state and its exits.
struct Run {
    CpuRegs* regs;
    CpuCore core;
    uint16_t s_exit;
    uint32_t* first_target_out;
    uint32_t* resume_out;
    int32_t yield_pc;
    uint16_t flag_addr;
    uint8_t flag_want;
    int32_t bounce_first;
    const uint32_t* stop_pcs;
    int32_t stop_count;
    int32_t top_level;

    bool plain, yield_run, sched, yield_pc_run, entry_synced, coverage, extras;
    int64_t step, cap;
    uint32_t entry_pc;
    uint32_t head_pc[8];
    uint8_t head_op[8];
    int head_count;
    uint32_t last_pc, expected_pc;
    uint8_t last_op;
    int countdown;
    uint64_t snap_writes, snap_changes, resume_count;
    BridgeRun detect;
    LoopTrace trace;

    int first_steps(InterpHistory* out) const {
        for (int i = 0; i < head_count; ++i) out[i] = {head_pc[i], head_op[i]};
        return head_count;
    }

    int32_t finish(int32_t result) {
        bridge_store_regs(&core, regs);
        lle_apu_flush_pending(regs);
        return result;
    }

    // A direct bus read outside work RAM: the console first, as after the
    // last instruction, and a fresh catch-up after the next.
    void touch_console() {
        bridge_catch_up_settle(regs);
        bridge_catch_up_invalidate();
    }

    uint8_t mode() const { return uint8_t(core.flag_e << 2 | core.flag_m << 1 | core.flag_x); }

    // Hands the translated routine at `target` the CPU; the saved bounce
    // bookkeeping is put back whatever it returns.
    uint32_t bounce(uint32_t site, uint32_t target, uint8_t kind, uint8_t op) {
        bridge_catch_up_settle(regs);
        if (int64_t(apu_owed_cycles) >= lle_apu_flush_threshold()) lle_apu_flush_pending(regs);
        const uint32_t active = g_bridge.interp_active;
        const int32_t level = g_bridge.bounce_owner_level;
        const int32_t owner = g_bridge.bounce_owner_depth;
        g_bridge.interp_active = 0;
        g_bridge.bounce_owner_level = varn_stack_depth();
        g_bridge.bounce_owner_depth = g_bridge.run_depth;
        g_bridge.deadline_fired = 0;
        interp_edge_record(site, target, EDGE_AOT_CALL, op, core.sp);
        interp_current_pc = 0;
        const uint32_t r = dispatch_bounce(regs, target, kind);
        g_bridge.interp_active = active;
        g_bridge.bounce_owner_level = level;
        g_bridge.bounce_owner_depth = owner;
        bridge_load_core(&core, regs);
        bridge_bus_refresh();
        bridge_fetch_sync(regs);
        bridge_catch_up_invalidate();
        return r;
    }

    // A bounce came back with an unwind armed: consume it here, pass it up
    // or end the run. CONTINUE when stepping goes on at the resume PC.
    int32_t take_unwind(uint32_t site, uint32_t target, uint16_t sp_pre, bool* consumed) {
        *consumed = false;
        if (!g_bridge.unwind_fired && g_bridge.unwind_depth == g_bridge.run_depth) {
            const uint32_t to = g_bridge.unwind_pc;
            bridge_trace_yield_stack(target, sp_pre, core.sp, to);
            resume_log_consume(site, core.sp);
            set_pc(core, to);
            interp_edge_record(site, to, EDGE_EXTERNAL, 0, core.sp);
            if (trace.ibr)
                std::fprintf(stderr, "[ibr] yield-unwind -> $%06X sp=$%04X yield_pc=$%06X sched=%d depth=%d\n", to,
                             core.sp, uint32_t(yield_pc) & 0xFFFFFF, g_bridge.sched_depth, g_bridge.run_depth);
            *consumed = true;
            return CONTINUE;
        }
        if (!g_bridge.unwind_fired) return finish(1);
        if (yield_run) {
            resume_log_set(g_bridge.unwind_pc, RESUME_DEADLINE_UNWIND, core.sp);
            g_bridge.unwind_armed = 0;
            g_bridge.unwind_depth = 0;
            g_bridge.unwind_fired = 0;
        }
        return finish(1);
    }

    int32_t call_bounce(uint32_t site, uint8_t op, uint32_t call_len) {
        const uint32_t target = pc24(core);
        // A callee without a row anywhere steps on at once (coverage still
        // records the gap below).
        if (!coverage && dispatch_no_row(target)) return CONTINUE;
        bridge_store_regs(&core, regs);
        bool interpret = (yield_run && !lle_bounce_enabled()) || lle_is_interp_target(target);
        const bool compiled = has_compiled_entry(regs, target) != 0;
        if (interpret || !compiled) {
            if (!compiled && coverage)
                coverage_site_outcome(site, target, mode(), SITE_CALL_GAP, OUTCOME_OBSERVED);
            if (trace.ibr)
                std::fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X (interp into target) sp=$%04X\n", op, site,
                             target, core.sp);
            return CONTINUE;  // step on into the callee
        }
        const uint16_t sp_pre = core.sp;
        const uint32_t r = bounce(site, target, op == 0x22 ? HRV_JSL : HRV_JSR, op);
        if (trace.ibr)
            std::fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X sp_pre=$%04X aot_ret=%d sp_post=$%04X\n", op,
                         site, target, sp_pre, int(r), core.sp);
        if (r != 0 && g_bridge.unwind_armed) {
            bool consumed;
            const int32_t res = take_unwind(site, target, sp_pre, &consumed);
            if (consumed && yield_run && bridge_env_resume_bounce(&s_sw.resume_bounce)) {
                countdown = 9;
                return jump_bounce();
            }
            return res;
        }
        if (r != 0) {
            const bool popped = g_bridge.run_exit_s_valid && !g_bridge.run_has_yield &&
                                int16_t(core.sp - uint16_t(g_bridge.run_exit_s)) > 0;
            if (r != 1 || popped) {
                if (yield_run) {
                    if (s_nlr_reports < 8) {
                        s_nlr_reports++;
                        std::fprintf(stderr,
                                     "[interp_bridge] yield-mode NLR exit (non-unwind) _air=%d target=$%06X "
                                     "frame=%d site=$%06X sp_pre=$%04X sp=$%04X s_enter=$%04X - contained bail\n",
                                     int(r), target, int(frame_counter), site, regs->S, core.sp, s_exit);
                    }
                    return finish(0);
                }
                return finish(g_bridge.run_depth < 2 ? 1 : int32_t(r) + 2);
            }
        }
        set_pc(core, (site + call_len + dispatch_row_flags(target)) & 0xFFFFFF);
        if (bounce_first) step = 0;
        return CONTINUE;
    }

    int32_t jump_bounce() {
        if (dispatch_no_row(pc24(core))) return CONTINUE;  // nothing to bounce to, whatever the switches
        if (!bridge_env_jmp_bounce(&s_sw.jmp_bounce) || !lle_bounce_enabled()) return CONTINUE;
        for (;;) {
            const uint32_t target = pc24(core);
            // No row at the target or its mirror: neither mode can dispatch,
            // so the 16-bit probe below has nothing to find either.
            if (dispatch_no_row(target)) return CONTINUE;
            bridge_store_regs(&core, regs);
            const bool forced = lle_is_interp_target(target) != 0;
            bool compiled = !forced && has_compiled_entry(regs, target);
            if (!forced && !compiled && (core.flag_m || core.flag_x) && bus_peek8(regs, target) == 0xC2 &&
                (bus_peek8(regs, (target & 0xFF0000) | ((target + 1) & 0xFFFF)) & 0x30) == 0x30) {
                // The routine starts with REP #$30: its 16-bit variant fits.
                const uint8_t m = regs->m, x = regs->x, p = regs->P;
                regs->m = regs->x = 0;
                pack_p(regs);
                compiled = has_compiled_entry(regs, target);
                if (!compiled) {
                    regs->m = m;
                    regs->x = x;
                    regs->P = p;
                }
            }
            if (forced || !compiled) return CONTINUE;
            const uint16_t sp_pre = core.sp;
            tail_return_pc = 0xFFFFFFFFu;
            const uint32_t r = bounce(last_pc, target, HRV_TAIL_RETURN, last_op);
            if (r == 0) {
                if (tail_return_pc > 0xFFFFFF) {
                    std::fprintf(stderr,
                                 "[zep_jmp_bounce] f%d $%06X -> $%06X returned NORMAL without a tail return PC "
                                 "(S=$%04X pre=$%04X)\n",
                                 int(frame_counter), last_pc, target, core.sp, sp_pre);
                    std::fflush(stderr);
                    std::exit(44);
                }
                const uint32_t next = tail_return_pc;
                tail_return_pc = 0xFFFFFFFFu;
                set_pc(core, next);
                if (bounce_first) step = 0;
                if (plain && core.sp > s_exit) {
                    if (resume_out) *resume_out = next;
                    return finish(1);
                }
                continue;
            }
            if (!g_bridge.unwind_armed) {
                if (g_bridge.run_depth > 1 && g_bridge.run_exit_s_valid && plain && !g_bridge.run_has_yield &&
                    int16_t(core.sp - uint16_t(g_bridge.run_exit_s)) > 0)
                    return finish(int32_t(r) + 2);
                std::fprintf(stderr,
                             "[zep_jmp_bounce] f%d $%06X -> $%06X unhandled return %d (S=$%04X pre=$%04X "
                             "yield_pc=$%06X depth=%d)\n",
                             int(frame_counter), last_pc, target, int(r), core.sp, sp_pre,
                             uint32_t(yield_pc) & 0xFFFFFF, g_bridge.run_depth);
                std::fflush(stderr);
                std::exit(45);
            }
            bool consumed;
            const int32_t res = take_unwind(last_pc, target, sp_pre, &consumed);
            if (!consumed) return res;
            if (plain && core.sp > s_exit) {
                if (resume_out) *resume_out = pc24(core);
                return finish(1);
            }
            if (!(yield_run && bridge_env_resume_bounce(&s_sw.resume_bounce))) return CONTINUE;
            countdown = 9;
        }
    }

    int32_t cap_exit(uint8_t op) {
        bridge_catch_up_settle(regs);
        const uint32_t pc = pc24(core);
        if (!top_level && s_cap_reports < 32) {
            s_cap_reports++;
            const uint8_t flag = yield_run ? bus_peek8(regs, flag_addr) : 0;
            std::fprintf(stderr,
                         "[interp_cap] entry=$%06X last=$%06X op=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X "
                         "flag=$%02X\n",
                         entry_pc, last_pc, op, core.flag_m, core.flag_x, core.db, core.sp, core.a, flag);
            std::fprintf(stderr, "[interp_cap] head:");
            for (int i = 0; i < head_count; ++i) std::fprintf(stderr, " $%06X/%02X", head_pc[i], head_op[i]);
            std::fprintf(stderr, "\n[interp_cap] edges:");
            const uint64_t n = edge_log_count();
            for (uint64_t i = n > 8 ? n - 8 : 0; i < n; ++i) {
                EdgeLogEntry e;
                if (edge_log_get(i, &e))
                    std::fprintf(stderr, " $%06X>$%06X(%s x%u)", e.from_pc, e.to_pc, edge_kind_name(e.kind), e.repeat);
            }
            std::fprintf(stderr, "\n");
        }
        if (trace.history) {
            InterpHistory first[8];
            bridge_trace_cap(&trace, first, first_steps(first));
        }
        if (!top_level) resume_log_set(pc, RESUME_STEP_CAP, core.sp);
        finish(0);
        if (!top_level && pc != s_last_diag_pc) {
            s_last_diag_pc = pc;
            const uint8_t at = bus_peek8(regs, pc);
            std::fprintf(stderr, "[diag] PC=$%06X op=$%02X m=%u x=%u db=$%02X a=$%04X x16=$%04X y16=$%04X sp=$%04X\n",
                         pc, at, core.flag_m, core.flag_x, core.db, core.a, core.x, core.y, core.sp);
            if (at == 0xCD) {
                const uint16_t addr = uint16_t(bus_peek8(regs, (pc & 0xFF0000) | ((pc + 1) & 0xFFFF)) |
                                               bus_peek8(regs, (pc & 0xFF0000) | ((pc + 2) & 0xFFFF)) << 8);
                std::fprintf(stderr, "  -> CMP $%04X mem=$%02X\n", addr,
                             bus_peek8(regs, uint32_t(core.db) << 16 | addr));
            }
        }
        return 0;
    }

    // The scheduler run's checks before an instruction: the IRQ line, the
    // yield deadline and the idle detectors. Inline in the loop (a call
    // per step cost ~18 host instructions on bench_carts apu_poll).
    // CONTINUE: go on (to the remaining checks, or to restart).
    [[gnu::always_inline]] int32_t scheduler_checks(uint32_t pc, bool* restart) {
        // No settle here: a deferred catch-up only moves the dot, since
        // no event is due before quiet_until, so neither the IRQ line
        // nor the deadline can read differently. A detector that reads
        // the beam settles itself when its PC matches.
        if (step > 0 && !core.flag_i && irq_asserted()) [[unlikely]] {
            resume_log_set(pc, RESUME_IRQ_PENDING, core.sp);
            return finish(1);
        }
        if (g_bridge.yield_deadline && regs->master >= g_bridge.yield_deadline) [[unlikely]] {
            resume_log_set(pc, RESUME_DEADLINE, core.sp);
            return finish(1);
        }
        // The detectors write the core out themselves where they act.
        // Outside the fast-forwards' banks only the quiescence test can
        // act, and its first stage is inline; the step count goes to and
        // comes back from a detector only when one is called.
        int32_t seen;
        if (bridge_fast_forward_pc(pc)) [[unlikely]] {
            detect.step = step;
            seen = bridge_detect_scheduler(&detect);
        } else if (bridge_quiet_record(&detect, &core, pc, step)) [[unlikely]] {
            detect.step = step;
            seen = bridge_detect_quiescent(&detect);
        } else {
            return CONTINUE;
        }
        if (seen == BRIDGE_DETECT_END) [[unlikely]] return 1;
        step = detect.step;
        if (seen == BRIDGE_DETECT_RESTART) [[unlikely]] *restart = true;
        return CONTINUE;
    }

    // The scheduler, idle, poll, yield-flag and stop-PC checks before the
    // instruction. CONTINUE: go on to execute.
    int32_t before_instruction(uint32_t pc, bool* restart) {
        *restart = false;
        if (sched) {
            const int32_t early = scheduler_checks(pc, restart);
            if (early != CONTINUE || *restart) return early;
        } else if (yield_pc == 0 && g_bridge.sched_depth > 0 && g_bridge.run_depth > 1 &&
                   g_bridge.nested_yield_pc == 0 && g_bridge.yield_deadline) {
            if (regs->master >= g_bridge.yield_deadline ||
                ((entry_synced || step > 0) && !core.flag_i && g_snes && g_snes->irq_flag)) {
                lle_apu_flush_pending(regs);
                bridge_store_regs(&core, regs);
                if (fiber_suspend_interp(regs, pc) != 0) {
                    resume_log_arm_unwind(pc, g_bridge.run_depth - 1, 1, RESUME_DEADLINE, core.sp);
                    return finish(1);
                }
                // Resumed in a later frame: the frame runner may have moved
                // the registers, but this run continues where it stopped.
                bridge_load_core(&core, regs);
                set_pc(core, pc);
                bridge_fetch_sync(regs);
                bridge_catch_up_invalidate();
                bridge_detectors_clear(&detect);
                step = 0;
                *restart = true;
                return CONTINUE;
            }
            detect.step = step;
            bridge_store_regs(&core, regs);
            const int32_t seen = bridge_detect_nested(&detect);
            if (seen == BRIDGE_DETECT_END) return 1;
            step = detect.step;
            if (seen == BRIDGE_DETECT_RESTART) {
                *restart = true;
                return CONTINUE;
            }
        }
        const bool nested_handoff = yield_pc == 0 && g_bridge.sched_depth > 0 && g_bridge.nested_yield_pc != 0;
        if (!bridge_env_no_pollgate(&s_sw.poll_gate) &&
            (yield_pc_run || (nested_handoff && g_bridge.run_depth >= 2))) {
            detect.step = step;
            detect.last_pc = last_pc;
            bridge_store_regs(&core, regs);
            if (bridge_detect_poll(&detect) == BRIDGE_DETECT_END) return 1;
        }
        if (yield_pc_run && (pc & 0x7FFFFF) == (uint32_t(yield_pc) & 0x7FFFFF)) {
            if (flag_addr >= 0x2000) touch_console();
            const uint8_t flag = bus_read8(regs, 0, flag_addr);
            const bool poll_loop = bus_peek8(regs, pc) == 0xAD &&
                                   bus_peek8(regs, (pc & 0xFF0000) | ((pc + 1) & 0xFFFF)) == uint8_t(flag_addr) &&
                                   bus_peek8(regs, (pc & 0xFF0000) | ((pc + 2) & 0xFFFF)) == uint8_t(flag_addr >> 8) &&
                                   bus_peek8(regs, (pc & 0xFF0000) | ((pc + 3) & 0xFFFF)) == 0xD0 &&
                                   bus_peek8(regs, (pc & 0xFF0000) | ((pc + 4) & 0xFFFF)) == 0xFB;
            if (poll_loop && flag != flag_want) {
                core.flag_m = 1;
                core.db = core.pb;
            }
            if (flag == flag_want) {
                resume_log_set(pc, RESUME_YIELD_FLAG, core.sp);
                return finish(1);
            }
            if (step > 16) bridge_trace_yield_wait(&core, pc, flag, flag_want);
            if (step > 16 && poll_loop) return finish(1);
        }
        if (nested_handoff && g_bridge.run_depth > 1 &&
            (pc & 0x7FFFFF) == (uint32_t(g_bridge.nested_yield_pc) & 0x7FFFFF)) {
            if (g_bridge.nested_flag_addr >= 0x2000) touch_console();
            if (bus_read8(regs, 0, g_bridge.nested_flag_addr) == g_bridge.nested_flag_want) {
                resume_log_arm_unwind(pc, g_bridge.run_depth - 1, 0, RESUME_NESTED_HANDOFF, core.sp);
                if (trace.ibr)
                    std::fprintf(stderr, "[ibr] nested yield hand-off -> $%06X sp=$%04X flag=$%02X owner_depth=%d\n",
                                 pc, core.sp, g_bridge.nested_flag_want, g_bridge.bounce_owner_depth);
                return finish(1);
            }
        }
        for (int32_t i = 0; i < stop_count; ++i) {
            if ((pc & 0x7FFFFF) != (stop_pcs[i] & 0x7FFFFF)) continue;
            bridge_store_regs(&core, regs);
            lle_apu_flush_pending(regs);
            if (has_compiled_entry(regs, pc)) dispatch_bounce(regs, pc, HRV_NONE);
            return 1;
        }
        return CONTINUE;
    }

    // One lean loop for the runs without a diagnostic (capture, traces,
    // the write log's register state, the off-rails report): those are
    // resolved before the run and cannot change inside it, so the loop is
    // chosen once and the lean one has none of their tests. The rings are
    // always-on records and are kept in both.
    int32_t run() {
        if (extras || s_sw.wlog_state || s_sw.offrails) return loop<false>();
        return loop<true>();
    }

    template <bool LEAN>
    int32_t loop() {
        const bool own_checks = yield_run || stop_count > 0;
        // The opcode classes after which a run that is not the top level
        // tries a bounce: jumps, and returns in a yield run with resume
        // bounces on (the switch is resolved once either way).
        const uint8_t bounce_classes =
            top_level ? 0
                      : uint8_t(OP_JUMP | (yield_run && bridge_env_resume_bounce(&s_sw.resume_bounce)
                                               ? OP_RETURN
                                               : 0));
        for (;;) {
            uint32_t pc = pc24(core);
            // Every check before the instruction needs a yield run, a run
            // under the scheduler or stop PCs; a plain run has none of them.
            const bool watched = own_checks || g_bridge.sched_depth > 0;
            // Hand-off: a plain run nested under the scheduler whose guest
            // code has left its frame gives the CPU back to the scheduler.
            if (watched && plain && g_bridge.sched_run_depth > 0 && g_bridge.sched_depth > 0 &&
                g_bridge.sched_run_depth < g_bridge.run_depth && g_bridge.nested_yield_pc == 0 && s_exit < core.sp) {
                resume_log_arm_unwind(pc, g_bridge.sched_run_depth, 0, RESUME_NESTED_HANDOFF, core.sp);
                return finish(1);
            }
            // CpuRegs is the source of truth between instructions, but only
            // what runs outside the loop can read it: the detectors, hooks,
            // bounces and exits each get the core written first. Inside an
            // instruction the one reader is the ROM pointer's off-rails
            // report; with it on, CpuRegs is kept current before every
            // instruction. The per-instruction hook is empty, so the core
            // has nothing to reload from it.
            if (!LEAN && s_sw.offrails) bridge_store_regs(&core, regs);
            interp_step_hook(pc, core.a, core.x, core.y);

            if (watched) {
                // A scheduler run (yield PC -2) has no yield flag, nested
                // hand-off or poll gate to look at: only the stop PCs.
                bool restart = false;
                const int32_t early = sched && stop_count == 0 ? scheduler_checks(pc, &restart)
                                                               : before_instruction(pc, &restart);
                if (early != CONTINUE) return early;
                if (restart) continue;
            }

            // Only a PC with a row can run a hook; elsewhere the hand-over
            // (registers out, console settled, catch-up renewed) has nothing
            // to hand over to.
            if (interp_pre_opcode_hook_may_run(pc)) {
                uint32_t redirect = 0;
                bridge_store_regs(&core, regs);
                bridge_catch_up_settle(regs);
                const int32_t moved = interp_run_pre_opcode_hooks(regs, pc, sched, &redirect);
                bridge_load_core(&core, regs);
                bridge_fetch_sync(regs);
                bridge_catch_up_invalidate();
                if (moved) {
                    // The hook replaced the instruction; the step still counts.
                    set_pc(core, redirect & 0xFFFFFF);
                    // A fast path that ran through the routine's return has
                    // left this plain run's frame, as the return would have.
                    if (plain && core.sp > s_exit) {
                        if (resume_out) *resume_out = redirect & 0xFFFFFF;
                        return finish(1);
                    }
                    if (++step >= cap) return cap_exit(0);
                    continue;
                }
                pc = pc24(core);
            }

            const uint8_t op = bridge_fetch8(regs, pc);
            if (head_count < 8) {
                head_pc[head_count] = pc;
                head_op[head_count++] = op;
            }
            interp_recent_record(pc, frame_counter, core.sp, op);
            const bool first = step == 0 && last_pc == 0xFFFFFFFFu;
            if (!first && pc != expected_pc) interp_edge_record(last_pc, pc, edge_kind_of_opcode(last_op), last_op, core.sp);
            if (!LEAN && trace.on) [[unlikely]] {
                InterpHistory heads[8];
                bridge_trace_before(&trace, regs, &core, pc, op, step, heads, first_steps(heads));
            }
            const uint32_t len = length_of(op, core.flag_m, core.flag_x);
            const uint8_t cls = k_ops.cls[op];
            const bool is_call = cls & OP_CALL;
            const uint8_t mx = uint8_t(core.flag_m << 1 | core.flag_x), e = core.flag_e;

            g_bridge_bus.bus_timing_master = 0;
            g_bridge_bus.bus_timing_transfers = 0;
            g_bridge_bus.bus_timing_active = 1;
            interp_current_pc = pc;
            if (!LEAN && s_sw.wlog_state) bridge_store_regs(&core, regs);
            regs->sync = regs->master;
            int32_t cycles = runOpcode(&core);
            g_bridge_bus.bus_timing_active = 0;
            if (cycles < 1) cycles = 1;
            // Capture and the traces share one test on the common path.
            if (!LEAN && extras) [[unlikely]] {
                if (coverage) {
                    coverage_cpu_cost_inline(pc, mx, e, uint32_t(cycles));
                    if ((++s_cost_steps & 16383) == 0) {
                        bridge_catch_up_settle(regs);
                        coverage_checkpoint_tick_interp();
                    }
                }
                bridge_charge(regs, cycles);
                if (trace.on) bridge_trace_after(&trace, regs, &core, pc, op, cycles, step);
            } else {
                bridge_charge(regs, cycles);
            }

            if (sched && (g_bridge_bus.bus_write_count != snap_writes ||
                          g_bridge_bus.watched_change_count != snap_changes)) {
                snap_writes = g_bridge_bus.bus_write_count;
                snap_changes = g_bridge_bus.watched_change_count;
                step = 0;
            }
            if (core.waiting) {
                core.waiting = 0;
                if (yield_run) {
                    resume_log_set(pc24(core), RESUME_WAI, core.sp);
                    g_bridge.wai_flag = 1;
                    return finish(1);
                }
            }

            if (top_level && op == 0x40) return finish(1);
            const uint32_t now = pc24(core);
            expected_pc = (pc & 0xFF0000) | ((pc + len) & 0xFFFF);
            const bool is_return = cls & OP_RETURN;
            if (first && first_target_out) *first_target_out = now;
            if (!LEAN && coverage && (cls & OP_INDIRECT)) {
                bridge_store_regs(&core, regs);  // the lookup takes M and X from CpuRegs
                if (!has_compiled_entry(regs, now))
                    coverage_site_outcome(pc, now, mode(), SITE_GOTO_GAP, OUTCOME_OBSERVED);
            }
            last_pc = pc;
            last_op = op;

            if (countdown > 0) countdown--;
            int32_t res = CONTINUE;
            bool bounced = false;
            if (is_call) {
                res = call_bounce(pc, op, op == 0x22 ? 4 : 3);
                bounced = true;
            } else if ((cls & bounce_classes) || (countdown > 0 && !top_level)) {
                res = jump_bounce();
                bounced = true;
            }
            if (res != CONTINUE) return res;
            if (plain && is_return && core.sp > s_exit) {
                if (trace.ibr)
                    std::fprintf(stderr, "[ibr] ret  op=$%02X pc=$%06X sp=$%04X (s_enter=$%04X exit=%d)\n", op,
                                 pc24(core), core.sp, s_exit, 1);
                if (resume_out) *resume_out = pc24(core);
                return finish(1);
            }
            if (bounced) expected_pc = pc24(core);

            if (++step >= cap) return cap_exit(op);
            if (bounced) {
                const uint64_t resumes = fiber_resume_count();
                if (resumes != resume_count) {
                    resume_count = resumes;
                    bridge_detectors_clear(&detect);
                    step = 1;
                }
            }
        }
    }
};

}  // namespace

int64_t interp_step_cap() {
    if (s_sw.cap < 0) {
        const char* v = bridge_env_interp_step_cap();
        int64_t cap = 2000000;
        if (v) {
            cap = std::strtol(v, nullptr, 10);
            if (cap < 1000) cap = 1000;
        }
        s_sw.cap = cap;
    }
    return s_sw.cap;
}

int32_t interp_bridge_run(CpuRegs* r, uint32_t pc, uint16_t s_exit, uint32_t* first_target_out,
                          uint32_t* resume_out, int32_t yield_pc, uint16_t flag_addr, uint8_t flag_want,
                          int32_t bounce_first, const uint32_t* stop_pcs, int32_t stop_count, int32_t top_level) {
    Run run;
    run.regs = r;
    run.s_exit = s_exit;
    run.first_target_out = first_target_out;
    run.resume_out = resume_out;
    run.yield_pc = yield_pc;
    run.flag_addr = flag_addr;
    run.flag_want = flag_want;
    run.bounce_first = bounce_first;
    run.stop_pcs = stop_pcs;
    run.stop_count = stop_pcs ? stop_count : 0;
    run.top_level = top_level;
    run.plain = yield_pc == 0 && !top_level;
    run.yield_run = yield_pc != 0;
    run.sched = yield_pc == -2;
    run.yield_pc_run = run.yield_run && !run.sched;
    run.entry_synced = false;
    if (run.plain && g_bridge.sched_depth > 0) {
        deadline_check_sync(r);
        run.entry_synced = true;
    }

    if (!s_proto) {
        s_proto = cpu_new(r, interp_bus_read8, interp_bus_write8);
        if (!s_proto) {
            std::fprintf(stderr, "fatal: %s\n", "out of memory for the interpreter core");
            std::exit(1);
        }
    }
    run.core = *s_proto;
    CpuCore& c = run.core;
    c.user = r;
    c.read = interp_bus_read8;
    c.write = interp_bus_write8;
    c.read16 = interp_bus_read16;
    c.write16 = interp_bus_write16;
    c.fetch = &g_bridge_fetch.map;
    interp_load_core(&c, r);
    set_pc(c, pc & 0xFFFFFF);
    c.irq_request = c.nmi_request = c.waiting = c.stopped = 0;
    c.brk_log = 1;
    bridge_env_wlog_state(&s_sw.wlog_state);
    bridge_env_offrails_stderr(&s_sw.offrails);
    bridge_bus_refresh();
    bridge_fetch_sync(r);
    // Without a page to give (an S-DD1 board) the core skips the map.
    if (g_bridge_board.sdd1) c.fetch = nullptr;
    bridge_catch_up_invalidate();

    run.entry_pc = pc & 0xFFFFFF;
    bridge_trace_begin(&run.trace, run.entry_pc, s_exit, c.sp);
    interp_edge_record(0, run.entry_pc, EDGE_ENTRY, 0, c.sp);
    run.detect.regs = r;
    run.detect.core = &c;
    run.detect.step = 0;
    run.detect.yield_pc = yield_pc;
    run.detect.top_level = top_level;
    run.detect.last_pc = 0;
    bridge_detectors_clear(&run.detect);
    run.cap = interp_step_cap();
    run.snap_writes = g_bridge_bus.bus_write_count;
    run.snap_changes = g_bridge_bus.watched_change_count;
    run.resume_count = fiber_resume_count();
    run.coverage = coverage_enabled() != 0;
    run.extras = run.coverage || run.trace.on;
    run.step = 0;
    run.head_count = 0;
    run.last_pc = 0xFFFFFFFFu;
    run.last_op = 0;
    run.expected_pc = run.entry_pc;
    run.countdown = 0;
    return run.run();
}
