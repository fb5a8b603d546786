// S-DSP: BRR decoding, envelopes, keys, END/LOOP, echo FIR, noise and the
// output ring, on a DSP over its own audio RAM.
#include <gtest/gtest.h>

#include <vector>

#include "apu/audio_trace.h"
#include "apu/apu_internal.h"  // the audio unit's own tests see its records
#include "apu/dsp.h"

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
    // Sample 0 at `addr` (start and loop), block bytes there.
    void sample_at(uint16_t addr, std::initializer_list<uint8_t> block, uint16_t loop = 0) {
        aram[0x100] = static_cast<uint8_t>(addr);
        aram[0x101] = static_cast<uint8_t>(addr >> 8);
        const uint16_t l = loop ? loop : addr;
        aram[0x102] = static_cast<uint8_t>(l);
        aram[0x103] = static_cast<uint8_t>(l >> 8);
        for (uint8_t b : block) aram[addr++] = b;
    }
    // Keys voice 0 on, whatever the key phase.
    void key_on() {
        w(0x4C, 0x01);
        samples(2);
        w(0x4C, 0x00);
    }
    // Decodes the next block of voice 0 on the next sample.
    void decode_next() {
        v0().pos = 0xFFFF;
        v0().pitch = 1;
        samples(1);
    }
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
        r.decode_next();
        EXPECT_EQ(r.v0().buf[3], c.s0);
        EXPECT_EQ(r.v0().buf[4], c.s1);
        EXPECT_EQ(r.v0().buf[5], c.s2);
        EXPECT_EQ(r.v0().brr_addr, 0x1009);
    }
}

TEST(Dsp, EndxAfterResetAndWrite) {
    DspRig r;
    EXPECT_EQ(dsp_read(r.d, 0x7C), 0xFF);
    r.w(0x7C, 0x5A);
    EXPECT_EQ(dsp_read(r.d, 0x7C), 0x00);
}

TEST(Dsp, EndWithoutLoopReleasesAtTheNextBlock) {
    DspRig r;
    r.w(0x07, 0x7F);  // direct GAIN, full level
    r.sample_at(0x1000, {0x01, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    r.w(0x7C, 0);
    r.key_on();
    r.decode_next();  // the END block itself
    EXPECT_EQ(dsp_read(r.d, 0x7C) & 1, 0);
    EXPECT_NE(r.v0().env_phase, DSP_ENV_RELEASE);
    r.decode_next();  // crossing into the next block
    EXPECT_EQ(dsp_read(r.d, 0x7C) & 1, 1);
    EXPECT_EQ(r.v0().env_phase, DSP_ENV_RELEASE);
    EXPECT_EQ(r.v0().env_level, 0);
}

TEST(Dsp, EndWithLoopJumpsToTheLoopAddress) {
    DspRig r;
    r.sample_at(0x1000, {0x03, 0, 0, 0, 0, 0, 0, 0, 0}, 0x2000);
    r.aram[0x2000] = 0xC0;
    r.aram[0x2001] = 0x70;
    r.key_on();
    r.decode_next();
    r.decode_next();
    EXPECT_EQ(dsp_read(r.d, 0x7C) & 1, 1);
    EXPECT_NE(r.v0().env_phase, DSP_ENV_RELEASE);
    EXPECT_EQ(r.v0().buf[3], 14336);  // the loop block was decoded
    EXPECT_EQ(r.v0().brr_addr, 0x2009);
}

TEST(Dsp, KeyOnTimingFollowsTheKeyPhase) {
    DspRig r;
    r.sample_at(0x1000, {0x00});
    EXPECT_EQ(r.d->st.key_toggle, 0);
    r.w(0x4C, 0x01);
    r.w(0x4C, 0x02);  // only the last value before the key sample counts
    r.samples(1);     // toggle 0: keys are not looked at
    EXPECT_EQ(r.d->st.voice[1].keyon_pending, 1);
    r.samples(1);
    EXPECT_EQ(r.d->st.voice[1].keyon_pending, 0);
    EXPECT_EQ(r.d->st.voice[1].env_phase, DSP_ENV_ATTACK);
    EXPECT_EQ(r.d->st.voice[0].keyon_pending, 0);
    EXPECT_EQ(dsp_read(r.d, 0x7C), 0xFD);  // ENDX bit of voice 1 cleared
    // A voice whose key-off bit stays set cannot be started.
    r.w(0x5C, 0x04);
    r.w(0x4C, 0x04);
    r.samples(2);
    EXPECT_EQ(r.d->st.voice[2].keyon_pending, 1);
    EXPECT_EQ(r.d->st.voice[2].env_phase, DSP_ENV_RELEASE);
}

TEST(Dsp, EnvelopeModes) {
    struct EnvCase {
        const char* why;
        uint8_t adsr1, adsr2, gain;
        int start;  // level set after key-on, -1 to keep 0
        int samples;
        uint16_t level;
        uint8_t phase;
    };
    static const EnvCase k[] = {
        {"direct GAIN sets the level at once", 0x00, 0x00, 0x40, -1, 1, 1024, DSP_ENV_ATTACK},
        {"linear increase, +32 per step", 0x00, 0x00, 0xDF, -1, 10, 320, DSP_ENV_ATTACK},
        {"linear increase stops at 2047", 0x00, 0x00, 0xDF, 2040, 1, 2047, DSP_ENV_DECAY},
        {"bent increase: +32 up to $5FF", 0x00, 0x00, 0xFF, 0x5F0, 1, 0x610, DSP_ENV_ATTACK},
        {"bent increase: +8 above", 0x00, 0x00, 0xFF, 0x610, 1, 0x618, DSP_ENV_ATTACK},
        {"linear decrease", 0x00, 0x00, 0x9F, 1000, 1, 968, DSP_ENV_ATTACK},
        {"linear decrease stops at 0", 0x00, 0x00, 0x9F, 10, 1, 0, DSP_ENV_ATTACK},
        {"exponential decrease", 0x00, 0x00, 0xBF, 1000, 1, 996, DSP_ENV_ATTACK},
        {"GAIN period 0 never steps", 0x00, 0x00, 0xC0, 500, 50, 500, DSP_ENV_ATTACK},
        {"ADSR fastest attack: +1024", 0x8F, 0xE0, 0x00, -1, 1, 1024, DSP_ENV_ATTACK},
        {"ADSR attack tops out and decays", 0x8F, 0xE0, 0x00, -1, 2, 2047, DSP_ENV_DECAY},
        {"ADSR attack rate 14: +32 every 3", 0x8E, 0xE0, 0x00, -1, 9, 96, DSP_ENV_ATTACK},
        {"ADSR decay reaches the sustain level", 0xF0, 0x00, 0x00, 2047, 1200, 255, DSP_ENV_SUSTAIN},
        {"ADSR sustain decays at its rate", 0x8F, 0xFF, 0x00, -1, 4, 2039, DSP_ENV_SUSTAIN},
    };
    for (const EnvCase& c : k) {
        SCOPED_TRACE(c.why);
        DspRig r;
        r.sample_at(0x1000, {0x00});
        r.w(0x05, c.adsr1);
        r.w(0x06, c.adsr2);
        r.w(0x07, c.gain);
        r.w(0x4C, 0x01);
        r.samples(1);  // key phase 0
        // The key-on sample runs one envelope step from level 0; set the
        // starting level after it.
        r.samples(1);
        if (c.start >= 0) {
            r.v0().env_level = static_cast<uint16_t>(c.start);
            r.v0().env_counter = 0;
            if (c.start >= 2016 && c.adsr1 & 0x80) r.v0().env_phase = DSP_ENV_DECAY;
        } else {
            r.v0().env_level = 0;
            r.v0().env_counter = 0;
        }
        r.samples(c.samples);
        EXPECT_EQ(r.v0().env_level, c.level);
        EXPECT_EQ(r.v0().env_phase, c.phase);
    }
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
    r.w(0x4C, 0x01);
    r.samples(2);
    r.d->st.noise = 0x3FFF;
    r.d->st.noise_period = 0;
    r.samples(2);
    const uint16_t before = r.d->st.voice[1].pos;
    r.samples(1);
    EXPECT_EQ(static_cast<uint16_t>(r.d->st.voice[1].pos - before), 0x3FFF);  // never beyond $3FFF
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
