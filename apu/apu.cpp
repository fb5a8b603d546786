// The APU record: audio RAM, the SPC700's view of memory with the $F0-$FF
// I/O block and its timers, the per-clock step, reset and state.
#include "apu/apu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apu/apu_internal.h"
#include "apu/audio_trace.h"
#include "apu/dsp.h"
#include "apu/spc700.h"
#include "core/util/env_switch.h"

namespace {
struct ApuModule {
    Apu* current;        // the console's APU for the CPU-side calls
    int64_t dsp_phase = -1;  // ZEP_DSP_PHASE, read on the first reset
};
}  // namespace
static ApuModule s_apu;

static constexpr uint8_t TIMER_RELOAD[3] = {127, 127, 15};
// The clock counter reaches a multiple of 32, where the S-DSP outputs a
// sample, on clock 28 after reset: the output clock of sample 0.
static constexpr uint8_t DEFAULT_DSP_PHASE = 4;

Apu* apu_create() {
    Apu* a = static_cast<Apu*>(calloc(1, sizeof(Apu)));
    if (!a) {
        fprintf(stderr, "fatal: %s\n", "out of memory for the APU");
        exit(1);
    }
    a->spc = spc_create(a);
    a->dsp = dsp_create(a->aram);
    apu_port_queue_reset(a);
    s_apu.current = a;
    return a;
}

void apu_free(Apu* a) {
    if (!a) return;
    if (s_apu.current == a) s_apu.current = nullptr;
    spc_free(a->spc);
    dsp_free(a->dsp);
    free(a);
}

Apu* apu_current() { return s_apu.current; }

// ZEP_DSP_PHASE, read once at the first reset: set gives its decimal value
// (0 when it is empty or not a number), unset gives DEFAULT_DSP_PHASE.
static uint32_t dsp_phase() {
    if (s_apu.dsp_phase < 0) {
        uint64_t n = 0;
        if (!apu_env_dsp_phase_text()) n = DEFAULT_DSP_PHASE;
        else if (!apu_env_dsp_phase(&n)) n = 0;
        s_apu.dsp_phase = int64_t(uint32_t(n));
    }
    return uint32_t(s_apu.dsp_phase);
}

void apu_reset(Apu* a) {
    memset(a->aram, 0, sizeof a->aram);
    a->ipl_mapped = 1;
    a->dsp_addr = 0;
    a->clock_counter = dsp_phase();
    memset(a->in_ports, 0, sizeof a->in_ports);
    a->f8 = a->f9 = 0;
    memset(a->out_ports, 0, sizeof a->out_ports);
    memset(a->timers, 0, sizeof a->timers);
    // The dividers run from reset and start at their reload value: the first
    // stage tick of timers 0 and 1 is on clock 127 and of timer 2 on clock
    // 15, seen by reads from the clock after. That phase to the S-DSP's
    // samples decides which sample a write made right after a timer wait
    // falls into.
    for (int k = 0; k < 3; k++) a->timers[k].divider = TIMER_RELOAD[k];
    a->timer_owed = 0;
    memset(a->timer_lag, 0, sizeof a->timer_lag);
    // The SPC700 fetches its first opcode on the first clock after reset:
    // the IPL ROM then writes $AA to port 0 on clock 2,398, as the console's
    // does.
    a->cycles_left = 0;
    a->spc_clock = 0;
    a->exec_clock = 0;
    apu_port_queue_reset(a);
    spc_reset(a->spc);
    dsp_reset(a->dsp);
}

static void timer_sync_one(Apu* a, int k, uint8_t early);
static uint8_t timer_read(Apu* a, int k, uint8_t early);

uint8_t apu_read(Apu* a, uint16_t address) {
    if ((address & 0xFFF0) == 0x00F0) {
        switch (address) {
        case 0xF2: return a->dsp_addr;
        case 0xF3: return dsp_read(a->dsp, a->dsp_addr & 0x7F);
        case 0xF4: case 0xF5: case 0xF6: case 0xF7: {
            const uint8_t port = address - 0xF4;
            const uint8_t v = a->in_ports[port];
            audio_trace_spc_port_read(port, v);
            return v;
        }
        case 0xF8: return a->f8;
        case 0xF9: return a->f9;
        case 0xFD: case 0xFE: case 0xFF: return timer_read(a, address - 0xFD, 0);
        default: return 0;  // $F0, $F1, $FA-$FC are write-only
        }
    }
    if (address >= 0xFFC0 && a->ipl_mapped) return APU_IPL_ROM[address - 0xFFC0];
    return a->aram[address];
}

uint8_t apu_read_at(Apu* a, uint16_t address, uint8_t early) {
    if (address >= 0xFD && address <= 0xFF) return timer_read(a, address - 0xFD, early);
    return apu_read(a, address);
}

void apu_write(Apu* a, uint16_t address, uint8_t value) {
    a->aram[address] = value;
    if ((address & 0xFFF0) != 0x00F0) return;
    switch (address) {
    case 0xF1:
        apu_timers_sync(a);
        for (int n = 0; n < 3; n++) {
            const uint8_t on = (value >> n) & 1;
            ApuTimer& t = a->timers[n];
            if (!t.enabled && on) {
                t.stage = 0;
                t.output = 0;
            }
            t.enabled = on;
        }
        if (value & 0x10) a->in_ports[0] = a->in_ports[1] = 0;
        if (value & 0x20) a->in_ports[2] = a->in_ports[3] = 0;
        a->ipl_mapped = (value >> 7) & 1;
        break;
    case 0xF2: a->dsp_addr = value; break;
    case 0xF3:
        if (a->dsp_addr < 0x80) {
            // clock_counter and spc_clock move together, though a batched
            // run writes them back only at its end.
            a->dsp->write_phase = static_cast<uint8_t>((a->clock_counter + (a->exec_clock - a->spc_clock)) & 31);
            dsp_write(a->dsp, a->dsp_addr, value);
            a->dsp->write_phase = DSP_WRITE_UNTIMED;
        }
        break;
    case 0xF4: case 0xF5: case 0xF6: case 0xF7: {
        const uint8_t port = address - 0xF4;
        audio_trace_spc_port_write(port, value);
        a->out_ports[port] = value;
        break;
    }
    case 0xF8: a->f8 = value; break;
    case 0xF9: a->f9 = value; break;
    case 0xFA: case 0xFB: case 0xFC:
        timer_sync_one(a, address - 0xFA, 0);
        a->timers[address - 0xFA].target = value;
        break;
    default: break;  // $F0 and $FD-$FF: stored in ARAM only
    }
}

void apu_set_in_port(Apu* a, uint8_t port, uint8_t value) {
    a->in_ports[port & 3] = value;
    audio_trace_port_latch(port & 3, value);
}

// ---- timers -------------------------------------------------------------------

// One timer over `n` clocks in closed form. The divider counts clocks down and
// a stage tick happens on every clock that finds it at 0; the stage counts mod
// 256 and each time it meets the target (0 meaning 256) the 4-bit output steps.
static inline void timer_advance(ApuTimer& t, uint8_t reload, uint64_t n) {
    if (n <= t.divider) {
        t.divider = static_cast<uint8_t>(t.divider - n);
        return;
    }
    n -= uint64_t(t.divider) + 1;
    const uint64_t period = uint64_t(reload) + 1;
    // A catch-up is usually shorter than a period: no division then.
    uint64_t ticks = 1;
    if (n < period) {
        t.divider = static_cast<uint8_t>(reload - n);
    } else {
        ticks += n / period;
        t.divider = static_cast<uint8_t>(reload - n % period);
    }
    if (!t.enabled) return;
    const uint64_t first = uint64_t(static_cast<uint8_t>(t.target - t.stage - 1)) + 1;  // 1..256
    if (ticks < first) {
        t.stage = static_cast<uint8_t>(t.stage + ticks);
        return;
    }
    const uint64_t cycle = t.target ? t.target : 256;
    const uint64_t rest = ticks - first;
    if (rest < cycle) {
        t.stage = static_cast<uint8_t>(rest);
        t.output = static_cast<uint8_t>((t.output + 1) & 15);
        return;
    }
    t.stage = static_cast<uint8_t>(rest % cycle);
    t.output = static_cast<uint8_t>((t.output + 1 + rest / cycle) & 15);
}

// One timer brought up to date on its own, up to `early` clocks before the
// current one: a read of its output or a write of its target looks at no
// other. What it is still owed is then its lag plus the clocks owed to all.
// When fewer than `early` clocks are owed (the timers were brought further
// from outside an instruction), it stays as it is.
static void timer_sync_one(Apu* a, int k, uint8_t early) {
    const uint64_t n = a->timer_owed + a->timer_lag[k];
    const uint64_t run = n > early ? n - early : 0;
    a->timer_lag[k] = n - run - a->timer_owed;
    if (run) timer_advance(a->timers[k], TIMER_RELOAD[k], run);
}

// The read clears the output; ticks on the clocks after the read count on.
static uint8_t timer_read(Apu* a, int k, uint8_t early) {
    timer_sync_one(a, k, early);
    ApuTimer& t = a->timers[k];
    const uint8_t v = t.output;
    t.output = 0;
    return v;
}

static void timers_apply(Apu* a, uint64_t keep) {
    const uint64_t owed = a->timer_owed;
    a->timer_owed = keep;
    for (int k = 0; k < 3; k++) {
        const uint64_t n = owed + a->timer_lag[k];
        const uint64_t run = n > keep ? n - keep : 0;
        a->timer_lag[k] = n - run - keep;
        if (run) timer_advance(a->timers[k], TIMER_RELOAD[k], run);
    }
}

void apu_timers_sync(Apu* a) { timers_apply(a, 0); }

static inline int predicted_cycles(const Apu* a);

// Clocks run of an instruction predicted but not yet executed: apu_clock
// counts a predicted instruction down from 0x80 | its count.
static uint64_t clocks_before_execution(const Apu* a) {
    const uint8_t c = a->cycles_left;
    if (!(c & 0x80)) return 0;
    const int p = predicted_cycles(a);
    const int left = c & 0x7F;
    return p > left ? uint64_t(p - left) : 0;
}

void apu_timers_settle(Apu* a) { timers_apply(a, clocks_before_execution(a)); }

// ---- clock --------------------------------------------------------------------

// One clock: due port events, then the instruction step, then the S-DSP's
// sample on every 32nd clock. An n-cycle instruction is predicted on its first
// clock and executes on its last; cycles it took beyond the prediction are
// spent afterwards.
static inline void apu_clock(Apu* a) {
    while (a->q_write != a->q_read) {
        const PortEvent& e = a->queue[a->q_read % APU_QUEUE_SIZE];
        if (a->spc_clock < e.due) break;
        a->in_ports[e.port & 3] = e.value;
        audio_trace_port_latch(e.port & 3, e.value);
        a->q_read++;
    }
    uint8_t c = a->cycles_left;
    if (c == 0) {
        const int p = spc_next_cycles(a->spc);
        c = static_cast<uint8_t>((p >= 1 ? p : 1) | 0x80);
    }
    if (c == 0x81) {
        int p2 = spc_next_cycles(a->spc);
        if (p2 < 1) p2 = 1;
        a->exec_clock = a->spc_clock;
        const int used = spc_step(a->spc);
        c = (used > p2 && used - p2 != 0x80) ? static_cast<uint8_t>(used - p2) : 0;
    } else {
        c--;
    }
    a->cycles_left = c;
    if ((a->clock_counter & 31) == 0) dsp_sample(a->dsp);
    a->timer_owed++;
    a->clock_counter++;
    a->spc_clock++;
}

void apu_step(Apu* a) {
    apu_clock(a);
    apu_timers_settle(a);
}

// The cycle count apu_clock predicts for the instruction at PC (at least 1).
static inline int predicted_cycles(const Apu* a) {
    const Spc700* s = a->spc;
    if (s->halted || (s->PC & 0xFFF0) == 0x00F0) return 1;
    const int p = SPC_CYCLES[apu_peek(a, s->PC)];
    return p >= 1 ? p : 1;
}

// One whole instruction from its first clock, when no port event is due
// before it executes: the clocks up to its last only count down, apart from
// at most one S-DSP sample (an instruction is shorter than 32 clocks). The
// prediction is taken again at the last clock only if that sample ran, since
// only the S-DSP's echo writes can change audio RAM in between.
static inline void run_instruction(Apu* a, int p) {
    const uint32_t cc = a->clock_counter;
    const uint32_t lead = static_cast<uint32_t>(p - 1);
    const uint32_t to_sample = (32 - (cc & 31)) & 31;
    int p2 = p;
    if (to_sample < lead) {
        dsp_sample(a->dsp);
        p2 = predicted_cycles(a);
    }
    a->spc_clock += lead;
    a->clock_counter = cc + lead;
    a->timer_owed += lead;
    a->exec_clock = a->spc_clock;
    const int used = spc_step(a->spc);
    if (((cc + lead) & 31) == 0) dsp_sample(a->dsp);
    a->cycles_left = (used > p2 && used - p2 != 0x80) ? static_cast<uint8_t>(used - p2) : 0;
    a->timer_owed++;
    a->clock_counter++;
    a->spc_clock++;
}

// Runs clocks until spc_clock reaches `end`, with the result of as many
// apu_step calls. Only three kinds of clock do more than count down: the one
// that applies a due port event, the first and last clocks of an instruction,
// and every 32nd clock (the S-DSP's sample). Runs of whole instructions that
// end before `end` with no event due go through spc_run_batch, which also
// takes the executing clock of an instruction begun earlier; otherwise the
// quiet clocks up to the next interesting one are skipped in one addition.
// The timers are brought up to date only where the SPC700 can see them.
static inline void run_clocks_to(Apu* a, uint64_t end) {
    const bool batch = !spc_trace_active();  // the instruction trace needs spc_step
    // Where the last batch stopped: asked again there with nothing run in
    // between (the same state and horizon), it would stop at once.
    uint64_t batched_to = ~uint64_t(0);
    while (a->spc_clock < end) {
        const uint64_t now = a->spc_clock;
        const uint8_t c = a->cycles_left;
        if (c == 0) {
            uint64_t horizon = end;
            if (a->q_write != a->q_read) {
                const uint64_t due = a->queue[a->q_read % APU_QUEUE_SIZE].due;
                if (due < horizon) horizon = due;
            }
            if (batch && now != batched_to) {
                spc_run_batch(a, horizon);
                if (a->spc_clock != now) {
                    batched_to = a->spc_clock;
                    continue;
                }
            }
            const int p = predicted_cycles(a);
            if (now + uint64_t(p) - 1 < horizon) {
                run_instruction(a, p);
                continue;
            }
            if (p > 1 && horizon > now) {
                // The first clock of an instruction that does not fit, with
                // no event due: apu_clock's clock, whose prediction is this.
                a->cycles_left = static_cast<uint8_t>(0x80 | (p - 1));
                if ((a->clock_counter & 31) == 0) dsp_sample(a->dsp);
                a->timer_owed++;
                a->clock_counter++;
                a->spc_clock = now + 1;
                continue;
            }
        }
        if (c == 0x81 && batch) {
            // The executing clock of an instruction begun in an earlier
            // run: the batch executes it as apu_clock would (the prediction
            // it takes again there is the opcode's count) and goes on with
            // the whole instructions after it.
            uint64_t horizon = end;
            if (a->q_write != a->q_read) {
                const uint64_t due = a->queue[a->q_read % APU_QUEUE_SIZE].due;
                if (due < horizon) horizon = due;
            }
            const Spc700* s = a->spc;
            if (horizon > now && !s->halted && (s->PC & 0xFFF0) != 0x00F0) {
                a->cycles_left = 0;
                spc_run_batch(a, horizon, true);
                batched_to = a->spc_clock;
                continue;
            }
        }
        uint64_t quiet;  // clocks from now on that only count down
        if (c == 0) quiet = 0;
        else if (c & 0x80) quiet = (c & 0x7F) ? uint64_t(c & 0x7F) - 1 : 0;
        else quiet = c;
        const uint64_t to_sample = (32 - (a->clock_counter & 31)) & 31;
        if (to_sample < quiet) quiet = to_sample;
        if (a->q_write != a->q_read) {
            const uint64_t due = a->queue[a->q_read % APU_QUEUE_SIZE].due;
            const uint64_t to_event = due > now ? due - now : 0;
            if (to_event < quiet) quiet = to_event;
        }
        if (end - now < quiet) quiet = end - now;
        if (quiet) {
            a->cycles_left = static_cast<uint8_t>(c - quiet);  // keeps bit 7 of a predicted count
            a->timer_owed += quiet;
            a->clock_counter += static_cast<uint32_t>(quiet);
            a->spc_clock = now + quiet;
            continue;
        }
        apu_clock(a);
    }
}

void apu_run_until(Apu* a, uint64_t end) {
    run_clocks_to(a, end);
    apu_timers_settle(a);
}

void apu_run_until_timers_owed(Apu* a, uint64_t end) { run_clocks_to(a, end); }

void apu_run_clocks(Apu* a, uint64_t clocks) { apu_run_until(a, a->spc_clock + clocks); }

int apu_state(Apu* a, StateStream* s) {
    if (!s) return 0;
    apu_sync_forget_settled();
    apu_timers_settle(a);
    state_bytes(s, a->aram, sizeof a->aram);
    uint8_t io[APU_IO_BLOCK_SIZE] = {};
    io[0] = a->ipl_mapped;
    io[1] = a->dsp_addr;
    for (int i = 0; i < 4; i++) io[4 + i] = static_cast<uint8_t>(a->clock_counter >> (8 * i));
    memcpy(io + 8, a->in_ports, 4);
    io[12] = a->f8;
    io[13] = a->f9;
    memcpy(io + 14, a->out_ports, 4);
    for (int n = 0; n < 3; n++) {
        const ApuTimer& t = a->timers[n];
        uint8_t* p = io + 18 + 5 * n;
        p[0] = t.divider;
        p[1] = t.stage;
        p[2] = t.target;
        p[3] = t.output;
        p[4] = t.enabled;
    }
    io[33] = a->cycles_left;
    // The clocks of the instruction in progress the timers are still owed
    // (one byte: an instruction is shorter than 256 clocks; 0 in older
    // states, which were saved with the timers brought fully up to date).
    io[34] = static_cast<uint8_t>(a->timer_owed);
    state_bytes(s, io, sizeof io);
    a->ipl_mapped = io[0] & 1;
    a->dsp_addr = io[1];
    a->clock_counter = static_cast<uint32_t>(io[4] | io[5] << 8 | io[6] << 16 | uint32_t(io[7]) << 24);
    memcpy(a->in_ports, io + 8, 4);
    a->f8 = io[12];
    a->f9 = io[13];
    memcpy(a->out_ports, io + 14, 4);
    for (int n = 0; n < 3; n++) {
        ApuTimer& t = a->timers[n];
        const uint8_t* p = io + 18 + 5 * n;
        t.divider = p[0];
        t.stage = p[1];
        t.target = p[2];
        t.output = p[3] & 15;
        t.enabled = p[4] & 1;
    }
    a->cycles_left = io[33];
    a->timer_owed = io[34];
    memset(a->timer_lag, 0, sizeof a->timer_lag);
    dsp_state(a->dsp, s);
    spc_state(a->spc, s);
    return state_ok(s);
}

// --- accessors -----------------------------------------------------------

Dsp* apu_dsp(Apu* a) { return a->dsp; }
uint8_t* apu_aram(Apu* a) { return a->aram; }
uint8_t apu_out_port(const Apu* a, uint8_t port) { return a->out_ports[port & 3]; }
uint64_t apu_spc_clock(const Apu* a) { return a->spc_clock; }
uint64_t apu_guest_base(const Apu* a) { return a->guest_base; }
uint64_t apu_clock_base(const Apu* a) { return a->apu_base; }
bool apu_sync_started(const Apu* a) { return a->sync_started != 0; }
