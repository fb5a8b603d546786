// S-DSP timing: which sample a register write reaches (each register has
// its own read clock in the sample's period), the key polls and their KON
// latch, the output clock, and states saved between a write and its sample.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "apu/apu_internal.h"
#include "apu/dsp.h"
#include "apu_test_util.h"
#include "dsp_rig.h"

// Keys are polled on even samples, sample 0 included; the poll takes the
// KON latch as it stands, so of two writes before it only the last counts.
TEST(Dsp, KeysArePolledOnEvenSamples) {
    DspRig r;
    r.sample_at(0x1000, {0x00});
    EXPECT_EQ(r.d->st.key_toggle, 1);
    r.w(0x4C, 0x01);
    r.w(0x4C, 0x02);
    r.samples(1);  // sample 0 polls
    EXPECT_EQ(r.d->st.voice[1].kon_delay, 5);
    EXPECT_EQ(r.d->st.voice[1].env_phase, DSP_ENV_ATTACK);
    EXPECT_EQ(r.d->st.voice[0].kon_delay, 0);
    EXPECT_EQ(dsp_read(r.d, 0x7C), 0xFD);  // ENDX bit of voice 1 cleared
    r.w(0x4C, 0x04);
    r.samples(1);  // sample 1 does not
    EXPECT_EQ(r.d->st.voice[2].kon_delay, 0);
    r.samples(1);
    EXPECT_EQ(r.d->st.voice[2].kon_delay, 5);
}

// At a poll KOFF releases first and a latched KON then starts the voice,
// whichever was written first; the next poll, KOFF still set, releases it
// and the latch has lost the bit by then.
TEST(Dsp, KoffReleasesThenALatchedKonStarts) {
    for (int kon_first = 0; kon_first < 2; kon_first++) {
        SCOPED_TRACE(kon_first ? "KON written first" : "KOFF written first");
        DspRig r;
        r.sample_at(0x1000, {0xB3, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
        r.w(0x07, 0x7F);
        if (kon_first) r.w(0x4C, 0x04);
        r.w(0x5C, 0x04);
        if (!kon_first) r.w(0x4C, 0x04);
        r.samples(1);
        EXPECT_EQ(r.d->st.voice[2].kon_delay, 5);
        EXPECT_EQ(r.d->st.voice[2].env_phase, DSP_ENV_ATTACK);
        r.samples(1);
        EXPECT_EQ(r.d->st.voice[2].env_phase, DSP_ENV_ATTACK);
        r.samples(1);  // sample 2: KOFF again; KON no longer latched
        EXPECT_EQ(r.d->st.voice[2].env_phase, DSP_ENV_RELEASE);
        EXPECT_EQ(r.d->st.voice[2].kon_delay, 3);  // the start runs on, not restarted
    }
}

// The latch loses the voices the previous poll started on clock -3 of the
// next polling sample (just after the odd sample's output) and is read on
// clock -2. A KON bit rewritten between a poll and that clear is lost; one
// written on clock -3 itself starts the voice again at that poll; one
// written on clock -2 or later is kept for the poll after.
TEST(Dsp, KonLatchLosesTheVoicesThePreviousPollStarted) {
    struct LatchCase {
        const char* why;
        int rewrite_sample;  // the rewrite comes before this sample runs
        uint8_t phase;       // clock counter phase of the rewrite (1 = clock -3)
        int restart_poll;    // sample whose poll starts the voice again, -1 none by 6
    };
    static const LatchCase k[] = {
        {"rewritten before the odd sample: cleared at the next poll", 1, 10, -1},
        {"rewritten on clock -3 of the next poll: after the clear", 2, 1, 2},
        {"rewritten on clock -2: misses that latch, kept for the next", 2, 2, 4},
        {"rewritten late in the polling sample's period", 2, 0, 4},
    };
    for (const LatchCase& c : k) {
        SCOPED_TRACE(c.why);
        DspRig r;
        r.sample_at(0x1000, {0xB3, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
        r.w(0x4C, 0x01);
        r.samples(1);  // poll 0 starts voice 0
        ASSERT_EQ(r.v0().kon_delay, 5);
        int restart = -1;
        for (int n = 1; n <= 6; n++) {
            if (n == c.rewrite_sample) {
                r.d->write_phase = c.phase;
                r.w(0x4C, 0x01);
                r.d->write_phase = DSP_WRITE_UNTIMED;
            }
            r.samples(1);
            if (n > 0 && r.v0().kon_delay == 5 && restart < 0) restart = n;
        }
        EXPECT_EQ(restart, c.restart_poll);
    }
}

// A frame of SPC700 time from reset: the clocks before the first
// instruction are skipped, so that a program's first instruction starts on
// clock 0 and its writes fall on clocks worked out from the cycle table.
namespace {
struct TimedProgram {
    TestApu t;
    Apu* a;
    TimedProgram() : a(t.apu) {
        a->cycles_left = 0;
        // Voice 0 plays a looping block of 7168 at pitch $1000 through
        // direct GAIN $7F; set up without timing (at once).
        a->aram[0x0100] = 0x00;
        a->aram[0x0101] = 0x10;
        a->aram[0x0102] = 0x00;
        a->aram[0x0103] = 0x10;
        a->aram[0x1000] = 0xB3;
        for (int i = 1; i < 9; i++) a->aram[0x1000 + i] = 0x77;
        for (const auto& [reg, v] : std::initializer_list<std::pair<uint8_t, uint8_t>>{
                 {0x6C, 0x20}, {0x0C, 0x7F}, {0x00, 0x7F}, {0x5D, 0x01}, {0x03, 0x10}, {0x07, 0x7F}})
            dsp_write(a->dsp, reg, v);
    }
    // Code that reaches `clock` with nothing done, then `tail` (whose first
    // instruction then starts on `clock`): NOPs of 2 clocks, one MOV A,dp
    // of 3 for an odd count.
    void at(uint32_t clock, std::initializer_list<uint8_t> tail, uint16_t origin = 0x0200) {
        std::vector<uint8_t> code;
        uint32_t lead = clock;
        if (lead & 1) {
            code.insert(code.end(), {0xE4, 0x00});
            lead -= 3;
        }
        for (uint32_t i = 0; i < lead / 2; i++) code.push_back(0x00);
        code.insert(code.end(), tail);
        std::copy(code.begin(), code.end(), a->aram + origin);
        a->spc->PC = origin;
    }
    // Runs `clocks` clock by clock or batched.
    void run(uint32_t clocks, bool batched) {
        if (batched) apu_run_clocks(a, clocks);
        else t.steps(clocks);
    }
    // The first frame (from 0) whose left output is not 0, or -1.
    int first_sound() const {
        for (uint32_t i = 0; i < a->dsp->st.ring_write; i++)
            if (a->dsp->st.ring[i].left != 0) return static_cast<int>(i);
        return -1;
    }
};
}  // namespace

// KON and KOFF are polled on even samples and read on clock -2 of the
// polling sample, before a write on that clock. Sample 2's poll reads on
// clock 62: a KON executed on clocks 58-61 starts the voice there (five
// start samples, the envelope's first run on the fifth, heard from sample
// 8, the ninth frame); on clocks 62-66 it waits for sample 4's poll, heard
// from sample 10. MOV $F3,#imm executes on its fifth clock.
TEST(Dsp, KonIsReadOnClockMinusTwoOfEvenSamples) {
    for (uint32_t write = 58; write <= 66; write++) {
        for (int batched = 0; batched < 2; batched++) {
            SCOPED_TRACE(write);
            SCOPED_TRACE(batched ? "batched run" : "clock by clock");
            TimedProgram p;
            apu_write(p.a, 0xF2, 0x4C);
            p.at(write - 4, {0x8F, 0x01, 0xF3, 0xEF});  // MOV $F3,#1; SLEEP
            p.run(32 * 16, batched);
            EXPECT_EQ(p.first_sound(), write <= 61 ? 8 : 10);
        }
    }
}

// KOFF is read with KON: on clock -2 of a polling sample, before a write of
// that clock. A voice keyed at sample 0 is released by a KOFF written on
// clock -3 of sample 2's period at that poll, on clock -2 at sample 4's.
TEST(Dsp, KoffIsReadOnClockMinusTwoOfEvenSamples) {
    struct KoffCase {
        uint8_t phase;  // clock counter phase after sample 1 (1 = clock -3, 2 = -2, 0 = 28)
        int released_at;
    };
    static const KoffCase k[] = {{1, 2}, {2, 4}, {0, 4}};
    for (const KoffCase& c : k) {
        SCOPED_TRACE(static_cast<int>(c.phase));
        DspRig r;
        r.sample_at(0x1000, {0xB3, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
        r.w(0x07, 0x7F);
        r.w(0x4C, 0x01);
        r.samples(2);  // started at sample 0
        r.d->write_phase = c.phase;
        r.w(0x5C, 0x01);
        r.d->write_phase = DSP_WRITE_UNTIMED;
        int released = -1;
        for (int n = 2; n <= 5 && released < 0; n++) {
            r.samples(1);
            if (r.v0().env_phase == DSP_ENV_RELEASE) released = n;
        }
        EXPECT_EQ(released, c.released_at);
    }
}

// The first sample after reset is output on clock 28 (the 29th clock).
TEST(Dsp, FirstSampleIsOutputOnClock28) {
    TestApu t;
    t.steps(28);
    EXPECT_EQ(t.apu->dsp->st.ring_write, 0u);
    t.steps(1);
    EXPECT_EQ(t.apu->dsp->st.ring_write, 1u);
    t.steps(31);
    EXPECT_EQ(t.apu->dsp->st.ring_write, 1u);
    t.steps(1);
    EXPECT_EQ(t.apu->dsp->st.ring_write, 2u);
}

// What the voices see of a register written on clock o of the coming
// sample's period, and when: a write reaches the first sample whose read
// clock for it comes after the write, waiting one sample when the read is
// on or before the write's clock, two for registers read in the period
// before. The SPC700 reads every write back at once.
namespace {
int view_of(const DspState& st, uint8_t reg) {
    const DspVoice& v = st.voice[reg >> 4];
    switch (reg) {
    case 0x0C: return static_cast<uint8_t>(st.mvoll);
    case 0x1C: return static_cast<uint8_t>(st.mvolr);
    case 0x2C: return static_cast<uint8_t>(st.evoll);
    case 0x0D: return static_cast<uint8_t>(st.efb);
    case 0x2D: {
        int bits = 0;
        for (int i = 0; i < 8; i++) bits |= st.voice[i].pmon << i;
        return bits;
    }
    case 0x3D: {
        int bits = 0;
        for (int i = 0; i < 8; i++) bits |= st.voice[i].noise_on << i;
        return bits;
    }
    case 0x5D: return st.dir >> 8;
    case 0x6D: return st.esa >> 8;
    default: break;
    }
    switch (reg & 15) {
    case 0x0: return static_cast<uint8_t>(v.voll);
    case 0x1: return static_cast<uint8_t>(v.volr);
    case 0x2: return v.pitch & 0xFF;
    case 0x3: return v.pitch >> 8;
    case 0x4: return v.srcn;
    case 0x5: return v.adsr1;
    case 0x6: return v.adsr2;
    case 0x7: return v.gain;
    case 0xF: return static_cast<uint8_t>(st.fir[reg >> 4]);
    default: return -1;
    }
}
}  // namespace

TEST(Dsp, EachRegisterReachesTheVoicesAtItsReadClock) {
    struct ReadCase {
        const char* why;
        uint8_t reg;
        int clock;  // of the coming sample's period, -3 to 28
        int wait;   // samples before the voices see it
    };
    static const ReadCase k[] = {
        {"voice 7 PL, read on 18: a write on 17 is in time", 0x72, 17, 0},
        {"voice 7 PL: on 18 itself, the next sample", 0x72, 18, 1},
        {"voice 0 PL, read on -11: a write on 20 reaches the next sample", 0x02, 20, 1},
        {"voice 0 PL: on 21, two samples on", 0x02, 21, 2},
        {"voice 0 PL: on 22 likewise", 0x02, 22, 2},
        {"voice 0 SRCN, read on -15", 0x04, 16, 1},
        {"voice 0 SRCN on 17", 0x04, 17, 2},
        {"voice 1 SRCN, read on -12", 0x14, 19, 1},
        {"voice 1 SRCN on 20", 0x14, 20, 2},
        {"voice 2 SRCN, read on -1", 0x24, -2, 0},
        {"voice 2 SRCN on -1", 0x24, -1, 1},
        {"voice 0 PH, read on -10", 0x03, 21, 1},
        {"voice 0 PH on 22", 0x03, 22, 2},
        {"voice 3 ADSR1, read on 6", 0x35, 5, 0},
        {"voice 3 ADSR1 on 6", 0x35, 6, 1},
        {"voice 0 ADSR2, read on -2", 0x06, -3, 0},
        {"voice 0 ADSR2 on -2", 0x06, -2, 1},
        {"voice 0 GAIN on -1", 0x07, -1, 1},
        {"voice 7 GAIN, read on 19", 0x77, 18, 0},
        {"voice 7 GAIN on 19", 0x77, 19, 1},
        {"voice 0 VOLL, read on -1", 0x00, -2, 0},
        {"voice 0 VOLL on -1", 0x00, -1, 1},
        {"voice 0 VOLR, read on 0", 0x01, -1, 0},
        {"voice 0 VOLR on 0", 0x01, 0, 1},
        {"voice 7 VOLL, read on 20", 0x70, 19, 0},
        {"voice 7 VOLL on 20", 0x70, 20, 1},
        {"voice 7 VOLR, read on 21", 0x71, 20, 0},
        {"voice 7 VOLR on 21", 0x71, 21, 1},
        {"FIR tap 0, read on 22", 0x0F, 21, 0},
        {"FIR tap 0 on 22", 0x0F, 22, 1},
        {"FIR tap 2, read on 23", 0x2F, 22, 0},
        {"FIR tap 2 on 23", 0x2F, 23, 1},
        {"FIR tap 5, read on 24", 0x5F, 23, 0},
        {"FIR tap 7, read on 25", 0x7F, 24, 0},
        {"FIR tap 7 on 25", 0x7F, 25, 1},
        {"MVOLL, read on 26", 0x0C, 25, 0},
        {"MVOLL on 26", 0x0C, 26, 1},
        {"MVOLR, read on 27", 0x1C, 26, 0},
        {"MVOLR on 27", 0x1C, 27, 1},
        {"EFB, read on 26", 0x0D, 26, 1},
        {"PMON, read on -5: the next sample", 0x2D, -3, 1},
        {"PMON on 26", 0x2D, 26, 1},
        {"PMON on 27: two on", 0x2D, 27, 2},
        {"NON, read on -4", 0x3D, 27, 1},
        {"NON on 28: two on", 0x3D, 28, 2},
        {"DIR, read on -4", 0x5D, 10, 1},
        {"ESA, read on -3: even a write on -3 waits", 0x6D, -3, 1},
    };
    for (const ReadCase& c : k) {
        SCOPED_TRACE(c.why);
        DspRig r;
        const int before = view_of(r.d->st, c.reg);
        const uint8_t value = c.reg == 0x2D ? 0xFE : 0x2A;  // PMON bit 0 is never seen
        r.d->write_phase = static_cast<uint8_t>((c.clock + 4) & 31);
        r.w(c.reg, value);
        r.d->write_phase = DSP_WRITE_UNTIMED;
        EXPECT_EQ(dsp_read(r.d, c.reg), value);  // the SPC700's side at once
        int waited = 0;
        while (view_of(r.d->st, c.reg) == before && waited < 4) {
            r.samples(1);
            waited++;
        }
        EXPECT_EQ(waited, c.wait);
        EXPECT_EQ(view_of(r.d->st, c.reg), c.reg == 0x03 ? (value & 0x3F) : value);
    }
}

// FLG's parts are read on three clocks: noise rate and soft reset on -2,
// mute on 27, echo write enable on 28; a write on a part's read clock
// reaches the next sample.
TEST(Dsp, FlgSplitsAtItsThreeReadClocks) {
    struct FlgCase {
        int clock;
        int echo_wait, mute_wait, noise_wait;
    };
    static const FlgCase k[] = {
        {-3, 0, 0, 0}, {-2, 0, 0, 1}, {10, 0, 0, 1}, {26, 0, 0, 1}, {27, 0, 1, 1}, {28, 1, 1, 1},
    };
    for (const FlgCase& c : k) {
        SCOPED_TRACE(c.clock);
        DspRig r;  // FLG $20: echo writes off, unmuted, noise rate 0, no soft reset
        r.d->write_phase = static_cast<uint8_t>((c.clock + 4) & 31);
        r.w(0x6C, 0x5F);  // mute, echo writes on, noise rate 31
        r.d->write_phase = DSP_WRITE_UNTIMED;
        int echo = -1, mute = -1, noise = -1;
        for (int n = 0; n < 3; n++) {
            if (echo < 0 && r.d->st.echo_write) echo = n;
            if (mute < 0 && r.d->st.mute) mute = n;
            if (noise < 0 && r.d->st.noise_rate == 31) noise = n;
            r.samples(1);
        }
        EXPECT_EQ(echo, c.echo_wait);
        EXPECT_EQ(mute, c.mute_wait);
        EXPECT_EQ(noise, c.noise_wait);
    }
}

// FLG's soft reset is read by each voice with its ADSR2 and GAIN (clocks
// -2, 1, 4, ..., 19 for voices 0-7): written on clock 5, it silences
// voices 3-7 in the coming sample and voices 0-2 in the one after.
TEST(Dsp, SoftResetIsReadByEachVoiceOnItsOwnClock) {
    DspRig r;
    r.sample_at(0x1000, {0xB3, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    for (int v = 0; v < 8; v++) r.w(static_cast<uint8_t>(v * 16 + 7), 0x7F);
    r.w(0x4C, 0xFF);
    r.samples(8);  // every voice playing at level 2032
    for (int v = 0; v < 8; v++) ASSERT_EQ(r.d->st.voice[v].env_level, 2032) << v;
    r.d->write_phase = (5 + 4) & 31;
    r.w(0x6C, 0xA0);
    r.d->write_phase = DSP_WRITE_UNTIMED;
    r.samples(1);
    for (int v = 0; v < 8; v++) EXPECT_EQ(r.d->st.voice[v].env_level, v >= 3 ? 0 : 2032) << v;
    r.samples(1);
    for (int v = 0; v < 8; v++) EXPECT_EQ(r.d->st.voice[v].env_level, 0) << v;
}

// A state saved with writes still waiting for their read clocks continues
// sample for sample as the run that was not interrupted.
TEST(Dsp, StateSavedMidSampleContinuesIdentically) {
    TimedProgram p;
    // Register pairs from clock 116 on: the $F3 writes execute on clocks
    // 125, 135, 145 and 155, that is -3, 7, 17 and 27 of sample 4's period:
    // voice 0's PL (read on -11, next sample), VOLL (read on -1, next),
    // KON (late for sample 4's poll, next) and MVOLL (read on 26, next).
    p.at(32 * 3 + 20, {0x8F, 0x02, 0xF2, 0x8F, 0x20, 0xF3,   // PL $20
                        0x8F, 0x00, 0xF2, 0x8F, 0x40, 0xF3,   // VOLL $40
                        0x8F, 0x4C, 0xF2, 0x8F, 0x01, 0xF3,   // KON voice 0
                        0x8F, 0x0C, 0xF2, 0x8F, 0x60, 0xF3,   // MVOLL $60
                        0x2F, 0xFE});
    p.run(32 * 4 + 22, false);  // past the third write, before sample 4's output (clock 156)
    ASSERT_GT(p.a->dsp->st.pending_count, 0);
    MemStream saved;
    ASSERT_EQ(apu_state(p.a, &saved.s), 1);
    const uint32_t from = p.a->dsp->st.ring_write;
    p.run(32 * 40, true);
    std::vector<int16_t> straight;
    for (uint32_t i = from; i < p.a->dsp->st.ring_write; i++) straight.push_back(p.a->dsp->st.ring[i % DSP_RING_FRAMES].left);
    MemStream loader = MemStream::loader(saved.bytes);
    ASSERT_EQ(apu_state(p.a, &loader.s), 1);
    p.run(32 * 40, true);
    std::vector<int16_t> resumed;
    for (uint32_t i = from; i < p.a->dsp->st.ring_write; i++) resumed.push_back(p.a->dsp->st.ring[i % DSP_RING_FRAMES].left);
    ASSERT_EQ(resumed.size(), straight.size());
    EXPECT_EQ(resumed, straight);
    EXPECT_NE(straight.back(), 0);
}

// A state of the previous layout (the voices reading the register file at
// once) loads with the register file as the voices' view, and a KON that
// was written too late for the coming poll starts the voice at the poll
// after it, as it would have then.
TEST(Dsp, StateOfTheLayoutBeforeReadClocksLoads) {
    DspRig r;
    r.sample_at(0x1000, {0xB3, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    r.w(0x05, 0x8F);
    r.w(0x06, 0xE0);
    r.w(0x07, 0x7F);
    MemStream m;
    dsp_state(r.d, &m.s);
    std::vector<uint8_t> img = m.bytes;
    img[823] = 1;           // layout 1
    img[818] = 1;           // the next sample polls
    img[851] = 1;           // a late KON ...
    img[33660] = 0x01;      // ... for voice 0
    img[33661] = 0x00;
    img[828] = 100;         // rate counter: the last sample's state 100
    img[829] = 0;
    for (int v = 0; v < 8; v++)  // the bytes now holding views and pending writes
        for (int off : {48, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 67})
            img[128 + 86 * v + off] = 0xEE;
    MemStream loader = MemStream::loader(img);
    ASSERT_EQ(dsp_state(r.d, &loader.s), 1);
    EXPECT_EQ(r.d->st.layout, DSP_LAYOUT);
    EXPECT_EQ(r.v0().adsr1, 0x8F);
    EXPECT_EQ(r.v0().adsr2, 0xE0);
    EXPECT_EQ(r.v0().gain, 0x7F);
    EXPECT_EQ(r.d->st.rate_counter, 99);  // the next sample's
    EXPECT_EQ(r.d->st.pending_count, 1);
    r.samples(1);  // this poll does not see the late KON
    EXPECT_EQ(r.v0().kon_delay, 0);
    r.samples(2);  // the next one does
    EXPECT_EQ(r.v0().kon_delay, 5);
}
