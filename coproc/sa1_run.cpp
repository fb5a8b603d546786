// SA-1: the H/V timer and the run loop at half the master clock.
#include "coproc/sa1_internal.h"

static const Sa1CoverageLink* s_coverage;

void sa1_set_coverage_link(const Sa1CoverageLink* link) { s_coverage = link; }

// --- timer --------------------------------------------------------------------------------

struct TimerShape {
    uint32_t line;   // H counts 0 .. line - 1
    uint32_t lines;  // V counts 0 .. lines - 1
};
static inline TimerShape timer_shape(const Sa1* c) {
    return c->reg[SA1R_LINEAR] ? TimerShape{2048, 512} : TimerShape{1364, 262};
}

static void timer_compare(Sa1* c, bool wrapped) {
    const bool he = c->reg[SA1R_H_EN], ve = c->reg[SA1R_V_EN];
    const uint32_t hc = uint32_t(sa1_r16(c, SA1R_HCMP)) * 4, vc = sa1_r16(c, SA1R_VCMP);
    if (he && ve) {
        if (c->h == hc && c->v == vc) c->reg[SA1R_F_TIMER] = 1;
    } else if (he) {
        if (c->h == hc) c->reg[SA1R_F_TIMER] = 1;
    } else if (ve) {
        if (wrapped && c->v == vc) c->reg[SA1R_F_TIMER] = 1;
    }
}

void sa1_timer_tick(Sa1* c) {
    const TimerShape t = timer_shape(c);
    bool wrapped = false;
    if (++c->h >= t.line) {
        c->h = 0;
        wrapped = true;
        if (c->reg[SA1R_LINEAR]) {
            c->v = uint16_t((c->v + 1) & 0x1FF);
        } else if (++c->v >= t.lines) {
            c->v = 0;
        }
    }
    timer_compare(c, wrapped);
}

// Distance in ticks from position `from` to the next visit of `to` on a
// circle of `period` positions (a full period when they are equal).
static inline uint64_t ticks_until(uint64_t from, uint64_t to, uint64_t period) {
    const uint64_t d = (to + period - from) % period;
    return d ? d : period;
}

void sa1_timer_advance(Sa1* c, uint64_t n) {
    const TimerShape t = timer_shape(c);
    // Counters left outside the current mode's range (after a mode switch)
    // come back into it on their next tick; take those ticks one by one.
    while (n && (c->h >= t.line || c->v >= t.lines)) {
        sa1_timer_tick(c);
        --n;
    }
    if (!n) return;
    if (c->h + n < t.line) {
        // Within the line (the common case, every instruction): only an H
        // match can happen, at the one H it passes.
        if (!c->reg[SA1R_F_TIMER] && c->reg[SA1R_H_EN]) {
            const uint64_t hc = uint64_t(sa1_r16(c, SA1R_HCMP)) * 4;
            if (hc > c->h && hc <= c->h + n && (!c->reg[SA1R_V_EN] || c->v == sa1_r16(c, SA1R_VCMP)))
                c->reg[SA1R_F_TIMER] = 1;
        }
        c->h = uint32_t(c->h + n);
        return;
    }
    const uint64_t frame = uint64_t(t.line) * t.lines;
    const uint64_t pos = uint64_t(c->v) * t.line + c->h;
    if (!c->reg[SA1R_F_TIMER]) {
        const bool he = c->reg[SA1R_H_EN], ve = c->reg[SA1R_V_EN];
        const uint64_t hc = uint64_t(sa1_r16(c, SA1R_HCMP)) * 4, vc = sa1_r16(c, SA1R_VCMP);
        bool hit = false;
        if (he && ve) {
            if (hc < t.line && vc < t.lines) hit = n >= ticks_until(pos, vc * t.line + hc, frame);
        } else if (he) {
            if (hc < t.line) hit = n >= ticks_until(c->h, hc, t.line);
        } else if (ve) {
            if (vc < t.lines) hit = n >= ticks_until(pos, vc * t.line, frame);
        }
        if (hit) c->reg[SA1R_F_TIMER] = 1;
    }
    const uint64_t next = (pos + n % frame) % frame;
    c->v = uint16_t(next / t.line);
    c->h = uint32_t(next % t.line);
}

// --- run loop -----------------------------------------------------------------------------

// The next step runs the instruction at PB:PC (no interrupt entry, no idle).
static inline bool next_step_executes(const CpuCore* k) {
    if (k->nmi_request) return false;
    if (!k->waiting) return k->flag_i || !k->irq_request;
    return k->irq_request && k->flag_i;
}

static void call_hook(Sa1* c, uint32_t pc24) {
    const CpuCore* k = c->core;
    if (k->stopped || !next_step_executes(k)) return;
    for (uint64_t i = 0; i < c->hook_count; ++i) {
        if (c->hook_pc[i] != pc24) continue;
        Sa1PcHookInfo info{pc24, c->master_time, c->iram, c->bwram, SA1_IRAM_SIZE, c->bwram_size, k->x};
        c->hook(c->hook_user, &info);
        return;
    }
}

// Whether the SA-1's steps are recorded for coverage capture.
static inline bool capture_on() {
    return s_coverage && s_coverage->record_cost && (!s_coverage->active || s_coverage->active());
}

void sa1_run(Sa1* c, uint64_t target) {
    if (!c) return;
    CpuCore* k = c->core;
    // Capture is asked about after the run's first step and, while it is
    // off, not again in the run (nothing the SA-1 runs can switch it on; a
    // PC hook might, so it is asked again after one); while it is on,
    // after every step as before. Asking every step cost ~2 % of
    // bench_carts sa1_math (callgrind); a held chip's run asks nothing.
    int capture = -1;  // unknown until asked
    while (c->master_time < target) {
        if (c->reg[SA1R_HOLD] || c->reg[SA1R_WAIT]) {
            // Nothing the held chip does can release it, so the rest of the
            // run is two master cycles at a time up to the target.
            const uint64_t cost = (target - c->master_time + 1) & ~uint64_t(1);
            c->master_time += cost;
            sa1_timer_advance(c, cost);
            return;
        }
        c->override = 0;
        bool irq = false;
        if (c->reg[SA1R_NMI_EN] && c->reg[SA1R_F_NMI]) {
            c->override = 1;
        } else if ((c->reg[SA1R_TIMER_EN] && c->reg[SA1R_F_TIMER]) || (c->reg[SA1R_DMA_EN_IRQ] && c->reg[SA1R_F_DMA]) ||
                   (c->reg[SA1R_IRQ_EN] && c->reg[SA1R_F_SA1_IRQ])) {
            c->override = 2;
            irq = true;
        }
        // The request follows the sources: once a handler clears its source
        // the core must not take a stale request through the ROM vector.
        k->irq_request = irq;
        c->wait = 0;
        const uint32_t pc24 = uint32_t(k->pb) << 16 | k->pc;
        if (c->hook) {
            call_hook(c, pc24);
            capture = -1;
        }
        const int mode = k->flag_m << 1 | k->flag_x, e = k->flag_e;
        const uint32_t pc_now = uint32_t(k->pb) << 16 | k->pc;
        int cycles = runOpcode(k);
        if (cycles < 1) cycles = 1;
        if (capture != 0 && (capture = capture_on())) s_coverage->record_cost(1, pc_now, mode, e, cycles);
        const uint64_t cost = 2 * (uint64_t(cycles) + c->wait);
        c->master_time += cost;
        sa1_timer_advance(c, cost);
        c->instructions++;
        c->override = 0;
    }
}
