// S-DSP: BRR decoding, envelopes, keys, END/LOOP, echo FIR, noise and the
// output ring, on a DSP over its own audio RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "apu/audio_trace.h"
#include "apu/apu_internal.h"  // the audio unit's own tests see its records
#include "apu/dsp.h"
#include "apu_test_util.h"

namespace {

struct DspRig {
    std::vector<uint8_t> aram = std::vector<uint8_t>(65536, 0);
    Dsp* d;
    DspRig() {
        d = dsp_create(aram.data());
        dsp_reset(d);
        w(0x6C, 0x20);  // out of soft reset, unmuted, echo writes off
        w(0x5D, 0x01);  // directory at $0100
    }
    ~DspRig() { dsp_free(d); }
    DspRig(const DspRig&) = delete;
    DspRig& operator=(const DspRig&) = delete;
    void w(uint8_t reg, uint8_t v) { dsp_write(d, reg, v); }
    void samples(int n) {
        for (int i = 0; i < n; i++) dsp_sample(d);
    }
    DspVoice& v0() { return d->st.voice[0]; }
    DspVoice& v1() { return d->st.voice[1]; }
    // Sample 0 at `addr` (start and loop), block bytes there.
    void sample_at(uint16_t addr, std::initializer_list<uint8_t> block, uint16_t loop = 0) {
        aram[0x100] = static_cast<uint8_t>(addr);
        aram[0x101] = static_cast<uint8_t>(addr >> 8);
        const uint16_t l = loop ? loop : addr;
        aram[0x102] = static_cast<uint8_t>(l);
        aram[0x103] = static_cast<uint8_t>(l >> 8);
        for (uint8_t b : block) aram[addr++] = b;
    }
    // Keys voice 0 on, whatever the key phase: after the sample that sees
    // the key-on (it plays on as before).
    void key_on(uint8_t voices = 0x01) {
        w(0x4C, voices);
        while (!d->st.voice[__builtin_ctz(voices)].kon_delay) samples(1);
        w(0x4C, 0x00);
    }
    uint8_t envx(int v) { return dsp_read(d, static_cast<uint8_t>(v * 16 + 8)); }
    uint8_t outx(int v) { return dsp_read(d, static_cast<uint8_t>(v * 16 + 9)); }
};

}  // namespace

TEST(Dsp, BrrDecodeCases) {
    struct BrrCase {
        const char* why;
        uint8_t header;
        uint8_t b0, b1;
        int16_t s0, s1, s2;
    };
    static const BrrCase k[] = {
        {"shift 12: +7 and -8", 0xC0, 0x78, 0x00, 14336, -16384, 0},
        {"shift 0 halves: +1 gives 0, -1 stays -1", 0x00, 0x1F, 0x00, 0, -1, 0},
        {"shift 13 gives 0 or -2048", 0xD0, 0x7F, 0x00, 0, -2048, 0},
        {"shift 15 likewise", 0xF0, 0x18, 0x00, 0, -2048, 0},
        {"filter 1 accumulates", 0x44, 0x44, 0x40, 32, 62, 90},
        {"filter 1 past the range keeps 15 bits", 0xC4, 0x77, 0x00, 14336, -4992, -4680},
        {"filter 2", 0x48, 0x44, 0x00, 32, 93, 147},
    };
    for (const BrrCase& c : k) {
        SCOPED_TRACE(c.why);
        DspRig r;
        r.sample_at(0x1000, {c.header, c.b0, c.b1, 0, 0, 0, 0, 0, 0});
        r.key_on();
        // The five start samples decode the block's first three groups of
        // four into the ring, oldest first, and leave the last pair next.
        r.samples(5);
        EXPECT_EQ(r.v0().buf[0], c.s0);
        EXPECT_EQ(r.v0().buf[1], c.s1);
        EXPECT_EQ(r.v0().buf[2], c.s2);
        EXPECT_EQ(r.v0().buf[12], c.s0);  // the ring's repeat
        EXPECT_EQ(r.v0().brr_addr, 0x1000);
        EXPECT_EQ(r.v0().brr_offset, 7);
        EXPECT_EQ(r.v0().buf_pos, 0);
    }
}

// The BRR filter's history is the two ring samples before the write
// position; a key-on puts that position at 0 without clearing the ring, so
// the first group of a filtered block builds on ring entries 11 and 10.
TEST(Dsp, KeyOnFilterHistoryComesFromTheRing) {
    DspRig r;
    r.sample_at(0x1000, {0x04, 0x00, 0x00, 0, 0, 0, 0, 0, 0});  // filter 1, shift 0, nibbles 0
    r.v0().buf[11] = 1000;
    r.v0().buf[10] = 0;
    r.v0().buf_pos = 4;
    r.v0().p1 = -5000;  // what a decode at another ring position left
    r.key_on();
    r.samples(5);
    // s = 0 + p1 + (-p1 >> 4) = 1000 - 63 = 937, then 937 - 59 = 878.
    EXPECT_EQ(r.v0().buf[0], 937);
    EXPECT_EQ(r.v0().buf[1], 878);
}

TEST(Dsp, EndxAfterResetAndWrite) {
    DspRig r;
    EXPECT_EQ(dsp_read(r.d, 0x7C), 0xFF);
    r.w(0x7C, 0x5A);
    EXPECT_EQ(dsp_read(r.d, 0x7C), 0x00);
}

// A final block (END without LOOP) silences the voice from the first sample
// that reads its header, which is right after the block before it has been
// decoded in full; decoding runs eight samples ahead of what is heard, so
// none of the final block and not all of the one before reach the output.
TEST(Dsp, EndWithoutLoopIsSilentBeforeItsSamplesPlay) {
    DspRig r;
    r.w(0x07, 0x7F);  // direct GAIN, level 2032
    r.w(0x03, 0x10);  // pitch $1000: one sample per sample
    r.w(0x00, 0x7F);
    // Block 1: shift 11, every nibble 1: a constant 1 << 11 >> 1 = 1024,
    // heard as (1024 * 2032) >> 11 = 1016, OUTX 7. Block 2 (END) is 7168,
    // which would show as OUTX 55.
    r.sample_at(0x1000, {0xB0, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,  //
                         0xB1, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    r.w(0x7C, 0);
    r.key_on();
    int max_outx = 0, heard = 0;
    for (int i = 0; i < 60; i++) {
        r.samples(1);
        const int o = static_cast<int8_t>(r.outx(0));
        if (o > max_outx) max_outx = o;
        if (o == 7) heard++;
    }
    EXPECT_EQ(max_outx, 7);  // block 1 only
    // Heard from the first output sample (position 0) through the sample
    // that first reads the END header (it still plays, then silences): the
    // last group of block 1 is decoded 4 samples after position 0, so six
    // samples, all from block 1's first nine.
    EXPECT_EQ(heard, 6);
    // The END block is still decoded in the background: ENDX is set when
    // its last group is done, and the voice stays released at level 0.
    EXPECT_EQ(dsp_read(r.d, 0x7C) & 1, 1);
    EXPECT_EQ(r.v0().env_phase, DSP_ENV_RELEASE);
    EXPECT_EQ(r.v0().env_level, 0);
}

TEST(Dsp, EndWithLoopJumpsToTheLoopAddress) {
    DspRig r;
    r.sample_at(0x1000, {0x03, 0, 0, 0, 0, 0, 0, 0, 0}, 0x2000);
    r.aram[0x2000] = 0xC0;
    r.aram[0x2001] = 0x70;
    r.w(0x03, 0x10);  // pitch $1000
    r.key_on();
    // Five start samples (three groups), then the position runs 0, $1000,
    // $2000, $3000 and the fifth sample after the start finds $4000 and
    // decodes the last group, which jumps to the loop address.
    r.samples(5 + 5);
    EXPECT_EQ(dsp_read(r.d, 0x7C) & 1, 1);
    EXPECT_EQ(r.v0().brr_addr, 0x2000);
    EXPECT_EQ(r.v0().brr_offset, 1);
    EXPECT_NE(r.v0().env_phase, DSP_ENV_RELEASE);
    r.samples(4);  // the loop block's first group, into the ring after the last
    EXPECT_EQ(r.v0().buf[4], 14336);
    EXPECT_EQ(r.v0().brr_offset, 3);
}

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

TEST(Dsp, EnvelopeModes) {
    struct EnvCase {
        const char* why;
        uint8_t adsr1, adsr2, gain;
        int start;  // level set after the first envelope step, -1 for 0
        int candidate;  // the last candidate set with it, -1 to keep the step's
        int samples;
        uint16_t level;
        uint8_t phase;
    };
    // Rates of 31 step on every sample; the others only where the shared
    // counter lets them (see RatesRunOnOneCounter), so the rows use rate 31,
    // rate 0 or a count of samples that is a multiple of the period.
    static const EnvCase k[] = {
        {"direct GAIN sets the level at once", 0x00, 0x00, 0x40, -1, -1, 1, 1024, DSP_ENV_ATTACK},
        {"linear increase, +32 per step", 0x00, 0x00, 0xDF, -1, -1, 10, 320, DSP_ENV_ATTACK},
        {"linear increase stops at 2047", 0x00, 0x00, 0xDF, 2040, -1, 1, 2047, DSP_ENV_DECAY},
        {"bent increase: +32 below $600", 0x00, 0x00, 0xFF, 0x5F0, -1, 1, 0x610, DSP_ENV_ATTACK},
        // The bend is decided by the last candidate: level $610 after a
        // candidate of $5F0 still climbs by 32, then by 8.
        {"bent increase: +8 once the candidate reached $600", 0x00, 0x00, 0xFF, 0x610, 0x610, 1, 0x618, DSP_ENV_ATTACK},
        {"bent increase: the candidate, not the level, bends", 0x00, 0x00, 0xFF, 0x610, 0x5F0, 1, 0x630, DSP_ENV_ATTACK},
        {"bent increase: $610 -> $630 -> $638", 0x00, 0x00, 0xFF, 0x610, 0x5F0, 2, 0x638, DSP_ENV_ATTACK},
        // Below 0 is out of range like above $7FF: clamped, and an attack
        // phase moves on to decay; here already on the first step from 0.
        {"linear decrease", 0x00, 0x00, 0x9F, 1000, -1, 1, 968, DSP_ENV_DECAY},
        {"linear decrease stops at 0", 0x00, 0x00, 0x9F, 10, -1, 1, 0, DSP_ENV_DECAY},
        {"exponential decrease", 0x00, 0x00, 0xBF, 1000, -1, 1, 996, DSP_ENV_ATTACK},
        {"GAIN rate 0 never steps", 0x00, 0x00, 0xC0, 500, -1, 50, 500, DSP_ENV_ATTACK},
        {"ADSR fastest attack: +1024", 0x8F, 0xE0, 0x00, -1, -1, 1, 1024, DSP_ENV_ATTACK},
        {"ADSR attack tops out and decays", 0x8F, 0xE0, 0x00, -1, -1, 2, 2047, DSP_ENV_DECAY},
        {"ADSR attack rate 29: +32 every 3", 0x8E, 0xE0, 0x00, -1, -1, 9, 96, DSP_ENV_ATTACK},
        // Decay (rate 30, every other sample) from 2047 down the exponential
        // steps; the candidate from 256 is 255, whose top bits match SL 0,
        // so the phase turns to sustain on a sample that does not store it
        // and sustain rate 0 keeps 256.
        {"ADSR decay reaches the sustain level", 0xF0, 0x00, 0x00, 2047, -1, 1200, 256, DSP_ENV_SUSTAIN},
        // 0 -> 1024 -> 2047 (decay); the candidate 2039 has top bits 7 = SL:
        // sustain at once; sustain rate 31 then stores 2039 on the next.
        {"ADSR sustain decays at its rate", 0x8F, 0xFF, 0x00, -1, -1, 4, 2039, DSP_ENV_SUSTAIN},
    };
    for (const EnvCase& c : k) {
        SCOPED_TRACE(c.why);
        DspRig r;
        r.sample_at(0x1000, {0x00});
        r.w(0x05, c.adsr1);
        r.w(0x06, c.adsr2);
        r.w(0x07, c.gain);
        r.key_on();
        // Five start samples; the envelope runs for the first time on the
        // last of them. Set the starting level after that step.
        r.samples(5);
        if (c.start >= 0) {
            r.v0().env_level = static_cast<uint16_t>(c.start);
            r.v0().env_candidate = static_cast<int16_t>(c.candidate >= 0 ? c.candidate : c.start);
            if (c.start >= 2016 && c.adsr1 & 0x80) r.v0().env_phase = DSP_ENV_DECAY;
        } else {
            r.v0().env_level = 0;
        }
        r.samples(c.samples);
        EXPECT_EQ(r.v0().env_level, c.level);
        EXPECT_EQ(r.v0().env_phase, c.phase);
    }
}

// A program that sets GAIN and never ADSR1 plays: ADSR1 reads 0 after
// reset, which is GAIN mode, and the voice decodes it so.
TEST(Dsp, GainVoiceWithoutAdsrWritePlaysAfterReset) {
    DspRig r;
    // $B3: shift 11, END and LOOP back to itself; nibbles 7: 7 << 11 >> 1 =
    // 7168 in every sample.
    r.sample_at(0x1000, {0xB3, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    r.w(0x04, 0x00);  // SRCN 0
    r.w(0x03, 0x10);  // pitch $1000
    r.w(0x00, 0x7F);
    r.w(0x01, 0x7F);
    r.w(0x07, 0x7F);  // direct GAIN $7F: level 2032
    r.w(0x4C, 0x01);
    int first = -1;
    for (int i = 1; i <= 8 && first < 0; i++) {
        r.samples(1);
        if (r.envx(0) == 0x7F) first = i;
    }
    ASSERT_GE(first, 1) << "ENVX never reached $7F";
    // (7168 * 2032) >> 11 = 7112, OUTX = 7112 >> 7 = 55 ($37); the four
    // Gaussian taps sum to 2048 or 2049 and may move that by one.
    EXPECT_NEAR(r.outx(0), 0x37, 1);
}

// The key-on start is the same whatever the voice was doing: the polled
// sample plays on as before, five silent samples restart BRR at the start
// address with position 0 and fill the ring ahead, then the sample plays
// from its first block at fraction 0.
TEST(Dsp, KeyOnRestartsFromPositionZero) {
    DspRig r;
    r.sample_at(0x1000, {0xB3, 0x01, 0x23, 0x45, 0x67, 0x76, 0x54, 0x32, 0x10});
    r.w(0x02, 0x00);
    r.w(0x03, 0x08);  // pitch $0800: half a sample per sample, so the fraction alternates
    r.w(0x07, 0x7F);
    auto after_key_on = [&](std::vector<int16_t>* out) {
        r.key_on();
        EXPECT_NE(r.v0().kon_delay, 0);
        for (int i = 0; i < 40; i++) {
            r.samples(1);
            out->push_back(r.v0().last_out);
        }
    };
    std::vector<int16_t> first, second;
    after_key_on(&first);
    r.samples(13);  // an odd count: the old note stops half-way between samples
    after_key_on(&second);
    EXPECT_EQ(first, second);
    for (int i = 0; i < 5; i++) EXPECT_EQ(first[i], 0) << i;
    // Position 0, fraction 0: taps 370, 1305, 374, 0 over the block's first
    // four samples (shift 11, nibbles 0, 1, 2, 3: 0, 1024, 2048, 3072);
    // (370*0 >> 10) + (1305*1024 >> 10) + (374*2048 >> 10) = 1305 + 748,
    // halved: 1026; times 2032 >> 11: 1017.
    EXPECT_EQ(first[5], 1017);
}

// The envelope rates run on one counter for all voices. ADSR1 $8A is attack
// rate 21 (period 20, offset 536); sample n (from 0) runs on the counter's
// state -n mod 30720, so it fires where (536 - n) mod 20 = 0, on samples
// 16 mod 20, and ENVX shows each step from the next sample, 17 mod 20: the
// 18th, 38th, ... frame, as counted below.
TEST(Dsp, RatesRunOnOneCounter) {
    DspRig r;
    r.sample_at(0x1000, {0xB3, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    r.w(0x05, 0x8A);
    r.w(0x15, 0x8A);
    r.w(0x4C, 0x01);
    int k = 0;
    std::vector<int> steps[2];
    uint8_t last[2] = {0, 0};
    for (; k < 300; k++) {
        if (k == 7) r.w(0x4C, 0x02);  // voice 1 keyed seven samples later
        r.samples(1);
        for (int v = 0; v < 2; v++) {
            if (r.envx(v) != last[v]) steps[v].push_back(k + 1);
            last[v] = r.envx(v);
        }
    }
    ASSERT_GE(steps[0].size(), 10u);
    ASSERT_GE(steps[1].size(), 10u);
    for (int v = 0; v < 2; v++)
        for (size_t i = 0; i < steps[v].size(); i++) EXPECT_EQ(steps[v][i] % 20, 18) << v << " " << i;
    // Both voices step on the same samples once both are running.
    std::vector<int> tail0(steps[0].end() - static_cast<long>(steps[1].size()), steps[0].end());
    EXPECT_EQ(tail0, steps[1]);
}

// Attack rate 29 (period 3, offset 1040) fires on samples 2 mod 3; DR 7 is
// rate 30 (period 2, offset 536): even samples; SL 7, SR 0. Keyed before
// sample 0, the poll there starts the voice and the envelope first runs on
// sample 5; 63 steps of 32 from 0, on samples 5, 8, ..., 191, reach 2016.
// On 192 the candidate 2048 is out of range: decay, nothing stored. On 193
// the decay candidate 2016 - 1 - (2015 >> 8) = 2008 has top bits 7 = SL:
// sustain, but rate 30 does not fire on an odd sample, and sustain rate 0
// never stores: the level stays 2016.
TEST(Dsp, SustainSettlesWhereTheRatesLeaveIt) {
    DspRig r;
    r.sample_at(0x1000, {0xB3, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    r.w(0x05, 0xFE);
    r.w(0x06, 0xE0);
    r.w(0x4C, 0x01);
    r.samples(192);
    EXPECT_EQ(r.v0().env_level, 2016);
    EXPECT_EQ(r.v0().env_phase, DSP_ENV_ATTACK);
    r.samples(1);
    EXPECT_EQ(r.v0().env_level, 2016);
    EXPECT_EQ(r.v0().env_phase, DSP_ENV_DECAY);
    r.samples(400);
    EXPECT_EQ(r.v0().env_level, 2016);
    EXPECT_EQ(r.v0().env_phase, DSP_ENV_SUSTAIN);
}

// In GAIN mode the sustain boundary comes from GAIN's top three bits, not
// ADSR2's. GAIN $BF (exponential decrease every sample, top bits 5) from
// 2047 in decay: the phase turns to sustain at the first candidate in
// $500-$5FF, though ADSR2 ($00) would wait for $000-$0FF.
TEST(Dsp, GainModeSustainBoundaryComesFromGain) {
    DspRig r;
    r.sample_at(0x1000, {0xB3, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    r.w(0x07, 0xBF);
    r.key_on();
    r.samples(5);
    r.v0().env_level = 2047;
    r.v0().env_phase = DSP_ENV_DECAY;
    int turned = -1;
    for (int i = 0; i < 400 && turned < 0; i++) {
        r.samples(1);
        if (r.v0().env_phase == DSP_ENV_SUSTAIN) turned = r.v0().env_level;
    }
    ASSERT_GE(turned, 0) << "never reached sustain";
    EXPECT_EQ(turned >> 8, 5);  // the first level below $600
}

// Noise steps on the shared counter at the start of the sample, so a noise
// voice's output changes on exactly the samples where a GAIN of the same
// rate stores a new level. Rate 30 (period 2, offset 536): even samples.
TEST(Dsp, NoiseStepsWithTheSharedCounter) {
    DspRig r;
    r.sample_at(0x1000, {0xB3, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    r.w(0x6C, 0x20 | 30);
    r.w(0x3D, 0x01);  // voice 0 plays noise
    r.w(0x07, 0x7F);
    r.w(0x17, 0xC0 | 30);  // voice 1: linear increase at rate 30
    r.w(0x4C, 0x03);
    std::vector<int> noise_changes, gain_steps;
    int16_t last_out = 0;
    uint16_t last_env = 0;
    for (int k = 1; k <= 120; k++) {
        r.samples(1);
        if (k > 8 && r.v0().last_out != last_out) noise_changes.push_back(k);
        if (k > 8 && r.d->st.voice[1].env_level != last_env) gain_steps.push_back(k);
        last_out = r.v0().last_out;
        last_env = r.d->st.voice[1].env_level;
    }
    ASSERT_FALSE(noise_changes.empty());
    EXPECT_EQ(noise_changes, gain_steps);
    EXPECT_EQ(noise_changes[0] % 2, 1);  // even samples from 0: the 1st, 3rd, ... frame
}

TEST(Dsp, ReleaseFallsByEightPerSample) {
    DspRig r;
    r.sample_at(0x1000, {0x00});
    r.w(0x07, 0x7F);
    r.key_on();
    r.v0().use_gain = 0;  // ADSR, so release is the only rule
    r.v0().env_level = 20;
    r.w(0x5C, 0x01);
    r.samples(2);  // the key-off is seen on the sample with key phase 1
    EXPECT_EQ(r.v0().env_phase, DSP_ENV_RELEASE);
    EXPECT_LE(r.v0().env_level, 12);
    r.samples(3);
    EXPECT_EQ(r.v0().env_level, 0);
    EXPECT_EQ(dsp_read(r.d, 0x08), 0);  // ENVX
}

TEST(Dsp, FirImpulseResponseRunsFromC7ToC0) {
    DspRig r;
    r.w(0x6D, 0x40);  // echo buffer at $4000
    r.w(0x7D, 0x01);  // 512 frames
    r.w(0x2C, 0x7F);  // EVOLL
    r.w(0x3C, 0x7F);
    for (int j = 0; j < 8; j++) r.w(static_cast<uint8_t>(j << 4 | 0xF), static_cast<uint8_t>((j + 1) * 8));
    r.samples(1);  // the one-frame start-up buffer wraps; the long buffer starts at position 0
    r.aram[0x4000] = 0x00;
    r.aram[0x4001] = 0x40;  // left impulse of $4000 at position 0
    std::vector<int16_t> out;
    for (int i = 0; i < 10; i++) {
        const uint32_t w = r.d->st.ring_write;
        r.samples(1);
        out.push_back(r.d->st.ring[w % DSP_RING_FRAMES].left);
        EXPECT_EQ(r.d->st.ring[w % DSP_RING_FRAMES].right, 0);
    }
    // History = $4000 >> 1; each tap gives C * 8192 >> 6 = C * 128, then
    // EVOL 127 / 128.
    for (int m = 0; m < 8; m++) EXPECT_EQ(out[m], ((7 - m + 1) * 8) * 127) << m;
    EXPECT_EQ(out[8], 0);
}

TEST(Dsp, EchoLengthChangesOnlyAtTheWrap) {
    DspRig r;
    r.w(0x7D, 0x02);
    EXPECT_EQ(r.d->st.echo_len, 1024);
    EXPECT_EQ(r.d->st.echo_countdown, 1);
    r.samples(1);
    EXPECT_EQ(r.d->st.echo_countdown, 1024);
    EXPECT_EQ(r.d->st.echo_pos, 0);
    r.w(0x7D, 0x00);  // EDL 0: a one-frame buffer, from the next wrap on
    r.samples(10);
    EXPECT_EQ(r.d->st.echo_pos, 10);
    EXPECT_EQ(r.d->st.echo_len, 1);
}

TEST(Dsp, NoiseIsAMaximalFifteenBitSequence) {
    DspRig r;
    r.w(0x6C, 0x3F);  // noise every sample
    EXPECT_EQ(r.d->st.noise, static_cast<int16_t>(0xC000));
    int period = 0;
    for (int i = 1; i <= 40000; i++) {
        r.samples(1);
        const uint16_t n = static_cast<uint16_t>(r.d->st.noise);
        ASSERT_EQ((n >> 15) & 1, (n >> 14) & 1);  // bit 14 repeated in bit 15
        if ((n & 0x7FFF) == 0x4000) {
            period = i;
            break;
        }
    }
    EXPECT_EQ(period, 32767);
}

TEST(Dsp, PitchModulation) {
    DspRig r;
    r.w(0x2D, 0x03);
    EXPECT_EQ(r.d->st.voice[0].pmon, 0);  // voice 0 never modulates
    EXPECT_EQ(r.d->st.voice[1].pmon, 1);
    // Voice 0 plays a loud positive level through direct GAIN and noise.
    r.w(0x3D, 0x01);
    r.w(0x07, 0x7F);
    r.w(0x13, 0x3F);
    r.w(0x12, 0xFF);  // voice 1 at the top pitch
    r.key_on();
    r.samples(6);      // the start, and one sample with the envelope up
    r.d->st.noise = 0x3FFF;  // FLG rate 0: the generator holds it
    r.v1().pos = 0x0000;
    r.samples(1);
    // Voice 0's output: 16383 * 2032 >> 11 = 16255; (16255 >> 4) + 1024 =
    // 2039, times $3FFF >> 10: 32,622, added whole to the position.
    EXPECT_EQ(r.v0().last_out, 16255);
    EXPECT_EQ(r.v1().pos, 32622);
    // From a position past $91 in its block the sum passes $7FFF: limited.
    r.v1().pos = 0x00A0;
    r.samples(1);
    EXPECT_EQ(r.v1().pos, 0x7FFF);
}

TEST(Dsp, FullRingDropsTheNewFrame) {
    struct RingCase {
        const char* why;
        uint32_t read;
        uint32_t pending;
        bool stored;
    };
    static const RingCase k[] = {
        {"8192 pending: dropped", 100, 8192, false},
        {"8191 pending: stored", 100, 8191, true},
        {"indices across 2^32: stored", 0xFFFFFF00u, 300, true},
        {"full across 2^32: dropped", 0xFFFFF000u, 8192, false},
    };
    for (const RingCase& c : k) {
        SCOPED_TRACE(c.why);
        DspRig r;
        r.d->st.ring_read = c.read;
        r.d->st.ring_write = c.read + c.pending;
        AudioTraceCounters before, after;
        audio_trace_counters(&before);
        r.samples(1);
        audio_trace_counters(&after);
        EXPECT_EQ(r.d->st.ring_write - r.d->st.ring_read, c.pending + (c.stored ? 1 : 0));
        EXPECT_EQ(after.dropped - before.dropped, c.stored ? 0u : 1u);
        EXPECT_EQ(after.produced - before.produced, 1u);
    }
}

TEST(Dsp, StateBlockAndRingSnapshot) {
    DspRig r;
    r.w(0x0C, 0x12);
    r.samples(3);
    struct Cap {
        StateStream s{};
        std::vector<uint8_t> bytes;
    } cap;
    cap.s.transfer = [](StateStream* s, void* p, size_t n) {
        Cap* c = reinterpret_cast<Cap*>(s);
        c->bytes.insert(c->bytes.end(), static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
    };
    dsp_state(r.d, &cap.s);
    ASSERT_EQ(cap.bytes.size(), DSP_STATE_SIZE);
    EXPECT_EQ(cap.bytes[0x0C], 0x12);
    EXPECT_EQ(cap.bytes[821], 0x12);  // MVOLL
    EXPECT_EQ(cap.bytes[33652], 3);   // ring write index, little-endian
    EXPECT_EQ(cap.bytes[836], 1);     // echo length 1 after reset

    DspRingSnapshot snap;
    dsp_ring_save(r.d, &snap);
    EXPECT_EQ(snap.write_index, 3u);
    DspRingSnapshot empty{};
    dsp_ring_load(r.d, &empty);
    EXPECT_EQ(dsp_ring_write_index(r.d), 0u);
    dsp_ring_load(r.d, &snap);
    EXPECT_EQ(dsp_ring_write_index(r.d), 3u);
    // The write index moves back but never behind the read index.
    r.d->st.ring_read = 2;
    dsp_ring_set_write_index(r.d, 1);
    EXPECT_EQ(dsp_ring_write_index(r.d), 2u);
    r.d->st.ring_read = 0xFFFFFFF0u;
    r.d->st.ring_write = 0x10;
    dsp_ring_set_write_index(r.d, 0x05);  // across 2^32, still ahead of read
    EXPECT_EQ(dsp_ring_write_index(r.d), 0x05u);
    EXPECT_EQ(dsp_ring_write_index(nullptr), 0u);
}

// A state saved before the voices had their sample ring (layout byte 0)
// loads: the played block's last twelve samples become the ring, decoding
// resumes at the next block, and two loads of it continue identically.
TEST(Dsp, StateWithTheOldVoiceLayoutLoadsAndContinues) {
    auto save = [](Dsp* d) {
        MemStream m;
        dsp_state(d, &m.s);
        return m.bytes;
    };
    auto load = [](Dsp* d, const std::vector<uint8_t>& bytes) {
        MemStream m = MemStream::loader(bytes);
        EXPECT_EQ(dsp_state(d, &m.s), 1);
    };
    DspRig r;
    r.sample_at(0x1000, {0xB2, 0x01, 0x23, 0x45, 0x67, 0x76, 0x54, 0x32, 0x10,  //
                         0xB3, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00}, 0x1009);
    r.w(0x03, 0x10);
    r.w(0x07, 0x7F);
    r.key_on();
    r.samples(20);
    std::vector<uint8_t> img = save(r.d);
    ASSERT_EQ(img.size(), DSP_STATE_SIZE);
    EXPECT_EQ(img[823], DSP_LAYOUT);
    // As the old layout had it: 3 + 16 samples, position 14 of the block,
    // the next block's header next, no start delay, no ring fields.
    DspVoice old = r.v0();
    for (int i = 0; i < 19; i++) old.buf[i] = static_cast<int16_t>(100 * i);
    old.pos = 0xE800;
    old.brr_addr = 0x1009;
    old.adsr1 = 2;  // the byte held the block flags then
    old.kon_delay = 0;
    old.buf_pos = 0;
    old.brr_offset = 0;
    memcpy(img.data() + 128, &old, sizeof old);
    img[823] = 0;
    std::vector<int16_t> runs[2];
    for (std::vector<int16_t>& out : runs) {
        load(r.d, img);
        EXPECT_EQ(r.d->st.layout, DSP_LAYOUT);
        EXPECT_EQ(r.v0().buf[0], 700);      // old buf[7] is the oldest of the ring
        EXPECT_EQ(r.v0().buf[11], 1800);
        EXPECT_EQ(r.v0().pos, 0x7800);      // index 14 - 7, fraction kept
        EXPECT_EQ(r.v0().brr_offset, 1);
        for (int i = 0; i < 40; i++) {
            r.samples(1);
            out.push_back(r.v0().last_out);
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0][39], 0);  // still playing the looped block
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
// clock for it is o or later, waiting one sample when the read is past,
// two for registers read in the period before. The SPC700 reads every
// write back at once.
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
        {"voice 7 PL, read on 18: a write on 18 is in time", 0x72, 18, 0},
        {"voice 7 PL: on 19, the next sample", 0x72, 19, 1},
        {"voice 0 PL, read on -11: a write on 21 reaches the next sample", 0x02, 21, 1},
        {"voice 0 PL: on 22, two samples on", 0x02, 22, 2},
        {"voice 0 SRCN, read on -15", 0x04, 17, 1},
        {"voice 0 SRCN on 18", 0x04, 18, 2},
        {"voice 1 SRCN, read on -12", 0x14, 21, 2},
        {"voice 2 SRCN, read on -1", 0x24, -1, 0},
        {"voice 2 SRCN on 0", 0x24, 0, 1},
        {"voice 0 PH, read on -10", 0x03, 22, 1},
        {"voice 0 PH on 23", 0x03, 23, 2},
        {"voice 3 ADSR1, read on 6", 0x35, 6, 0},
        {"voice 3 ADSR1 on 7", 0x35, 7, 1},
        {"voice 0 ADSR2, read on -2", 0x06, -2, 0},
        {"voice 0 GAIN on -1", 0x07, -1, 1},
        {"voice 7 GAIN, read on 19", 0x77, 19, 0},
        {"voice 7 GAIN on 20", 0x77, 20, 1},
        {"voice 0 VOLL, read on -1", 0x00, -1, 0},
        {"voice 0 VOLR, read on 0", 0x01, 0, 0},
        {"voice 0 VOLR on 1", 0x01, 1, 1},
        {"voice 7 VOLR, read on 21", 0x71, 21, 0},
        {"voice 7 VOLR on 22", 0x71, 22, 1},
        {"FIR tap 0, read on 22", 0x0F, 22, 0},
        {"FIR tap 0 on 23", 0x0F, 23, 1},
        {"FIR tap 2, read on 23", 0x2F, 24, 1},
        {"FIR tap 5, read on 24", 0x5F, 24, 0},
        {"FIR tap 7, read on 25", 0x7F, 25, 0},
        {"FIR tap 7 on 26", 0x7F, 26, 1},
        {"MVOLL, read on 26", 0x0C, 26, 0},
        {"MVOLL on 27", 0x0C, 27, 1},
        {"MVOLR, read on 27", 0x1C, 27, 0},
        {"MVOLR on 28", 0x1C, 28, 1},
        {"EFB, read on 26", 0x0D, 27, 1},
        {"PMON, read on -5: the next sample", 0x2D, -3, 1},
        {"PMON on 28: two on", 0x2D, 28, 2},
        {"NON, read on -4", 0x3D, 28, 1},
        {"DIR, read on -4", 0x5D, 10, 1},
        {"ESA, read on -3", 0x6D, -3, 0},
        {"ESA on -2", 0x6D, -2, 1},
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
// mute on 27, echo write enable on 28.
TEST(Dsp, FlgSplitsAtItsThreeReadClocks) {
    struct FlgCase {
        int clock;
        int echo_wait, mute_wait, noise_wait;
    };
    static const FlgCase k[] = {
        {-3, 0, 0, 0}, {-2, 0, 0, 0}, {-1, 0, 0, 1}, {10, 0, 0, 1}, {27, 0, 0, 1}, {28, 0, 1, 1},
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
