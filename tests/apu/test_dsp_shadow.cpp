// S-DSP shadow mixer: window verdicts from synthetic levels, calibration,
// trust and degrading, the cubic voice mix, arming, and a keyed tone run
// beside an unarmed S-DSP.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "apu/dsp.h"
#include "apu/dsp_shadow.h"
#include "apu/apu_internal.h"  // the audio unit's own tests see its records

namespace {

constexpr uint32_t WINDOW = DSP_SHADOW_HISTORY * DSP_SHADOW_DECIMATION;

// Level envelope: piecewise-constant pseudo-random levels, each held for
// `hold` samples, so that two seeds give unrelated envelopes.
struct Envelope {
    uint32_t state;
    uint32_t hold;
    uint32_t n = 0;
    float level = 0.2f;
    Envelope(uint32_t seed, uint32_t hold_samples) : state(seed), hold(hold_samples) {}
    float next() {
        if (n++ % hold == 0) {
            state = state * 1664525u + 1013904223u;
            level = 0.05f + 0.4f * static_cast<float>(state >> 8) / 16777216.0f;
        }
        return level;
    }
};

enum class Feed { Equal, Half, Unrelated, Silent, Flat };

// Runs one window of `feed` through compare and returns the verdict of its
// last sample (the window's only one). Half levels follow the shadow's gain,
// as the real shadow mix does.
int window(DspShadow* s, Feed feed, uint32_t seed = 1) {
    Envelope hw(seed, 1000), other(seed * 7919 + 13, 1000);
    int verdict = 0;
    for (uint32_t i = 0; i < WINDOW; ++i) {
        float a = hw.next();
        float b = other.next();
        float sh = a;
        switch (feed) {
        case Feed::Equal: break;
        case Feed::Half: sh = 0.5f * a * s->gain; break;
        case Feed::Unrelated: sh = b; break;
        case Feed::Silent: a = sh = 0.001f; break;
        case Feed::Flat: a = sh = 0.25f; break;
        }
        const int r = dsp_shadow_compare(s, a, -a, sh, -sh);
        if (i + 1 < WINDOW) {
            EXPECT_EQ(r, 0) << "a verdict only at the window's end";
        }
        verdict = r;
    }
    return verdict;
}

struct ShadowRig : ::testing::Test {
    DspShadow s{};
    void SetUp() override { dsp_shadow_init(&s); }
};

}  // namespace

TEST_F(ShadowRig, InitValues) {
    EXPECT_EQ(s.gain, 1.0f);
    EXPECT_EQ(s.required_passes, 1u);
    EXPECT_EQ(s.trusted, 0);
    EXPECT_EQ(s.armed, 0u);
}

TEST_F(ShadowRig, SilenceNeverGivesAVerdict) {
    for (int w = 0; w < 3; ++w) EXPECT_EQ(window(&s, Feed::Silent), 0);
    EXPECT_EQ(s.trusted, 0);
    s.trusted = 1;
    for (int w = 0; w < 4; ++w) EXPECT_EQ(window(&s, Feed::Silent), 0);
    EXPECT_EQ(s.trusted, 1) << "silence does not degrade";
    EXPECT_EQ(s.degrades, 0u);
}

TEST_F(ShadowRig, EqualLevelsAreTrustedAfterOnePass) {
    EXPECT_EQ(window(&s, Feed::Equal), 1);
    EXPECT_EQ(s.trusted, 1);
    EXPECT_NEAR(s.last_ratio, 1.0f, 1e-4);
    EXPECT_NEAR(s.last_correlation, 1.0f, 1e-4);
    EXPECT_EQ(s.calibrated, 0) << "a ratio near 1 needs no gain";
}

TEST_F(ShadowRig, FlatEqualLevelsPassWithoutCorrelation) {
    // The first window holds the followers' rise from 0: not flat, and
    // with nothing to correlate once they settle, it fails.
    EXPECT_EQ(window(&s, Feed::Flat), 2);
    EXPECT_EQ(window(&s, Feed::Flat), 1);
    EXPECT_EQ(s.trusted, 1);
}

TEST_F(ShadowRig, HalfLevelsCalibrateToGainTwoThenPass) {
    for (int w = 0; w < 3; ++w) EXPECT_EQ(window(&s, Feed::Half, 1 + w), 0) << "calibration windows give no verdict";
    EXPECT_EQ(s.calibrated, 1);
    EXPECT_NEAR(s.gain, 2.0f, 1e-3);
    EXPECT_EQ(window(&s, Feed::Half, 9), 1);
    EXPECT_EQ(s.trusted, 1);
    EXPECT_NEAR(s.last_ratio, 1.0f, 1e-3);
}

TEST_F(ShadowRig, UnrelatedLevelsFail) {
    EXPECT_EQ(window(&s, Feed::Unrelated), 2);
    EXPECT_LT(s.last_correlation, 0.5f);
    EXPECT_EQ(s.trusted, 0);
}

TEST_F(ShadowRig, DegradesAfterThreeFailsInARowAndRecoversSlower) {
    ASSERT_EQ(window(&s, Feed::Equal), 1);
    ASSERT_EQ(s.trusted, 1);
    // fail, fail, pass (misses 2 -> 1), fail, fail: only then three in a row
    // beyond the count the pass lowered.
    const Feed run[] = {Feed::Unrelated, Feed::Unrelated, Feed::Equal, Feed::Unrelated};
    for (Feed f : run) window(&s, f, 3);
    EXPECT_EQ(s.trusted, 1);
    EXPECT_EQ(s.misses, 2);
    EXPECT_EQ(window(&s, Feed::Unrelated, 4), 2);
    EXPECT_EQ(s.trusted, 0);
    EXPECT_EQ(s.degrades, 1u);
    EXPECT_NE(std::string(s.message).find("shadow/canon correlation"), std::string::npos) << s.message;
    EXPECT_EQ(s.last_window_uncorrelated, 1);

    // Trusted again after 2, then 4, 8 and 16 passes in a row.
    for (uint32_t need : {2u, 4u, 8u, 16u}) {
        EXPECT_EQ(s.required_passes, need);
        for (uint32_t p = 0; p + 1 < need; ++p) {
            window(&s, Feed::Equal, 5 + p);
            EXPECT_EQ(s.trusted, 0) << need << " passes needed, " << p + 1 << " done";
        }
        window(&s, Feed::Equal, 50);
        EXPECT_EQ(s.trusted, 1) << need;
        for (int f = 0; f < 3; ++f) window(&s, Feed::Unrelated, 60 + f);
        EXPECT_EQ(s.trusted, 0);
        s.message[0] = 0;
    }
    EXPECT_EQ(s.required_passes, 16u) << "the patience stops growing at 16";
}

TEST_F(ShadowRig, OneVoiceAgainstACubicByHand) {
    std::vector<uint8_t> aram(65536, 0);
    Dsp* d = dsp_create(aram.data());
    dsp_reset(d);
    DspVoice& v = d->st.voice[0];
    // i = 1, t = 0.5: p0 = buf[2], p1 = buf[3], p2 = p3 = buf[4].
    v.pos = (1 << 12) | (128 << 4);
    v.buf[2] = 1000;
    v.buf[3] = 2000;
    v.buf[4] = 4000;
    v.env_level = 1024;
    v.voll = 64;
    v.volr = -32;
    d->st.mvoll = 64;
    d->st.mvolr = 127;
    // 2·2000 + 3000·0.5 + (2000 − 10000 + 16000 − 4000)·0.25
    //   + (6000 − 1000 − 12000 + 4000)·0.125 = 6125; × 0.25 = 1531.25
    // envelope 1024/2048: 765.625; left × 64/64, right × −32/64 = −382.8125
    // main: left × 64/128 = 382.8125 -> 382, right × 127/128 = −379.82... -> −379
    DspShadow s{};
    dsp_shadow_init(&s);
    s.armed = 1;
    s.trusted = 1;
    int l = 0, r = 0;
    dsp_shadow_mix(&s, d, 11, 22, &l, &r);
    EXPECT_EQ(l, 382);
    EXPECT_EQ(r, -379);
    s.trusted = 0;
    dsp_shadow_mix(&s, d, 11, 22, &l, &r);
    EXPECT_EQ(l, 11) << "untrusted: the hardware mix stays";
    EXPECT_EQ(r, 22);
    s.armed = 0;
    s.trusted = 1;
    dsp_shadow_mix(&s, d, 5, 6, &l, &r);
    EXPECT_EQ(l, 5) << "unarmed: nothing runs";
    dsp_shadow_mix(nullptr, d, 7, 8, &l, &r);
    EXPECT_EQ(r, 8);
    dsp_free(d);
}

TEST(DspShadowArming, OnlyTheSingleDigitZeroLeavesItOff) {
    struct ArmCase {
        const char* value;  // null: unset
        bool armed;
    };
    const ArmCase cases[] = {{nullptr, false}, {"0", false}, {"1", true}, {"00", true}, {"", true}, {"yes", true}};
    for (const ArmCase& c : cases) {
        if (c.value)
            setenv("ORVIK_AUDIO_SHADOW", c.value, 1);
        else
            unsetenv("ORVIK_AUDIO_SHADOW");
        std::vector<uint8_t> aram(65536, 0);
        ::testing::internal::CaptureStderr();
        Dsp* a = dsp_create(aram.data());
        Dsp* b = dsp_create(aram.data());
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::string line =
            "[audio] SNES S-DSP shadow mixer ARMED (verified-enhancement; reverts to hardware mix on divergence)\n";
        EXPECT_EQ(a->shadow != nullptr, c.armed) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(err, c.armed ? line + line : "") << "one line per Dsp";
        if (c.armed) {
            EXPECT_EQ(a->shadow->armed, 1u);
        }
        dsp_free(a);
        dsp_free(b);
    }
    unsetenv("ORVIK_AUDIO_SHADOW");
}

namespace {

// A Dsp playing a 1 kHz looped BRR tone on voice 0, keyed on and off every
// half second; `collect` gets each output frame.
struct ToneRig {
    std::vector<uint8_t> aram = std::vector<uint8_t>(65536, 0);
    Dsp* d;
    explicit ToneRig(bool armed) {
        if (armed)
            setenv("ORVIK_AUDIO_SHADOW", "1", 1);
        else
            unsetenv("ORVIK_AUDIO_SHADOW");
        ::testing::internal::CaptureStderr();
        d = dsp_create(aram.data());
        ::testing::internal::GetCapturedStderr();
        unsetenv("ORVIK_AUDIO_SHADOW");
        dsp_reset(d);
        // Directory at $0100: sample 0 starts and loops at $0200.
        aram[0x100] = 0x00;
        aram[0x101] = 0x02;
        aram[0x102] = 0x00;
        aram[0x103] = 0x02;
        // One block, shift 11, filter 0, END + LOOP: a coarse sine cycle.
        const uint8_t block[9] = {0xB3, 0x35, 0x77, 0x75, 0x30, 0xDB, 0x99, 0x9B, 0xD0};
        for (int i = 0; i < 9; ++i) aram[0x200 + i] = block[i];
        w(0x6C, 0x20);  // out of reset, unmuted, no echo writes
        w(0x5D, 0x01);
        w(0x00, 0x40);
        w(0x01, 0x40);
        w(0x02, 0x00);
        w(0x03, 0x08);  // pitch $0800: 16 samples at 16 kHz -> 1 kHz
        w(0x04, 0x00);
        w(0x05, 0x8F);  // ADSR, fastest attack
        w(0x06, 0xE0);  // sustain level 7, no sustain decay
        w(0x0C, 0x40);
        w(0x1C, 0x40);
    }
    ~ToneRig() { dsp_free(d); }
    ToneRig(const ToneRig&) = delete;
    ToneRig& operator=(const ToneRig&) = delete;
    void w(uint8_t reg, uint8_t v) { dsp_write(d, reg, v); }
    DspFrame sample() {
        dsp_sample(d);
        const DspFrame f = d->st.ring[(d->st.ring_write - 1) % DSP_RING_FRAMES];
        d->st.ring_read = d->st.ring_write;
        return f;
    }
    // Key changes sit on two samples so that the key phase sees them.
    void key(bool on) {
        if (on) {
            w(0x5C, 0x00);
            w(0x4C, 0x01);
        } else {
            w(0x5C, 0x01);
        }
    }
};

}  // namespace

TEST(DspShadowTone, CalibratesIsTrustedAndKeepsTheLevel) {
    ToneRig armed(true), plain(false);
    ASSERT_NE(armed.d->shadow, nullptr);
    ASSERT_EQ(plain.d->shadow, nullptr);
    const uint32_t half_second = DSP_OUTPUT_HZ / 2;
    const uint32_t total = 14 * WINDOW;
    double sum_armed = 0, sum_plain = 0;
    uint32_t cross_armed = 0, cross_plain = 0;
    int16_t last_a = 0, last_p = 0;
    bool ever_trusted = false;
    ::testing::internal::CaptureStderr();
    for (uint32_t n = 0; n < total; ++n) {
        if (n % half_second == 0) {
            const bool on = (n / half_second) % 2 == 0;
            armed.key(on);
            plain.key(on);
        } else if (n % half_second == 2) {
            armed.w(0x4C, 0x00);
            plain.w(0x4C, 0x00);
        }
        const DspFrame a = armed.sample();
        const DspFrame p = plain.sample();
        ever_trusted = ever_trusted || armed.d->shadow->trusted;
        // Measure the last four windows, long after calibration.
        if (n >= total - 4 * WINDOW) {
            sum_armed += std::fabs(a.left) + std::fabs(a.right);
            sum_plain += std::fabs(p.left) + std::fabs(p.right);
            cross_armed += (a.left >= 0) != (last_a >= 0);
            cross_plain += (p.left >= 0) != (last_p >= 0);
        }
        last_a = a.left;
        last_p = p.left;
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    const DspShadow* s = armed.d->shadow;
    EXPECT_EQ(s->calibrated, 1);
    EXPECT_NEAR(s->gain, 2.0f, 0.2f) << "the cubic mix comes out at half the level";
    EXPECT_TRUE(ever_trusted);
    EXPECT_EQ(s->trusted, 1);
    EXPECT_EQ(s->degrades, 0u);
    EXPECT_EQ(err.find("DEGRADED"), std::string::npos) << err;
    ASSERT_GT(sum_plain, 0);
    EXPECT_NEAR(sum_armed / sum_plain, 1.0, 0.10) << "within 10 % of the unarmed level";
    EXPECT_NEAR(static_cast<double>(cross_armed), static_cast<double>(cross_plain), cross_plain * 0.02 + 4)
        << "the tone keeps its period";
}

TEST(DspShadowTone, UntrustedShadowLeavesTheOutputAlone) {
    // Until the first verdict the armed Dsp must give exactly the unarmed
    // output, sample for sample.
    ToneRig armed(true), plain(false);
    armed.key(true);
    plain.key(true);
    for (uint32_t n = 0; n < WINDOW - 1; ++n) {
        if (n == 2) {
            armed.w(0x4C, 0x00);
            plain.w(0x4C, 0x00);
        }
        const DspFrame a = armed.sample();
        const DspFrame p = plain.sample();
        ASSERT_EQ(a.left, p.left) << n;
        ASSERT_EQ(a.right, p.right) << n;
    }
}
