// Batched runs (apu_run_until, apu_sync_to, apu_drain_port_events) against
// one apu_step per clock: the same program, the same port events at the same
// clocks, and every byte of the saved state, the output ring and the timers
// must agree after every chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "apu/dsp.h"
#include "apu_test_util.h"

namespace {

// DSP register write from the SPC700 program: MOV $F2,#r; MOV $F3,#v.
void put_reg(std::vector<uint8_t>& code, uint8_t reg, uint8_t val) {
    code.insert(code.end(), {0x8F, reg, 0xF2, 0x8F, val, 0xF3});
}

// Voices playing a looping BRR block with echo over $8000-$8FFF, then a loop
// that reads a CPU port, the three timers, stores what it saw, switches the
// timers and their targets now and then and runs MUL and DIV (the longest
// instructions). `code_in_echo` puts a copy of the loop inside the echo
// buffer and runs it there, so the S-DSP's echo writes change the bytes the
// SPC700 is about to execute. A non-empty `tail` replaces that loop.
void load_program(Apu* a, bool code_in_echo, const std::vector<uint8_t>& tail = {}) {
    uint8_t* m = a->aram;
    m[0x300] = 0x00; m[0x301] = 0x04; m[0x302] = 0x00; m[0x303] = 0x04;
    const uint8_t brr[9] = {0xA7, 0x17, 0x7F, 0x31, 0xC4, 0x9A, 0xE2, 0x05, 0x6B};
    memcpy(m + 0x400, brr, sizeof brr);
    std::vector<uint8_t> code;
    put_reg(code, 0x6C, 0x00);
    put_reg(code, 0x5D, 0x03);
    put_reg(code, 0x6D, 0x80);
    put_reg(code, 0x7D, 0x01);
    put_reg(code, 0x0D, 0x40);
    put_reg(code, 0x0C, 0x50);
    put_reg(code, 0x1C, 0x50);
    put_reg(code, 0x2C, 0x30);
    put_reg(code, 0x3C, 0x30);
    for (uint8_t j = 0; j < 8; j++) put_reg(code, uint8_t(j << 4 | 0x0F), uint8_t(j == 0 ? 0x7F : 0x08));
    for (uint8_t v = 0; v < 8; v++) {
        const uint8_t b = uint8_t(v << 4);
        put_reg(code, b | 0, 0x20);
        put_reg(code, b | 1, 0x20);
        put_reg(code, b | 2, uint8_t(0x40 + v * 0x11));
        put_reg(code, b | 3, uint8_t(0x04 + v));
        put_reg(code, b | 5, 0x8F);
        put_reg(code, b | 6, 0xF0);
    }
    put_reg(code, 0x4D, 0xFF);
    put_reg(code, 0x4C, 0xFF);
    const uint16_t loop_at = code_in_echo ? 0x8100 : uint16_t(0x200 + code.size() + 3);
    code.insert(code.end(), {0x5F, uint8_t(loop_at), uint8_t(loop_at >> 8)});  // JMP loop
    const uint8_t loop[] = {
        0x8F, 0x07, 0xF1,  // MOV $F1,#7: all timers on
        0x8F, 0x05, 0xFC,  // MOV $FC,#5
        0xE4, 0xF4,        // MOV A,$F4
        0xC4, 0x10,        // MOV $10,A
        0xE4, 0xFD,        // MOV A,$FD
        0xC4, 0x11,        // MOV $11,A
        0xE4, 0xFE,        // MOV A,$FE
        0x60, 0x88, 0x01,  // CLRC; ADC A,#1
        0xC4, 0xFA,        // MOV $FA,A: timer 0's target moves
        0xE4, 0xFF,        // MOV A,$FF
        0xFD,              // MOV Y,A
        0xCF,              // MUL YA
        0xCD, 0x07,        // MOV X,#7
        0x9E,              // DIV YA,X
        0xC4, 0x12,        // MOV $12,A
        0xE4, 0xF5,        // MOV A,$F5
        0xF0, 0x03,        // BEQ +3
        0x8F, 0x03, 0xF1,  // MOV $F1,#3: timer 2 off
        0xAB, 0x13,        // INC $13
        0x2F, 0xD7,        // BRA to the top (-41)
    };
    static_assert(sizeof loop == 41);
    memcpy(m + 0x200, code.data(), code.size());
    if (tail.empty()) memcpy(m + loop_at, loop, sizeof loop);
    else memcpy(m + loop_at, tail.data(), tail.size());
    a->spc->PC = 0x200;
    a->ipl_mapped = 0;
}

std::vector<uint8_t> saved(Apu* a) {
    MemStream st;
    EXPECT_EQ(apu_state(a, &st.s), 1);
    std::vector<uint8_t> out = st.bytes;
    uint8_t q[sizeof(ApuPortQueueState)];
    apu_port_queue_save(a, q);
    out.insert(out.end(), q, q + sizeof q);
    const uint8_t* ring = reinterpret_cast<const uint8_t*>(&a->dsp->st);
    out.insert(out.end(), ring, ring + sizeof a->dsp->st);
    return out;
}

struct Pair {
    TestApu by_step;
    TestApu batched;
    explicit Pair(bool code_in_echo, const std::vector<uint8_t>& tail = {}) {
        load_program(by_step.apu, code_in_echo, tail);
        load_program(batched.apu, code_in_echo, tail);
    }
    void queue(uint8_t port, uint8_t value, uint64_t guest) {
        ASSERT_EQ(apu_queue_port_event(by_step.apu, port, value, guest),
                  apu_queue_port_event(batched.apu, port, value, guest));
    }
    void expect_same(const char* where) {
        SCOPED_TRACE(where);
        ASSERT_EQ(by_step.apu->spc_clock, batched.apu->spc_clock);
        // A catch-up may leave the timers owed their clocks: compare them as
        // the SPC700 or a saved state would see them.
        apu_timers_sync(by_step.apu);
        apu_timers_sync(batched.apu);
        for (int n = 0; n < 3; n++) {
            EXPECT_EQ(by_step.apu->timers[n].divider, batched.apu->timers[n].divider) << n;
            EXPECT_EQ(by_step.apu->timers[n].stage, batched.apu->timers[n].stage) << n;
            EXPECT_EQ(by_step.apu->timers[n].output, batched.apu->timers[n].output) << n;
        }
        ASSERT_TRUE(saved(by_step.apu) == saved(batched.apu));
    }
};

}  // namespace

TEST(ApuBatch, RunUntilMatchesStepping) {
    for (const bool in_echo : {false, true}) {
        SCOPED_TRACE(in_echo ? "code inside the echo buffer" : "code outside the echo buffer");
        Pair p(in_echo);
        std::mt19937 rng(in_echo ? 7 : 3);
        for (int chunk = 0; chunk < 400; chunk++) {
            // Chunks from one clock (inside an instruction) to several samples.
            const uint64_t n = rng() % 4 == 0 ? 1 + rng() % 3 : rng() % 700;
            if (rng() % 3 == 0) {
                const uint64_t guest = p.batched.apu->spc_clock + rng() % 300;
                p.queue(uint8_t(rng() & 3), uint8_t(rng()), guest);
            }
            for (uint64_t i = 0; i < n; i++) apu_step(p.by_step.apu);
            apu_run_clocks(p.batched.apu, n);
            p.expect_same("after a chunk");
            if (::testing::Test::HasFatalFailure()) return;
        }
        EXPECT_NE(p.batched.apu->aram[0x13], 0) << "the loop ran";
    }
}

// Two states the batched runner leaves to other paths or skips through: a
// halted SPC700 (only the S-DSP moves) and code fetched from the I/O block,
// whose opcode reads have effects and differ from audio RAM (the input ports
// read 0, $F8/$F9 hold NOPs, $FA-$FF read 0).
TEST(ApuBatch, HaltedAndIoBlockCodeMatchStepping) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;
        bool halts;
    };
    const Case cases[] = {
        {"SLEEP with the voices playing", {0xE8, 0x05, 0xEF}, true},  // MOV A,#5; SLEEP
        {"a loop through $00F4-$00FF",
         {0x8F, 0xE8, 0xF4,                 // MOV $F4,#$E8: audio RAM differs from the port
          0x8F, 0xE8, 0xF6,                 // MOV $F6,#$E8
          0x8F, 0x00, 0xF8,                 // MOV $F8,#0 (NOP)
          0x8F, 0x00, 0xF9,                 // MOV $F9,#0
          0x8F, 0x00, 0xF1,                 // MOV $F1,#0: timers off, $FD-$FF read 0
          0xAB, 0x13,                       // INC $13
          0xF0, 0x00,                       // BEQ +0 (taken now and then)
          0x5F, 0xF4, 0x00},                // JMP $00F4, which runs on to $0100
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p(false, c.tail);
        // $0100 (after the I/O block): back to the start of the loop.
        const uint16_t loop_at = uint16_t(0x200 + 6 * (9 + 8 + 8 * 6 + 2) + 3);
        for (Apu* a : {p.by_step.apu, p.batched.apu}) {
            a->aram[0x100] = 0x5F;
            a->aram[0x101] = uint8_t(loop_at);
            a->aram[0x102] = uint8_t(loop_at >> 8);
        }
        std::mt19937 rng(11);
        for (int chunk = 0; chunk < 300; chunk++) {
            const uint64_t n = rng() % 4 == 0 ? 1 + rng() % 3 : rng() % 900;
            for (uint64_t i = 0; i < n; i++) apu_step(p.by_step.apu);
            apu_run_clocks(p.batched.apu, n);
            p.expect_same("after a chunk");
            if (::testing::Test::HasFatalFailure()) return;
        }
        if (c.halts) EXPECT_EQ(p.batched.apu->spc->halted, 1);
        else EXPECT_GT(p.batched.apu->aram[0x13], 10) << "the loop ran";
    }
}

// The two catch-up entries stop where stepping until their condition does,
// and report a limit running out the same way.
TEST(ApuBatch, SyncAndDrainStopWhereSteppingStops) {
    struct Case {
        const char* why;
        uint64_t gap;    // guest clocks from now to the queued write
        uint64_t ahead;  // guest clocks past the write to sync to
        uint32_t limit;
    };
    static const Case k[] = {
        {"target past the event", 40, 100, 100000},
        {"target at the event", 40, 0, 100000},
        {"limit runs out before the event", 400, 100, 50},
        {"limit exactly enough", 40, 60, 101},
    };
    for (const Case& c : k) {
        SCOPED_TRACE(c.why);
        for (const bool drain : {false, true}) {
            SCOPED_TRACE(drain ? "drain" : "sync");
            Pair p(false);
            apu_run_clocks(p.batched.apu, 3000);
            for (int i = 0; i < 3000; i++) apu_step(p.by_step.apu);
            const uint64_t t0 = p.batched.apu->spc_clock;
            p.queue(1, 0x5A, t0);  // maps guest time t0 to the APU's clock
            p.queue(2, 0xA5, t0 + c.gap);
            Apu* s = p.by_step.apu;
            bool want;
            if (drain) {
                uint32_t left = c.limit;
                for (;;) {
                    if (s->q_write == s->q_read) { want = true; break; }
                    if (left == 0) { want = false; break; }
                    apu_step(s);
                    left--;
                }
                EXPECT_EQ(apu_drain_port_events(p.batched.apu, c.limit), want);
            } else {
                const uint64_t target = t0 + c.gap + c.ahead;
                uint32_t left = c.limit;
                for (;;) {
                    const bool none_due = s->q_write == s->q_read ||
                                          s->queue[s->q_read % APU_QUEUE_SIZE].due > target;
                    if (none_due && s->spc_clock >= target) { want = true; break; }
                    if (left == 0) { want = false; break; }
                    apu_step(s);
                    left--;
                }
                EXPECT_EQ(apu_sync_to(p.batched.apu, target, c.limit), want);
            }
            p.expect_same("after the catch-up");
        }
    }
}

// The hardware's timer, one clock at a time: the divider counts down and a
// clock finding it at 0 reloads it and ticks the stage, which wraps at 256
// and steps the 4-bit output each time it equals the target.
static void model_clock(ApuTimer& t, uint8_t reload) {
    if (t.divider) {
        t.divider--;
        return;
    }
    if (t.enabled) {
        t.stage++;
        if (t.stage == t.target) {
            t.stage = 0;
            t.output = (t.output + 1) & 15;
        }
    }
    t.divider = reload;
}

// Timers brought up to date in one go equal the clock-by-clock rule, across
// stage wraps, a target of 0 (256) and a stage already past its target.
TEST(ApuBatch, TimerCatchUpMatchesClockByClock) {
    struct Case {
        uint8_t divider, stage, target, output, enabled;
        uint64_t clocks;
    };
    static const Case k[] = {
        {0, 0, 1, 0, 1, 128 * 40}, {5, 200, 0, 3, 1, 128 * 300 + 17}, {127, 9, 4, 15, 1, 99999},
        {3, 0, 0, 0, 0, 5000},      {0, 250, 2, 1, 1, 128 * 10},       {15, 255, 255, 7, 1, 16 * 600},
    };
    for (const Case& c : k) {
        for (int n = 0; n < 3; n++) {
            SCOPED_TRACE(n);
            TestApu b;
            b.program(0x0200, {0x2F, 0xFE});
            ApuTimer want{c.divider, c.stage, c.target, c.output, c.enabled};
            b.apu->timers[n] = want;
            for (uint64_t i = 0; i < c.clocks; i++) model_clock(want, n == 2 ? 15 : 127);
            apu_run_clocks(b.apu, c.clocks);
            // A run may end inside an instruction, whose clocks the timers
            // are then still owed: bring them up to the end first.
            apu_timers_sync(b.apu);
            EXPECT_EQ(b.apu->timers[n].divider, want.divider);
            EXPECT_EQ(b.apu->timers[n].stage, want.stage);
            EXPECT_EQ(b.apu->timers[n].output, want.output);
        }
    }
}
