// The SPC700's view of the $F0-$FF block, the timers, reset timing and the
// APU state block.
#include <gtest/gtest.h>

#include <cstring>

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
    // The dividers start at 5 after reset, so the first stage ticks on the
    // sixth clock, then every 128 (timers 0, 1) or 16 (timer 2) clocks.
    static const TimerCase k[] = {
        {"timer 0, target 1: three ticks in 389 clocks", 0, 1, 389, 3},
        {"timer 0, target 1: the fourth on clock 390", 0, 1, 390, 4},
        {"timer 1, target 2: every 256 clocks", 1, 2, 134, 1},
        {"timer 1, target 2: not before", 1, 2, 133, 0},
        {"timer 2, target 1: every 16 clocks", 2, 1, 6 + 16 * 4, 5},
        {"timer 2, target 1: one clock short", 2, 1, 5 + 16 * 4, 4},
        {"timer 2, target 0 counts 256 stages", 2, 0, 6 + 255 * 16, 1},
        {"timer 2, target 0: one clock short", 2, 0, 5 + 255 * 16, 0},
        {"the 4-bit output wraps", 2, 1, 16 * 17, 1},
        {"no tick in the first five clocks", 2, 1, 5, 0},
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
    t.program(0x0200, {0x00, 0x00});  // NOPs, two cycles each
    t.steps(7);
    EXPECT_EQ(t.apu->dsp->st.ring_write, 0u);
    EXPECT_EQ(t.apu->cycles_left, 0);  // nothing predicted yet
    t.steps(1);                        // 8th step: first prediction
    EXPECT_NE(t.apu->cycles_left & 0x80, 0);
    EXPECT_EQ(t.spc()->PC, 0x0200);
    t.steps(1);  // the NOP executes on the last of its two clocks
    EXPECT_EQ(t.spc()->PC, 0x0201);
    t.steps(19);
    EXPECT_EQ(t.apu->dsp->st.ring_write, 0u);
    t.steps(1);  // clock 28: sample 0's output clock
    EXPECT_EQ(t.apu->dsp->st.ring_write, 1u);
    t.steps(32);
    EXPECT_EQ(t.apu->dsp->st.ring_write, 2u);  // one sample per 32 clocks
}

// Timer ticks keep a fixed phase to the S-DSP's samples from reset: with
// the first sample on clock 28 (clock counter 32) and the dividers
// starting at 5, timer 2 ticks on clock counter 9, 25, 41, ...: seven
// clocks before a sample's output and 25 after one. A program that waits
// for timer 2 and then writes KON therefore lands in a known sample.
TEST(ApuIo, TimerTicksKeepTheirPhaseToTheSamples) {
    TestApu t;
    // MOV $FC,#1; MOV $F1,#4; wait: MOV A,$FF; BEQ wait; MOV $F4,A; spin.
    t.program(0x0200, {0x8F, 0x01, 0xFC, 0x8F, 0x04, 0xF1, 0xE4, 0xFF, 0xF0, 0xFC, 0xC4, 0xF4, 0x2F, 0xFE});
    // A tick is the clock on which the divider, found at 0, reloads.
    std::vector<uint32_t> ticks;
    for (int i = 0; i < 400 && ticks.size() < 4; i++) {
        const uint32_t clock = t.apu->clock_counter;
        t.steps(1);
        if (t.apu->timers[2].divider == 15) ticks.push_back(clock);
    }
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks[0], 9u);
    for (uint32_t c : ticks) EXPECT_EQ(c % 16, 9u) << c;
    // The program saw the tick and reported it through port 0.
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
