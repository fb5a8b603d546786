// The SPC700's view of the $F0-$FF block, the timers, reset timing and the
// APU state block.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "apu/audio_trace.h"
#include "apu/apu_internal.h"  // the audio unit's own tests see its records
#include "apu_test_util.h"

// A BRA-to-self loop: the processor keeps running without touching memory.
static void spin(TestApu& t) { t.program(0x0200, {0x2F, 0xFE}); }

TEST(ApuIo, ReadTable) {
    TestApu t;
    Apu* a = t.apu;
    memset(a->aram + 0xF0, 0xEE, 16);  // ARAM under the I/O block is never read
    a->dsp_addr = 0x8C;
    a->dsp->st.regs[0x0C] = 0x42;
    a->in_ports[2] = 0x33;
    a->f8 = 0x18;
    a->f9 = 0x19;
    a->timers[1].output = 7;
    struct ReadCase {
        const char* why;
        uint16_t addr;
        uint8_t value;
    };
    static const ReadCase k[] = {
        {"$F0 test register reads 0", 0xF0, 0},
        {"$F1 control reads 0", 0xF1, 0},
        {"$F2 is the DSP address", 0xF2, 0x8C},
        {"$F3 reads register (address AND $7F)", 0xF3, 0x42},
        {"$F6 is input port 2", 0xF6, 0x33},
        {"$F8", 0xF8, 0x18},
        {"$F9", 0xF9, 0x19},
        {"$FA-$FC targets read 0", 0xFB, 0},
        {"$FE is timer 1's output", 0xFE, 7},
        {"a second read of $FE finds it cleared", 0xFE, 0},
    };
    for (const ReadCase& c : k) EXPECT_EQ(apu_read(a, c.addr), c.value) << c.why;
}

TEST(ApuIo, IplRomAnswersUntilUnmapped) {
    TestApu t(false);
    Apu* a = t.apu;
    EXPECT_EQ(apu_read(a, 0xFFC0), 0xCD);
    apu_write(a, 0xFFC0, 0x12);
    EXPECT_EQ(a->aram[0xFFC0], 0x12);        // the write reached ARAM
    EXPECT_EQ(apu_read(a, 0xFFC0), 0xCD);    // but the ROM still answers
    apu_write(a, 0xF1, 0x00);                // bit 7 clear unmaps it
    EXPECT_EQ(apu_read(a, 0xFFC0), 0x12);
    apu_write(a, 0xF1, 0x80);
    EXPECT_EQ(apu_read(a, 0xFFC0), 0xCD);
}

TEST(ApuIo, WriteTable) {
    TestApu t;
    Apu* a = t.apu;
    a->in_ports[0] = 1;
    a->in_ports[1] = 2;
    a->in_ports[2] = 3;
    a->in_ports[3] = 4;
    apu_write(a, 0xF1, 0x10);  // clears input ports 0 and 1 only
    EXPECT_EQ(a->in_ports[0] | a->in_ports[1], 0);
    EXPECT_EQ(a->in_ports[2], 3);
    apu_write(a, 0xF1, 0x20);
    EXPECT_EQ(a->in_ports[2] | a->in_ports[3], 0);

    apu_write(a, 0xF5, 0x99);
    EXPECT_EQ(a->out_ports[1], 0x99);
    EXPECT_EQ(a->aram[0xF5], 0x99);  // every write is stored into ARAM too
    EXPECT_EQ(apu_read(a, 0xF5), 0);  // reads see the input port, not the output

    apu_write(a, 0xFC, 0x40);
    EXPECT_EQ(a->timers[2].target, 0x40);
    apu_write(a, 0xF8, 0xAB);
    EXPECT_EQ(apu_read(a, 0xF8), 0xAB);

    // $F3 with the DSP address at $80 or above changes nothing in the DSP.
    apu_write(a, 0xF2, 0x8C);
    apu_write(a, 0xF3, 0x55);
    EXPECT_EQ(a->dsp->st.regs[0x0C], 0);
    EXPECT_EQ(a->dsp->st.mvoll, 0);
    apu_write(a, 0xF2, 0x0C);
    apu_write(a, 0xF3, 0x55);
    EXPECT_EQ(a->dsp->st.mvoll, 0x55);
}

TEST(ApuIo, EnablingATimerClearsStageAndOutputButNotDivider) {
    TestApu t;
    Apu* a = t.apu;
    a->timers[0] = ApuTimer{50, 9, 10, 3, 0};
    apu_write(a, 0xF1, 0x01);
    EXPECT_EQ(a->timers[0].divider, 50);
    EXPECT_EQ(a->timers[0].stage, 0);
    EXPECT_EQ(a->timers[0].output, 0);
    EXPECT_EQ(a->timers[0].enabled, 1);
    // Writing the bit again while enabled leaves the counters alone.
    a->timers[0].stage = 4;
    a->timers[0].output = 2;
    apu_write(a, 0xF1, 0x01);
    EXPECT_EQ(a->timers[0].stage, 4);
    EXPECT_EQ(a->timers[0].output, 2);
}

TEST(ApuIo, TimerPeriods) {
    struct TimerCase {
        const char* why;
        int timer;
        uint8_t target;
        uint64_t steps;
        uint8_t output;
    };
    // The dividers start at their reload value, so the first stage tick of
    // timers 0 and 1 is on clock 127 and of timer 2 on clock 15, then one
    // every 128 or 16 clocks; a tick on clock c shows after c + 1 steps.
    static const TimerCase k[] = {
        {"timer 0, target 1: three ticks in 511 clocks", 0, 1, 511, 3},
        {"timer 0, target 1: the fourth on clock 511", 0, 1, 512, 4},
        {"timer 1, target 2: every 256 clocks", 1, 2, 256, 1},
        {"timer 1, target 2: not before", 1, 2, 255, 0},
        {"timer 2, target 1: five counts in 80 clocks", 2, 1, 80, 5},
        {"timer 2, target 1: four in 79", 2, 1, 79, 4},
        {"timer 2, target 0 counts 256 stages", 2, 0, 16 + 255 * 16, 1},
        {"timer 2, target 0: one clock short", 2, 0, 15 + 255 * 16, 0},
        {"the 4-bit output wraps", 2, 1, 16 * 17, 1},
        {"no tick in the first fifteen clocks", 2, 1, 15, 0},
        {"timer 2's first tick on clock 15", 2, 1, 16, 1},
        {"timer 0's first tick on clock 127", 0, 1, 128, 1},
        {"not before", 0, 1, 127, 0},
    };
    for (const TimerCase& c : k) {
        SCOPED_TRACE(c.why);
        TestApu t;
        spin(t);
        apu_write(t.apu, static_cast<uint16_t>(0xFA + c.timer), c.target);
        apu_write(t.apu, 0xF1, static_cast<uint8_t>(1u << c.timer));
        t.steps(c.steps);
        EXPECT_EQ(apu_read(t.apu, static_cast<uint16_t>(0xFD + c.timer)), c.output);
    }
}

TEST(ApuIo, ResetTimingOfFirstSampleAndFirstInstruction) {
    TestApu t;
    t.program(0x0200, {0x00, 0x00, 0x00, 0x00});  // NOPs, two cycles each
    t.steps(1);  // the first clock predicts the first instruction
    EXPECT_NE(t.apu->cycles_left & 0x80, 0);
    EXPECT_EQ(t.spc()->PC, 0x0200);
    t.steps(1);  // which executes on the last of its two clocks
    EXPECT_EQ(t.spc()->PC, 0x0201);
    t.steps(26);
    EXPECT_EQ(t.apu->dsp->st.ring_write, 0u);
    t.steps(1);  // clock 28: sample 0's output clock
    EXPECT_EQ(t.apu->dsp->st.ring_write, 1u);
    t.steps(32);
    EXPECT_EQ(t.apu->dsp->st.ring_write, 2u);  // one sample per 32 clocks
}

// Timer ticks keep a fixed phase to the sample periods counted from reset
// (sample n's period is clocks 32n to 32n + 31): timer 2 ticks on clocks 15
// and 31 of every period, timer 0 on clock 31 of every fourth, the same in
// every run. A program that waits for a tick and then writes a register
// therefore lands in a known sample.
TEST(ApuIo, TimerTicksFallOnFixedClocksOfTheSamplePeriod) {
    auto tick_clocks = [](int timer) {
        TestApu t;
        t.spc()->halted = 1;  // one clock per step, nothing else
        apu_write(t.apu, static_cast<uint16_t>(0xFA + timer), 1);
        apu_write(t.apu, 0xF1, static_cast<uint8_t>(1u << timer));
        // A tick is the clock on which the divider, found at 0, reloads.
        const uint8_t reload = timer == 2 ? 15 : 127;
        std::vector<uint64_t> ticks;
        for (int i = 0; i < 1200; i++) {
            const uint64_t clock = t.apu->spc_clock;
            t.steps(1);
            if (t.apu->timers[timer].divider == reload) ticks.push_back(clock);
        }
        return ticks;
    };
    const std::vector<uint64_t> t2 = tick_clocks(2);
    ASSERT_EQ(t2.size(), 75u);
    for (size_t i = 0; i < t2.size(); i++) EXPECT_EQ(t2[i], 15 + 16 * i);
    for (uint64_t c : t2) EXPECT_EQ(c % 32 == 15 || c % 32 == 31, true) << c;
    EXPECT_EQ(tick_clocks(2), t2);  // run after run
    const std::vector<uint64_t> t0 = tick_clocks(0);
    ASSERT_EQ(t0.size(), 9u);
    for (size_t i = 0; i < t0.size(); i++) EXPECT_EQ(t0[i], 127 + 128 * i);
}

// A program waiting for timer 2 sees its first count from clock 16.
TEST(ApuIo, ProgramSeesTimer2FirstCountFromClock16) {
    TestApu t;
    // MOV $FC,#1 (clocks 0-4); MOV $F1,#4 (5-9); wait: MOV A,$FF (10-12);
    // BEQ wait (13-16 taken); MOV A,$FF (17-19); BEQ; MOV $F4,A; spin. The
    // read on clock 12 finds 0, the one on clock 19 the tick of clock 15.
    t.program(0x0200, {0x8F, 0x01, 0xFC, 0x8F, 0x04, 0xF1, 0xE4, 0xFF, 0xF0, 0xFC, 0xC4, 0xF4, 0x2F, 0xFE});
    t.steps(19);
    EXPECT_EQ(t.spc()->PC, 0x0206);  // the second read has not executed yet
    t.steps(1);
    EXPECT_EQ(t.spc()->PC, 0x0208);
    EXPECT_EQ(t.spc()->A, 1);
    t.steps(64);
    EXPECT_EQ(apu_out_port(t.apu, 0), 1);
}

TEST(ApuIo, PredictionInTheIoPageHasNoSideEffect) {
    TestApu t;
    uint64_t reads_before;
    {
        AudioTraceCounters c;
        audio_trace_counters(&c);
        reads_before = c.spc_port_reads;
    }
    t.spc()->PC = 0x00F4;
    EXPECT_EQ(spc_next_cycles(t.spc()), 1);
    AudioTraceCounters c;
    audio_trace_counters(&c);
    EXPECT_EQ(c.spc_port_reads, reads_before);
    // An instruction at $00F4 still costs its table count: the opcode read
    // there is input port 0 (NOP, 2 cycles), executed at once and the extra
    // clock spent after it.
    t.apu->cycles_left = 0;
    t.steps(1);
    EXPECT_EQ(t.spc()->PC, 0x00F5);
    EXPECT_EQ(t.apu->cycles_left, 1);
}

TEST(ApuState, LayoutByteForByte) {
    TestApu t;
    Apu* a = t.apu;
    a->aram[0x1234] = 0x77;
    a->ipl_mapped = 1;
    a->dsp_addr = 0x5D;
    a->clock_counter = 0x11223344;
    const uint8_t in[4] = {1, 2, 3, 4}, out[4] = {5, 6, 7, 8};
    memcpy(a->in_ports, in, 4);
    memcpy(a->out_ports, out, 4);
    a->f8 = 0xF8;
    a->f9 = 0xF9;
    a->timers[0] = ApuTimer{10, 11, 12, 13, 1};
    a->timers[1] = ApuTimer{20, 21, 22, 14, 0};
    a->timers[2] = ApuTimer{30, 31, 32, 15, 1};
    a->cycles_left = 0x83;
    a->dsp->st.regs[0x4C] = 0xAB;
    a->spc->A = 0xA1;
    a->spc->PC = 0xBEEF;
    a->spc->halted = 1;

    MemStream m;
    apu_state(a, &m.s);
    ASSERT_EQ(m.bytes.size(), 65576u + DSP_STATE_SIZE + SPC_STATE_SIZE);
    const uint8_t* io = m.bytes.data() + 65536;
    EXPECT_EQ(m.bytes[0x1234], 0x77);
    const uint8_t expect_io[40] = {1,  0x5D, 0,  0,  0x44, 0x33, 0x22, 0x11, 1,  2,  3,  4,  0xF8, 0xF9,
                                   5,  6,    7,  8,  10,   11,   12,   13,   1,  20, 21, 22, 14,   0,
                                   30, 31,   32, 15, 1,    0x83, 0,    0,    0,  0,  0,  0};
    EXPECT_EQ(memcmp(io, expect_io, 40), 0);
    EXPECT_EQ(m.bytes[65576 + 0x4C], 0xAB);  // the DSP block starts with its registers
    const uint8_t* spc = m.bytes.data() + 65576 + DSP_STATE_SIZE;
    EXPECT_EQ(spc[0], 0xA1);
    EXPECT_EQ(spc[4], 0xEF);
    EXPECT_EQ(spc[5], 0xBE);
    EXPECT_EQ(spc[14], 1);

    // Loading into a fresh APU restores every field and saves identically.
    TestApu u;
    MemStream l = MemStream::loader(m.bytes);
    apu_state(u.apu, &l.s);
    MemStream again;
    apu_state(u.apu, &again.s);
    EXPECT_EQ(again.bytes, m.bytes);
    EXPECT_EQ(u.apu->timers[2].enabled, 1);
    EXPECT_EQ(u.apu->cycles_left, 0x83);
}

// An instruction reads its memory operand on a clock of its own, and a read
// of a timer counter sees the counter as of that clock: a tick on clock c is
// seen by reads from clock c + 1, and the read clears what it saw. Each form
// starts where its operand read falls on timer 2's tick on clock 31 (it sees
// 0 and the tick stays counted) or on clock 32 (it sees the count and clears
// it). Operand reads, counted from the instruction's first clock: MOV A,dp
// and MOV A,abs on their last; BBS/BBC, CBNE dp and DBNZ on clock 2 of 5,
// CBNE dp+X on 3 of 6; the dummy read of a store and the read of a
// read-modify-write one clock before the write, MOV A,(X)+ and CMP dp,#imm
// one before their last idle clock; MOV dp,dp and MOVW dp,YA on clock 2.
TEST(ApuIo, TimerCounterIsReadOnTheInstructionsReadClock) {
    struct Form {
        const char* name;
        std::vector<uint8_t> code;
        int cycles;
        int read_clock;  // from the instruction's first clock
    };
    static const Form k[] = {
        {"MOV A,dp", {0xE4, 0xFF}, 3, 2},
        {"MOV A,abs", {0xE5, 0xFF, 0x00}, 4, 3},
        {"BBC dp.0,rel", {0x13, 0xFF, 0x00}, 5, 2},
        {"BBS dp.0,rel", {0x03, 0xFF, 0x00}, 5, 2},
        {"CBNE dp,rel", {0x2E, 0xFF, 0x00}, 5, 2},
        {"CBNE dp+X,rel", {0xDE, 0x00, 0x00}, 6, 3},
        {"DBNZ dp,rel", {0x6E, 0xFF, 0x00}, 5, 2},
        {"CMP dp,#imm", {0x78, 0x00, 0xFF}, 5, 3},
        {"MOV A,(X)+", {0xBF}, 4, 2},
        {"MOV dp,A", {0xC4, 0xFF}, 4, 2},
        {"MOV dp,#imm", {0x8F, 0x00, 0xFF}, 5, 3},
        {"MOV dp,dp", {0xFA, 0xFF, 0x00}, 5, 2},
        {"INC dp", {0xAB, 0xFF}, 4, 2},
        {"OR1 C,m.b", {0x0A, 0xFF, 0x00}, 5, 3},
        {"MOVW dp,YA", {0xDA, 0xFF}, 5, 2},
    };
    // Clock by clock; in one run; and in two runs split at every clock of
    // the form's lead-in, with the APU saved and loaded at the split (a run
    // can end inside the instruction, whose clocks the timers then still
    // owe it).
    enum How { STEPS, ONE_RUN, SPLIT_AND_RELOAD };
    for (const Form& f : k)
    for (int how = STEPS; how <= SPLIT_AND_RELOAD; how++)
    for (int split = 20; split < (how == SPLIT_AND_RELOAD ? 36 : 21); split++)
        for (int read_at = 31; read_at <= 32; read_at++) {
            SCOPED_TRACE(f.name);
            SCOPED_TRACE(how);
            SCOPED_TRACE(split);
            SCOPED_TRACE(read_at);
            TestApu t;
            // MOV $FC,#1 (clocks 0-4); MOV $F1,#4 (5-9); MOV X,#$FF (10-11);
            // NOP; NOP (12-15); MOV A,$FF (16-18) takes the tick of clock 15.
            std::vector<uint8_t> code = {0x8F, 0x01, 0xFC, 0x8F, 0x04, 0xF1, 0xCD, 0xFF, 0x00, 0x00, 0xE4, 0xFF};
            int lead = read_at - f.read_clock - 19;  // clocks from 19 to the form's first
            ASSERT_GE(lead, 0);
            if (lead & 1) {
                code.insert(code.end(), {0xEB, 0x00});  // MOV Y,$00 (3)
                lead -= 3;
            }
            for (; lead > 0; lead -= 2) code.push_back(0x00);
            code.insert(code.end(), f.code.begin(), f.code.end());
            code.insert(code.end(), {0x2F, 0xFE});
            std::copy(code.begin(), code.end(), t.apu->aram + 0x0200);
            t.spc()->PC = 0x0200;
            // Timer 2 ticks next on clock 47.
            if (how == STEPS) {
                t.steps(40);
            } else if (how == ONE_RUN) {
                apu_run_clocks(t.apu, 40);
            } else {
                apu_run_clocks(t.apu, uint64_t(split));
                MemStream m;
                apu_state(t.apu, &m.s);
                TestApu u;
                MemStream l = MemStream::loader(m.bytes);
                apu_state(u.apu, &l.s);
                apu_run_clocks(u.apu, uint64_t(40 - split));
                EXPECT_EQ(apu_read(u.apu, 0xFF), read_at == 31 ? 1 : 0);
                continue;
            }
            EXPECT_EQ(apu_read(t.apu, 0xFF), read_at == 31 ? 1 : 0);
        }
}

// The same told by what the instruction saw: a MOV A,$FF reading on clock
// 31 finds 0 and on clock 33 finds 1; a BBC that reads on clock 31 and ends
// on clock 33 finds 0 and branches.
TEST(ApuIo, WhatAReadOfTimer2SawOnItsClock) {
    auto run = [](int filler_clocks, std::initializer_list<uint8_t> form) {
        auto t = std::make_unique<TestApu>();
        std::vector<uint8_t> code = {0x8F, 0x01, 0xFC, 0x8F, 0x04, 0xF1, 0xCD, 0xFF, 0x00, 0x00, 0xE4, 0xFF};
        if (filler_clocks & 1) {
            code.insert(code.end(), {0xEB, 0x00});
            filler_clocks -= 3;
        }
        for (; filler_clocks > 0; filler_clocks -= 2) code.push_back(0x00);
        code.insert(code.end(), form);
        code.insert(code.end(), {0x2F, 0xFE});
        std::copy(code.begin(), code.end(), t->apu->aram + 0x0200);
        t->spc()->PC = 0x0200;
        t->steps(40);
        return t;
    };
    // MOV A,$FF on clocks 29-31, then on 31-33 (the filler starts on clock 19).
    EXPECT_EQ(run(10, {0xE4, 0xFF})->spc()->A, 0);
    EXPECT_EQ(run(12, {0xE4, 0xFF})->spc()->A, 1);
    // BBC $FF.0,+2 on clocks 29-33: taken, it skips the MOV A,#$77, so A
    // keeps the count the earlier read took.
    EXPECT_EQ(run(10, {0x13, 0xFF, 0x02, 0xE8, 0x77})->spc()->A, 1);
}
