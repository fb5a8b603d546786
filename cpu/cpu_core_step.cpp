// One step of the interpreter core: interrupt lines, idle states, the opcode
// fetch with its base cycle count, and the always-on profile.
#include <cstdint>

#include "cpu/cpu_core.h"
#include "cpu/cpu_core_internal.h"

uint32_t cpu_opcode_pc24 = 0;

namespace {

// Base CPU cycles per opcode: 8-bit accumulator and index, direct page
// aligned, no index carry. BRK, COP and RTI carry their emulation-mode
// counts (the native extra is added when executed); MVN/MVP cost 7 per byte.
// Branches count as not taken; BRA already includes its taken cycle.
constexpr uint8_t k_base_cycles[256] = {
    // x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    7, 6, 7, 4, 5, 3, 5, 6, 3, 2, 2, 4, 6, 4, 6, 5,  // 0x
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 2, 2, 6, 4, 7, 5,  // 1x
    6, 6, 8, 4, 3, 3, 5, 6, 4, 2, 2, 5, 4, 4, 6, 5,  // 2x
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 2, 2, 4, 4, 7, 5,  // 3x
    6, 6, 2, 4, 7, 3, 5, 6, 3, 2, 2, 3, 3, 4, 6, 5,  // 4x
    2, 5, 5, 7, 7, 4, 6, 6, 2, 4, 3, 2, 4, 4, 7, 5,  // 5x
    6, 6, 6, 4, 3, 3, 5, 6, 4, 2, 2, 6, 5, 4, 6, 5,  // 6x
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 4, 2, 6, 4, 7, 5,  // 7x
    3, 6, 4, 4, 3, 3, 3, 6, 2, 2, 2, 3, 4, 4, 4, 5,  // 8x
    2, 6, 5, 7, 4, 4, 4, 6, 2, 5, 2, 2, 4, 5, 5, 5,  // 9x
    2, 6, 2, 4, 3, 3, 3, 6, 2, 2, 2, 4, 4, 4, 4, 5,  // Ax
    2, 5, 5, 7, 4, 4, 4, 6, 2, 4, 2, 2, 4, 4, 4, 5,  // Bx
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // Cx
    2, 5, 5, 7, 6, 4, 6, 6, 2, 4, 3, 3, 6, 4, 7, 5,  // Dx
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // Ex
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 4, 2, 8, 4, 7, 5,  // Fx
};

constexpr uint32_t PAGES = 0x10000;

struct StepState {
    // Switches copied once so the loop tests plain bools.
    bool phase_on;
    bool hist_on;
    uint64_t steps;
    uint64_t cycles;
    uint64_t page_steps[PAGES];
    uint64_t page_cycles[PAGES];
};

StepState s_step;

// Interrupt lines, WAI and STP: the rare part of a step. Returns -1 when an
// instruction is to run after all (an IRQ held off by I ends a WAI).
int step_lines(CpuCore* c) {
    if (c->stopped) return 1;
    if (c->nmi_request) {
        c->waiting = 0;
        c->nmi_request = 0;
        c->cycles = 7;
        cpu_enter_interrupt(c, 0xFFEA);
        return c->cycles;
    }
    if (c->irq_request) {
        c->waiting = 0;
        if (!c->flag_i) {
            c->irq_request = 0;
            c->cycles = 7;
            cpu_enter_interrupt(c, 0xFFEE);
            return c->cycles;
        }
        return -1;
    }
    if (c->waiting) return 1;
    return -1;
}

}  // namespace

void cpu_step_refresh_switches() {
    s_step.phase_on = cpu_diag_phase_enabled();
    s_step.hist_on = cpu_diag_hist_enabled();
}

int runOpcode(CpuCore* c) {
    c->cycles = 0;
    if (s_step.phase_on) [[unlikely]]
        cpu_diag_phase_tick(uint32_t(c->pb) << 16 | c->pc);
    if ((c->stopped | c->nmi_request | c->irq_request | c->waiting) != 0) [[unlikely]] {
        int r = step_lines(c);
        if (r >= 0) return r;
    }

    const uint32_t at = uint32_t(c->pb) << 16 | c->pc;
    const uint8_t op = c->read(c->user, at);
    c->pc++;
    cpu_opcode_pc24 = at;
    c->cycles = k_base_cycles[op];

    if (s_step.hist_on && cpu_diag_hist_tick()) [[unlikely]] {
        uint64_t t0 = cpu_monotonic_ns();
        cpu_execute(c, op);
        cpu_diag_hist_add(op, cpu_monotonic_ns() - t0);
    } else {
        cpu_execute(c, op);
    }

    const uint8_t n = c->cycles;
    s_step.steps++;
    s_step.cycles += n;
    s_step.page_steps[at >> 8]++;
    s_step.page_cycles[at >> 8] += n;
    return n;
}

uint64_t cpu_profile_total_steps() { return s_step.steps; }
uint64_t cpu_profile_total_cycles() { return s_step.cycles; }
uint64_t cpu_profile_page_steps(uint32_t page) { return page < PAGES ? s_step.page_steps[page] : 0; }
uint64_t cpu_profile_page_cycles(uint32_t page) { return page < PAGES ? s_step.page_cycles[page] : 0; }
uint32_t cpu_profile_page_count() { return PAGES; }
