// DRAM refresh accounting and the deadline contract of translated code.
#include "core/deadline.h"

#include "core/cart.h"
#include "core/exec_link.h"
#include "core/snes.h"
#include "core/cpu_regs.h"

uint64_t next_deadline = 0;
uint64_t apu_flush_threshold = 1024;

static struct {
    uint64_t refresh_time;      // 0 = not started
    uint64_t refresh_residual;  // carried while no system object exists
} s_refresh;

// Cycles from dot p of a line of length L to the next refresh point.
static uint64_t to_refresh(uint64_t p, uint32_t len) {
    // The result is never 0: with 1364-cycle lines, dot 500 is 38 cycles away, while dot 538
    // itself counts as passed and gives 1364, so no refresh point is charged twice.
    return p <= REFRESH_DOT - 1 ? REFRESH_DOT - p : len - p + REFRESH_DOT;
}

// Charges the refresh stalls for the time since the previous call. With refresh_time 0, or a clock
// that went backwards, it charges nothing and only restarts the measurement.
void dram_refresh_catch_up() {
    uint64_t now = g_cpu.master;
    uint64_t last = s_refresh.refresh_time;
    if (last != 0 && last <= now) {
        uint64_t delta = now - last;
        if (g_snes && delta <= REFRESH_EXACT_GAP) {
            uint32_t len;
            uint64_t p = snes_dot_at(last, &len);
            uint64_t t = last + to_refresh(p, len);
            // A stall can push the clock past a further refresh point.
            while (t <= now) {
                now += REFRESH_STALL;
                t += SNES_LINE_CYCLES;
            }
            g_cpu.master = now;
            s_refresh.refresh_residual = 0;
        } else {
            // Without an exact line position only whole lines count: 3000 cycles at 1364 a line
            // add two stalls and carry 272 to the next call. A gap above the drop limit is not
            // charged at all.
            uint64_t r = delta + s_refresh.refresh_residual;
            if (r > REFRESH_DROP_GAP) {
                s_refresh.refresh_residual = 0;
            } else if (r < SNES_LINE_CYCLES) {
                s_refresh.refresh_residual = r;
            } else {
                s_refresh.refresh_residual = r % SNES_LINE_CYCLES;
                g_cpu.master += (r / SNES_LINE_CYCLES) * REFRESH_STALL;
            }
        }
    }
    // Taken after the stalls are added, so they are not measured again as an unaccounted gap.
    s_refresh.refresh_time = g_cpu.master;
}

uint64_t dram_refresh_next_deadline() {
    uint64_t rt = s_refresh.refresh_time;
    if (rt == 0) return 0;
    if (!g_snes) return rt + SNES_LINE_CYCLES - (s_refresh.refresh_residual % SNES_LINE_CYCLES);
    uint32_t len;
    uint64_t p = snes_dot_at(rt, &len);
    uint64_t d = to_refresh(p, len);
    // Stops guest code a little before the refresh point; when that point is too close, rt + 1
    // still keeps the deadline later than the last accounting.
    return d > REFRESH_DEADLINE_LEAD ? rt + d - REFRESH_DEADLINE_LEAD : rt + 1;
}

void dram_refresh_rebase() { s_refresh.refresh_time = g_cpu.master; }

void dram_refresh_get_state(uint64_t* residual, uint64_t* time) {
    if (residual) *residual = s_refresh.refresh_residual;
    if (time) *time = s_refresh.refresh_time;
}

void dram_refresh_set_state(uint64_t residual, uint64_t time) {
    s_refresh.refresh_residual = residual % SNES_LINE_CYCLES;
    s_refresh.refresh_time = time;
}

// Refresh accounting comes first because it advances master, and the console and coprocessors must
// be brought up to the time that includes the stalls.
uint32_t deadline_sync(CpuRegs* r) {
    dram_refresh_catch_up();
    r->sync = r->master;
    Snes* s = g_snes;
    if (s) {
        snes_catch_up(s, r->master);
        cart_sync_coprocessors(s->cart, r->master);
    }
    if (apu_owed_cycles >= apu_flush_threshold) g_exec.apu_flush_pending();
    bool armed = g_exec.yield_deadline_armed() != 0;
    uint64_t yd = g_exec.yield_deadline();
    uint64_t f = dram_refresh_next_deadline();
    if (f == 0) f = ~0ull;
    if (armed && yd != 0 && yd < f) f = yd;
    if (s) {
        if (s->irq_flag) {
            f = 0;
        } else if (snes_on_irq_point(s)) {
            if (s->time + 1 < f) f = s->time + 1;
        } else if (uint32_t k = snes_cycles_to_irq(s)) {
            if (s->time + k < f) f = s->time + k;
        }
    }
    next_deadline = f;
    if (!armed || yd == 0) return 0;
    if (r->master >= yd) return 1;
    // Reaching the yield deadline yields even with interrupts masked; before it, a pending IRQ
    // counts only while i is clear.
    if (r->i) return 0;
    return s ? s->irq_flag : 0;
}

uint32_t deadline_check(CpuRegs* r) {
    uint32_t v = deadline_sync(r);
    if (v) g_exec.mark_deadline_fired();
    return v;
}

void deadline_check_sync(CpuRegs* r) {
    if (r->master >= next_deadline || apu_owed_cycles >= apu_flush_threshold) deadline_sync(r);
}
