// The host audio output against a recording fake of the S-DSP ring: start
// and restart with fades, rate control, underrun, the carried phase, the
// pause crossfade and the rate range.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "apu/audio_output.h"
#include "apu/dsp.h"
#include "core/util/audio_lock.h"

namespace {
struct FakeRing {
    std::vector<int16_t> left, right;
    uint32_t read = 0;
    uint32_t consumed = 0;
    uint32_t priming = 0, underflows = 0, missing = 0, trims = 0;
    int locks = 0;
};
FakeRing s_ring;

void ring_fill(uint32_t frames, int16_t (*f)(uint32_t)) {
    s_ring = FakeRing{};
    for (uint32_t i = 0; i < frames; ++i) {
        s_ring.left.push_back(f(i));
        s_ring.right.push_back(static_cast<int16_t>(-f(i)));
    }
}

void restart(double rate) {
    audio_output_restart(&g_audio_output, true);
    g_audio_output.last_left = g_audio_output.last_right = 0;
    g_audio_output.output_rate = rate;
}
}  // namespace

uint32_t dsp_ring_pending() { return static_cast<uint32_t>(s_ring.left.size()) - s_ring.read; }
void dsp_ring_peek(uint32_t offset, int16_t* l, int16_t* r) {
    uint32_t i = s_ring.read + offset;
    *l = i < s_ring.left.size() ? s_ring.left[i] : 0;
    *r = i < s_ring.right.size() ? s_ring.right[i] : 0;
}
void dsp_ring_consume(uint32_t n) {
    uint32_t take = n < dsp_ring_pending() ? n : dsp_ring_pending();
    s_ring.read += take;
    s_ring.consumed += take;
}
uint32_t dsp_ring_trim(uint32_t keep) {
    uint32_t p = dsp_ring_pending();
    if (p <= keep) return 0;
    s_ring.read += p - keep;
    return p - keep;
}
void audio_trace_priming(uint32_t) { ++s_ring.priming; }
void audio_trace_underflow(uint32_t, uint32_t missing) {
    ++s_ring.underflows;
    s_ring.missing += missing;
}
void audio_trace_trim(uint32_t, uint32_t) { ++s_ring.trims; }
// The audio lock, installed before main as the frontend's would be.
struct InstallLock {
    InstallLock() {
        static const AudioLockLink k_lock = {[](void*) { ++s_ring.locks; }, [](void*) { --s_ring.locks; }, nullptr};
        audio_set_lock_link(&k_lock);
    }
};
const InstallLock s_install_lock;
// The extra mixers add nothing here; their own tests are in tests/apu/.
void msu1_stream(int16_t*, int) {}
void clip_mixer_mix(int16_t*, int, int, int) {}

TEST(AudioOutput, WaitsForTheTargetFillThenFadesIn) {
    restart(32040.0);  // step 1: ring frames come out unchanged
    ring_fill(2135, [](uint32_t) -> int16_t { return 6400; });
    std::vector<int16_t> out(2 * 128, 1);
    audio_render(out.data(), 128, 2);
    EXPECT_EQ(s_ring.consumed, 0u) << "2135 frames are not enough";
    EXPECT_EQ(out, std::vector<int16_t>(256, 0));
    EXPECT_GT(s_ring.priming, 0u);
    EXPECT_EQ(s_ring.locks, 0) << "lock and unlock pair up";

    ring_fill(2136 + 100, [](uint32_t) -> int16_t { return 6400; });
    audio_render(out.data(), 100, 2);
    EXPECT_EQ(g_audio_output.waiting, 0);
    EXPECT_EQ(s_ring.consumed, 100u);
    // Gain 0/64, 1/64 ... 63/64, then full.
    for (int i : {0, 1, 2, 32, 63}) EXPECT_EQ(out[2 * i], 6400 * i / 64) << i;
    EXPECT_EQ(out[2 * 63 + 1], -6400 * 63 / 64);
    EXPECT_EQ(out[2 * 64], 6400);
    EXPECT_EQ(out[2 * 99], 6400);
}

TEST(AudioOutput, StepFollowsTheSmoothedFill) {
    struct Row { double fill; double rate; double step; };
    const Row k_rows[] = {
        {2136.0, 48000, 32040.0 / 48000},            // on target: the plain ratio
        {2349.6, 48000, 32040.0 / 48000 * 1.005},    // 10 % over: the cap
        {4000.0, 48000, 32040.0 / 48000 * 1.005},
        {1922.4, 44100, 32040.0 / 44100 * 0.995},    // 10 % under: the floor
        {100.0, 44100, 32040.0 / 44100 * 0.995},
        {2242.8, 32040, 1.0025},                     // halfway to the cap
    };
    for (const Row& r : k_rows) EXPECT_NEAR(audio_output_step(r.fill, r.rate), r.step, 1e-12) << r.fill;
}

TEST(AudioOutput, UnderrunPlaysWhatThereIsThenFadesOut) {
    restart(32040.0);
    g_audio_output.fade_out_remaining = 0;
    ring_fill(2200, [](uint32_t) -> int16_t { return 3200; });
    std::vector<int16_t> out(2 * 2300);
    audio_render(out.data(), 2300, 2);
    // A step just above 1 (the ring is a little over target): the ring
    // gives a little under its 2200 frames before the interpolation runs
    // out of neighbours; the rest of the block is missing.
    EXPECT_EQ(s_ring.underflows, 1u);
    const int played = 2300 - static_cast<int>(s_ring.missing);
    ASSERT_GT(played, 2150);
    ASSERT_LT(played, 2200);
    EXPECT_LE(s_ring.consumed, 2200u);
    EXPECT_EQ(out[2 * (played - 1)], 3200);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(out[2 * (played + k)], 3200 * (63 - k) / 64) << k;
    EXPECT_EQ(out[2 * (played + 64)], 0);
    EXPECT_EQ(g_audio_output.waiting, 1);
    EXPECT_EQ(g_audio_output.phase, 0.0);
    EXPECT_EQ(g_audio_output.last_left, 0) << "the fade ended";
}

TEST(AudioOutput, PhaseCarriesAcrossBlocks) {
    auto ramp = [](uint32_t i) -> int16_t { return static_cast<int16_t>((i * 37) % 20000); };
    // A ring far above target keeps the factor at its cap for both runs.
    auto run = [&](std::vector<int> blocks) {
        restart(48000.0);
        g_audio_output.fade_out_remaining = 0;
        ring_fill(8000, ramp);
        std::vector<int16_t> all;
        for (int n : blocks) {
            std::vector<int16_t> out(2 * n);
            audio_render(out.data(), n, 2);
            all.insert(all.end(), out.begin(), out.end());
        }
        return std::make_pair(all, s_ring.consumed);
    };
    auto one = run({1000});
    auto two = run({500, 500});
    EXPECT_EQ(one.second, two.second);
    EXPECT_EQ(one.first, two.first);
}

TEST(AudioOutput, ZeroFramesChangesNothing) {
    restart(48000.0);
    ring_fill(3000, [](uint32_t) -> int16_t { return 1; });
    AudioOutputState before = g_audio_output;
    int16_t dummy[2] = {7, 7};
    EXPECT_EQ(audio_render(dummy, 0, 2), 0);
    EXPECT_EQ(memcmp(&before, &g_audio_output, sizeof before), 0);
    EXPECT_EQ(s_ring.consumed, 0u);
    EXPECT_EQ(dummy[0], 7);
}

TEST(AudioOutput, ResumeCrossfadesFromTheLastFrameHeard) {
    restart(32040.0);
    g_audio_output.fade_out_remaining = 0;
    ring_fill(3000, [](uint32_t i) -> int16_t { return i < 400 ? 6400 : 0; });
    std::vector<int16_t> out(2 * 200);
    audio_render(out.data(), 200, 2);  // fade-in and then 6400
    ASSERT_EQ(out[2 * 199], 6400);
    audio_set_paused(1);
    // The ring piled up during the pause: resuming trims it to the target.
    for (int i = 0; i < 1000; ++i) {
        s_ring.left.push_back(0);
        s_ring.right.push_back(0);
    }
    audio_set_paused(0);
    EXPECT_EQ(s_ring.trims, 1u);
    EXPECT_EQ(dsp_ring_pending(), 2136u);
    EXPECT_EQ(g_audio_output.resume_hold, 30);
    audio_render(out.data(), 200, 2);  // the ring now plays silence
    // From the held 6400 to the live 0 over 128 frames.
    EXPECT_EQ(out[0], 6400 * 127 / 128);
    EXPECT_EQ(out[2 * 64], 6400 * 63 / 128);
    EXPECT_EQ(out[2 * 127], 0);
    EXPECT_EQ(g_audio_output.crossfade_remaining, 0);
    // Held near the target for a while: later resume calls count down.
    audio_set_paused(0);
    EXPECT_EQ(g_audio_output.resume_hold, 29);
}

TEST(AudioOutput, RateRange) {
    struct Row { int hz; double rate; };
    const Row k_rows[] = {{48000, 48000}, {7999, 48000}, {8000, 8000}, {192001, 8000}, {192000, 192000}};
    g_audio_output.output_rate = 32040.0;
    for (const Row& r : k_rows) {
        audio_set_output_rate(r.hz);
        EXPECT_EQ(audio_output_rate(), r.rate) << r.hz;
    }
}
