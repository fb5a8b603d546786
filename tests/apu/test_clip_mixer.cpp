// PCM clip mixer: refusals, the byte budget, voice stealing and handles,
// the mix of mono and stereo clips into mono and stereo blocks, loops and
// saturation.
#include <gtest/gtest.h>

#include <vector>

#include "apu/clip_mixer.h"

namespace {

// Drives the PCM clip mixer through its public calls: clips are loaded into numbered slots,
// started on voices and mixed into blocks whose samples are compared exactly. The fixture stops
// the voices and empties the slots before and after a test, so ids count from 1 again and the byte
// budget is free. Tests that walk through playback cases call reset themselves between rows.
// Mixing moves the voices forward, so successive mix calls within a test continue where the last
// one stopped, and their order matters.
struct ClipRig : ::testing::Test {
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        clip_mixer_stop_all();
        // Clip ids are 1-based because 0 reports a refused load, so the loop has to include
        // CLIP_MIXER_CLIPS itself.
        for (uint32_t id = 1; id <= CLIP_MIXER_CLIPS; ++id) clip_mixer_unload(id);
    }
    // A mono clip whose frame i holds `f(i)`.
    static uint32_t mono(uint32_t frames, int16_t (*f)(uint32_t), uint32_t rate = 8000) {
        std::vector<int16_t> s(frames);
        for (uint32_t i = 0; i < frames; ++i) s[i] = f(i);
        return clip_mixer_load(s.data(), frames, rate, 1);
    }
    // Mixes `frames` output frames into a zero block and returns it.
    static std::vector<int16_t> mix(int frames, int rate = 8000, int channels = 1) {
        // The block is interleaved, so it needs frames times channels samples: one stereo frame
        // returns two values.
        std::vector<int16_t> out(static_cast<size_t>(frames * channels), 0);
        clip_mixer_mix(out.data(), frames, rate, channels);
        return out;
    }
};

// A sample shows the playback position in hundredths of a frame: 625 means position 6.25. Beyond
// frame 327 the product no longer fits 16 bits, so ramps must stay short.
int16_t ramp100(uint32_t i) { return static_cast<int16_t>(i * 100); }
int16_t const1000(uint32_t) { return 1000; }

}  // namespace

TEST_F(ClipRig, LoadRefusals) {
    const std::vector<int16_t> s(16, 7);
    struct LoadCase {
        const char* why;
        const int16_t* samples;
        uint32_t frames, rate, channels;
    };
    const LoadCase cases[] = {
        {"no samples", nullptr, 8, 8000, 1},
        {"no frames", s.data(), 0, 8000, 1},
        {"rate below 8000", s.data(), 8, 7999, 1},
        {"rate above 192000", s.data(), 8, 192001, 1},
        {"no channels", s.data(), 8, 8000, 0},
        {"three channels", s.data(), 4, 8000, 3},
        // 2^31 stereo frames are 8 GiB: the size is computed in 64 bits, so
        // it cannot wrap to something that fits.
        {"far over the budget", s.data(), 0x80000000u, 8000, 2},
        {"just over 16 MiB", s.data(), 4 * 1024 * 1024 + 1, 8000, 2},
    };
    // The two oversized rows claim far more frames than s holds, so they must be refused on size
    // before any sample is read. The smaller one is (4194304 + 1) * 4 = 16777220 bytes, 4 over the
    // budget.
    for (const LoadCase& c : cases) EXPECT_EQ(clip_mixer_load(c.samples, c.frames, c.rate, c.channels), 0u) << c.why;
    // Ids 1 and 2 also show that the refused loads above took no slot.
    EXPECT_EQ(clip_mixer_load(s.data(), 8, 8000, 1), 1u) << "edge rates and a plain clip load";
    EXPECT_EQ(clip_mixer_load(s.data(), 8, 192000, 2), 2u);
}

TEST_F(ClipRig, SixteenMiBClipOnlyWhenNothingElseIsLoaded) {
    const uint32_t frames = 4 * 1024 * 1024;  // stereo: exactly 16 MiB
    std::vector<int16_t> big(static_cast<size_t>(frames) * 2, 1);
    const int16_t one[2] = {1, 1};
    // One mono frame costs 2 bytes, which is enough to push a clip of exactly 16 MiB over the
    // budget.
    const uint32_t small = clip_mixer_load(one, 1, 8000, 1);
    ASSERT_NE(small, 0u);
    EXPECT_EQ(clip_mixer_load(big.data(), frames, 8000, 2), 0u) << "two bytes already used";
    clip_mixer_unload(small);
    const uint32_t id = clip_mixer_load(big.data(), frames, 8000, 2);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(clip_mixer_load(one, 1, 8000, 1), 0u) << "the budget is full";
    clip_mixer_unload(id);
    EXPECT_NE(clip_mixer_load(one, 1, 8000, 1), 0u) << "unloading gave the bytes back";
}

TEST_F(ClipRig, SixtyFourSlots) {
    const int16_t one[1] = {1};
    for (uint32_t i = 1; i <= CLIP_MIXER_CLIPS; ++i) ASSERT_EQ(clip_mixer_load(one, 1, 8000, 1), i);
    EXPECT_EQ(clip_mixer_load(one, 1, 8000, 1), 0u);
    // Freeing a slot in the middle tells reuse of the first free slot apart from appending at the
    // end.
    clip_mixer_unload(17);
    EXPECT_EQ(clip_mixer_load(one, 1, 8000, 1), 17u) << "the first free slot is reused";
}

TEST_F(ClipRig, NinthPlayStealsAtTheCursorAndTheOldHandleGoesStale) {
    const uint32_t id = mono(1000, const1000);
    uint32_t h[8];
    // The assignment inside the assertion stores the handle and checks it in one go. Eight plays
    // occupy every voice, so the next one has to steal.
    for (uint32_t& x : h) ASSERT_NE(x = clip_mixer_play_voice(id, 100), 0u);
    const uint32_t ninth = clip_mixer_play_voice(id, 100);
    ASSERT_NE(ninth, 0u);
    // The low four bits of a handle hold the voice index plus one, so voice 0 reads as 1 and a
    // valid handle cannot be 0. The bits above hold a serial, which is how h[0] goes stale while
    // its voice plays on under the new handle.
    EXPECT_EQ(ninth & 15, 1u) << "voice 0, where the cursor starts";
    EXPECT_FALSE(clip_mixer_voice_active(h[0]));
    EXPECT_EQ(clip_mixer_set_volume(h[0], 50), 0) << "a stale handle changes nothing";
    for (int i = 1; i < 8; ++i) EXPECT_TRUE(clip_mixer_voice_active(h[i]));
    const uint32_t tenth = clip_mixer_play_voice(id, 100);
    EXPECT_EQ(tenth & 15, 2u) << "the cursor moved past the stolen voice";
    EXPECT_FALSE(clip_mixer_voice_active(h[1]));
}

TEST_F(ClipRig, StealingSparesLoopingVoices) {
    const uint32_t id = mono(1000, const1000);
    const uint32_t loop0 = clip_mixer_play_loop(id, 100, 0, 0);
    const uint32_t loop1 = clip_mixer_play_loop(id, 100, 0, 0);
    for (int i = 2; i < 8; ++i) clip_mixer_play_voice(id, 100);
    const uint32_t h = clip_mixer_play_voice(id, 100);
    // The search starts at voice 0, passes over the loops on voices 0 and 1 and takes voice 2,
    // which the handle shows as 2 + 1 = 3.
    EXPECT_EQ(h & 15, 3u) << "voice 2 is the first one-shot from the cursor";
    EXPECT_TRUE(clip_mixer_voice_active(loop0));
    EXPECT_TRUE(clip_mixer_voice_active(loop1));

    // The steal above moved the cursor on, so the second half depends on this reset putting it
    // back to voice 0.
    ClipRig::reset();
    const uint32_t id2 = mono(1000, const1000);
    uint32_t loops[8];
    for (uint32_t& x : loops) x = clip_mixer_play_loop(id2, 100, 0, 0);
    EXPECT_EQ(clip_mixer_play_voice(id2, 100) & 15, 1u) << "all looping: the voice at the cursor";
    EXPECT_FALSE(clip_mixer_voice_active(loops[0]));
}

TEST_F(ClipRig, ForgedHandlesAndStopAll) {
    const uint32_t id = mono(1000, const1000);
    const uint32_t h = clip_mixer_play_voice(id, 100);
    ASSERT_NE(h, 0u);
    const uint32_t forged[] = {
        0,                         // never a handle
        h | 0x80000000u,           // beyond 31 bits
        (h & ~15u) | 9,            // voice 9 does not exist
        (h & ~15u) | 15,           // nor does 15
        (h & ~15u) | 2,            // voice 2 is free
        h + 16,                    // the right voice with another serial
    };
    for (uint32_t f : forged) {
        EXPECT_FALSE(clip_mixer_voice_active(f)) << std::hex << f;
        EXPECT_EQ(clip_mixer_set_pitch(f, 2048), 0) << std::hex << f;
        // Stop reports nothing, so whether a forged handle did harm only shows in the check on h
        // after the loop.
        clip_mixer_stop(f);
    }
    EXPECT_TRUE(clip_mixer_voice_active(h)) << "forged stops left the real voice alone";
    const uint32_t before = clip_mixer_stop_all_count();
    const uint32_t h2 = clip_mixer_play_voice(id, 100);
    clip_mixer_stop_all();
    // Two voices were playing, yet the count rises by one: it counts calls, not stopped voices.
    EXPECT_EQ(clip_mixer_stop_all_count(), before + 1);
    EXPECT_FALSE(clip_mixer_voice_active(h));
    EXPECT_FALSE(clip_mixer_voice_active(h2));
    EXPECT_EQ(mix(4), std::vector<int16_t>(4, 0)) << "nothing plays after stop-all";
}

TEST_F(ClipRig, MonoAndStereoClipsIntoMonoAndStereoBlocks) {
    const int16_t mono_s[2] = {300, 300};
    const int16_t stereo_s[4] = {1000, -401, 1000, -401};
    struct MixCase {
        const char* why;
        uint32_t channels_in;
        int channels_out;
        int volume;
        std::vector<int16_t> expect;  // first output frame
    };
    // The stereo into mono row also fixes the order of the steps: applying the volume before the
    // mean would give (500 - 200) / 2 = 150 instead of 149.
    const MixCase cases[] = {
        {"mono into mono", 1, 1, 100, {300}},
        {"mono into stereo: both sides", 1, 2, 100, {300, 300}},
        {"stereo into stereo", 2, 2, 100, {1000, -401}},
        // (1000 + -401) / 2 = 299 (truncated), then 50 * 299 / 100 = 149.
        {"stereo into mono: the mean", 2, 1, 50, {149}},
        {"half volume truncates toward zero", 2, 2, 50, {500, -200}},
    };
    for (const MixCase& c : cases) {
        ClipRig::reset();
        const uint32_t id = clip_mixer_load(c.channels_in == 1 ? mono_s : stereo_s, 2, 8000, c.channels_in);
        ASSERT_NE(clip_mixer_play(id, c.volume), 0) << c.why;
        std::vector<int16_t> out = mix(1, 8000, c.channels_out);
        EXPECT_EQ(out, c.expect) << c.why;
    }
}

TEST_F(ClipRig, AddsToTheBlockAndSaturates) {
    const uint32_t id = mono(4, const1000);
    clip_mixer_play(id, 200);
    // The block starts with sound in it to show that the mixer adds rather than overwrites: 5 +
    // 2000 = 2005, 32000 + 2000 is held at 32767, and -32000 + 2000 = -30000.
    std::vector<int16_t> out = {5, 32000, -32000, 0};
    clip_mixer_mix(out.data(), 4, 8000, 1);
    EXPECT_EQ(out, (std::vector<int16_t>{2005, 32767, -30000, 2000})) << "volume 200 doubles, then the sum saturates";

    ClipRig::reset();
    const int16_t low[1] = {-30000};
    // Doubling gives -60000, which must be limited in a wider type; cut to 16 bits it would wrap
    // to 5536.
    clip_mixer_play(clip_mixer_load(low, 1, 8000, 1), 200);
    out = {0};
    clip_mixer_mix(out.data(), 1, 8000, 1);
    EXPECT_EQ(out[0], -32768);
}

TEST_F(ClipRig, InterpolationTruncatesTowardZero) {
    // Half-speed playback lands half-way between frames; -1.5 must give -1
    // (toward zero), +1.5 gives 1.
    const int16_t falling[3] = {0, -3, -3};
    const int16_t rising[3] = {0, 3, 3};
    clip_mixer_play(clip_mixer_load(falling, 3, 8000, 1), 100);
    // An 8000 Hz clip in a 16000 Hz block advances half a frame per output frame. Rounding down,
    // as an arithmetic shift does, would give -2 here.
    EXPECT_EQ(mix(2, 16000), (std::vector<int16_t>{0, -1}));
    ClipRig::reset();
    clip_mixer_play(clip_mixer_load(rising, 3, 8000, 1), 100);
    EXPECT_EQ(mix(2, 16000), (std::vector<int16_t>{0, 1}));
}

TEST_F(ClipRig, LastFrameIsNotInterpolatedAndOneShotsEnd) {
    const int16_t s[2] = {100, 900};
    const uint32_t h = clip_mixer_play_voice(clip_mixer_load(s, 2, 8000, 1), 100);
    // Half speed: 100, 500, 900 (frame 1 is the last: no blend with what
    // lies beyond), 900, then the voice is done.
    EXPECT_EQ(mix(6, 16000), (std::vector<int16_t>{100, 500, 900, 900, 0, 0}));
    EXPECT_FALSE(clip_mixer_voice_active(h));
}

TEST_F(ClipRig, LoopOvershoot) {
    struct LoopCase {
        const char* why;
        uint32_t clip_rate;  // output at 8000 Hz: clip_rate / 8000 frames per step
        uint32_t start, end;
        std::vector<int16_t> expect;  // frame index × 100 shows the position
    };
    // Whole-frame steps keep blending out of the expected values. The end is exclusive, so
    // position 20 already wraps to 10. The second row shows that the loop length is taken off only
    // once: doing it again would turn 13 into 11 and give 1100, not 1000.
    const LoopCase cases[] = {
        // Step 3: 0 3 6 9 12 15 18, then 21 -> 21 - 10 = 11, 14, 17, 20 -> 10.
        {"overshoot carried into the loop", 24000, 10, 20, {0, 300, 600, 900, 1200, 1500, 1800, 1100, 1400, 1700, 1000}},
        // Step 5 over a 2-frame loop: 10 then 15 -> 13, outside 10..11: 10.
        {"overshoot beyond the loop", 40000, 10, 12, {0, 500, 1000, 1000, 1000}},
        // A loop end past the clip means the clip's end (30); step 9:
        // 27 then 36 -> 36 - 20 = 16.
        {"end past the clip is the clip's end", 72000, 10, 1000, {0, 900, 1800, 2700, 1600}},
    };
    for (const LoopCase& c : cases) {
        ClipRig::reset();
        const uint32_t id = mono(30, ramp100, c.clip_rate);
        ASSERT_NE(clip_mixer_play_loop(id, 100, c.start, c.end), 0u) << c.why;
        EXPECT_EQ(mix(static_cast<int>(c.expect.size())), c.expect) << c.why;
    }
}

TEST_F(ClipRig, LoopRefusalsAndStartClamp) {
    const int16_t one[1] = {1};
    // An end of 0 is accepted for the 1000-frame clips in the stealing test, so the refusal here
    // comes from the clip's length.
    EXPECT_EQ(clip_mixer_play_loop(clip_mixer_load(one, 1, 8000, 1), 100, 0, 0), 0u) << "a 1-frame clip cannot loop";
    const uint32_t id = mono(30, ramp100);
    EXPECT_EQ(clip_mixer_play_loop(id, 100, 9, 10), 0u) << "a 1-frame loop";
    EXPECT_EQ(clip_mixer_play_loop(id, 100, 0, 1), 0u) << "an end below 2";
    // A start at or past the end loops from 0: at 8000 Hz the voice runs
    // 0..3 and comes back to 0.
    ASSERT_NE(clip_mixer_play_loop(id, 100, 4, 4), 0u);
    EXPECT_EQ(mix(6), (std::vector<int16_t>{0, 100, 200, 300, 0, 100}));
}

TEST_F(ClipRig, PitchAndVolumeThroughTheHandle) {
    const uint32_t id = mono(64, ramp100);
    const uint32_t h = clip_mixer_play_voice(id, 100);
    ASSERT_EQ(clip_mixer_set_pitch(h, 2048), 1);
    EXPECT_EQ(mix(3), (std::vector<int16_t>{0, 200, 400})) << "double speed";
    // The return value 1 says that the handle was valid, not that the value was taken unchanged.
    ASSERT_EQ(clip_mixer_set_pitch(h, 1), 1);  // clamped to 256: a quarter step
    // Three frames at double speed left the voice at position 6; a step of 256 / 1024 = 0.25 then
    // gives 6 and 6.25.
    EXPECT_EQ(mix(2), (std::vector<int16_t>{600, 625}));
    ASSERT_EQ(clip_mixer_set_volume(h, 1000), 1);  // clamped to 200
    // The position is now 6.5, so the blended sample is 650, doubled to 1300 by the clamped
    // volume.
    EXPECT_EQ(mix(1), (std::vector<int16_t>{1300}));
    clip_mixer_stop(h);
    EXPECT_FALSE(clip_mixer_voice_active(h));
}

TEST_F(ClipRig, UnloadStopsItsVoicesAndMixRefusesBadBlocks) {
    const uint32_t a = mono(100, const1000);
    const uint32_t b = mono(100, const1000);
    const uint32_t ha = clip_mixer_play_voice(a, 100);
    const uint32_t hb = clip_mixer_play_voice(b, 100);
    clip_mixer_unload(a);
    EXPECT_FALSE(clip_mixer_voice_active(ha));
    EXPECT_TRUE(clip_mixer_voice_active(hb));
    EXPECT_EQ(clip_mixer_play(a, 100), 0) << "an unloaded clip does not play";
    EXPECT_EQ(clip_mixer_play(0, 100), 0);
    // Ids end at 64, so 65 lies just past the last slot, as 0 lies just before the first.
    EXPECT_EQ(clip_mixer_play(65, 100), 0);

    // Voice hb is still playing samples of 1000, so a block that was mixed after all would leave
    // nonzero values in out. The bad rates sit just outside the accepted 8000 to 192000.
    std::vector<int16_t> out(8, 0);
    clip_mixer_mix(out.data(), 0, 8000, 1);
    clip_mixer_mix(out.data(), -4, 8000, 1);
    clip_mixer_mix(out.data(), 4, 7999, 1);
    clip_mixer_mix(out.data(), 4, 192001, 1);
    clip_mixer_mix(out.data(), 4, 8000, 3);
    clip_mixer_mix(nullptr, 4, 8000, 1);
    EXPECT_EQ(out, std::vector<int16_t>(8, 0));
    EXPECT_TRUE(clip_mixer_voice_active(hb)) << "refused blocks do not advance the voices";
}
