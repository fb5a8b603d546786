// S-DSP: BRR decoding, envelopes, keys, END/LOOP, echo FIR, noise and the
// output ring, on a DSP over its own audio RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "apu/audio_trace.h"
#include "apu/apu_internal.h"  // the audio unit's own tests see its records
#include "apu/dsp.h"
#include "apu_test_util.h"
#include "dsp_rig.h"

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
