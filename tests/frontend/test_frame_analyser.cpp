// The frame-change analyser on small solid frames: references, the off
// switch, single flashes, alternating flashes, fades and the fourth byte.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/frame_analyser.h"

namespace {
constexpr int W = 16, H = 8;

// A solid frame of grey `level` with `alpha` in byte 3.
std::vector<uint32_t> solid(int level, uint8_t alpha = 0xA5) {
    // The multiplication copies the level into the three colour bytes. It must lie within 0 to
    // 255, or it would carry into the neighbouring byte.
    const uint32_t p = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(level) * 0x010101u;
    return std::vector<uint32_t>(W * H, p);
}
// Reads one byte of one pixel, which stands for the whole frame only because feed has already
// checked that all pixels are equal.
int level_of(const std::vector<uint32_t>& f) { return static_cast<int>(f[0] & 0xFF); }

// Owns one analyser for the length of a test; the destructor frees it even when an ASSERT leaves
// the test early.
struct Analyser {
    FrameAnalyser* a = frame_analyser_create();
    ~Analyser() { frame_analyser_free(a); }
    // Feeds a solid frame; returns the level it came out at (-1 if the
    // frame is not uniform afterwards).
    int feed(int level, int* changed = nullptr, uint8_t alpha = 0xA5) {
        std::vector<uint32_t> f = solid(level, alpha);
        // The frame is changed in place, so the buffer holds the output afterwards. The stride is
        // in bytes, 4 per pixel.
        const int c = frame_analyser_process(a, f.data(), W, H, W * 4);
        if (changed) *changed = c;
        for (uint32_t p : f)
            if (p != f[0] || (p >> 24) != alpha) return -1;
        return level_of(f);
    }
    FrameAnalyserStats stats() {
        FrameAnalyserStats s;
        frame_analyser_stats(a, &s);
        return s;
    }
};
}  // namespace

TEST(FrameAnalyser, DefaultsAndNullAnalyser) {
    Analyser an;
    ASSERT_NE(an.a, nullptr);
    EXPECT_EQ(frame_analyser_threshold(an.a), 12);
    // Thresholds are clamped to 0..255 rather than refused, as 300 and -4 show.
    frame_analyser_set_threshold(an.a, 300);
    EXPECT_EQ(frame_analyser_threshold(an.a), 255);
    frame_analyser_set_threshold(an.a, -4);
    EXPECT_EQ(frame_analyser_threshold(an.a), 0);
    EXPECT_EQ(frame_analyser_threshold(nullptr), 0);
    FrameAnalyserStats s;
    // Filled with ones first, so the zeros expected below must have been written by the call with
    // a null analyser.
    memset(&s, 0xFF, sizeof s);
    frame_analyser_stats(nullptr, &s);
    EXPECT_EQ(s.frames_analysed, 0u);
    EXPECT_EQ(s.flashing, 0);
    std::vector<uint32_t> f = solid(0);
    EXPECT_EQ(frame_analyser_process(nullptr, f.data(), W, H, W * 4), 0);
    frame_analyser_free(nullptr);
}

TEST(FrameAnalyser, FirstFrameAfterCreateResetOrResizeIsKept) {
    Analyser an;
    // Starts at 1 so that the 0 expected after the first frame has to come from the analyser.
    int changed = 1;
    EXPECT_EQ(an.feed(255, &changed), 255);
    EXPECT_EQ(changed, 0);
    // Down from white: 255 + (-255 * 12 >> 8) = 255 - 12 (the shift rounds down).
    EXPECT_EQ(an.feed(0, &changed), 243) << "a large change is softened";
    // The reference is now 243. Without the reset, white would be compared with it; after it,
    // white is taken as a new first frame.
    frame_analyser_reset(an.a);
    EXPECT_EQ(an.feed(255, &changed), 255);
    EXPECT_EQ(changed, 0);
    std::vector<uint32_t> small(8 * 4, 0);
    EXPECT_EQ(frame_analyser_process(an.a, small.data(), 8, 4, 32), 0);
    EXPECT_EQ(small[0], 0u) << "a new size takes the frame as the reference";
    // Bad arguments do nothing and count nothing.
    const uint64_t before = an.stats().frames_analysed;
    // A row of 8 pixels needs 32 bytes, so a stride of 31 is refused, as is a width of 0 below.
    EXPECT_EQ(frame_analyser_process(an.a, small.data(), 8, 4, 31), 0);
    EXPECT_EQ(frame_analyser_process(an.a, small.data(), 0, 4, 32), 0);
    EXPECT_EQ(an.stats().frames_analysed, before);
}

TEST(FrameAnalyser, ThresholdZeroIsOff) {
    Analyser an;
    frame_analyser_set_threshold(an.a, 0);
    // Full black-to-white swings come out untouched, and the counters below stay at 0 because
    // nothing is analysed when the threshold is 0.
    for (int level : {0, 255, 0, 255}) EXPECT_EQ(an.feed(level), level);
    const FrameAnalyserStats s = an.stats();
    EXPECT_EQ(s.frames_analysed, 0u);
    EXPECT_EQ(s.frames_blended, 0u);
    EXPECT_EQ(s.largest_change, 0);
}

TEST(FrameAnalyser, SingleWhiteFrame) {
    Analyser an;
    for (int k = 0; k < 5; ++k) EXPECT_EQ(an.feed(0), 0);
    int changed = 0;
    // g = 12 * 256 / 255 = 12; 255 * 12 >> 8 = 11.
    EXPECT_EQ(an.feed(255, &changed), 11);
    EXPECT_EQ(changed, 1);
    // The reference is the softened output, 11, not the white input. The drop back to 0 is thus 11
    // levels, within the threshold of 12, and passes unchanged.
    EXPECT_EQ(an.feed(0, &changed), 0);
    EXPECT_EQ(changed, 0);
    const FrameAnalyserStats s = an.stats();
    // 5 black + 1 white + 1 black: the first frame counts as analysed even though it only sets the
    // reference.
    EXPECT_EQ(s.frames_analysed, 7u);
    EXPECT_EQ(s.frames_blended, 1u);
    // Records the change as it came in, 255, not the 11 levels that were let through.
    EXPECT_EQ(s.largest_change, 255);
}

TEST(FrameAnalyser, AlternatingFramesAreOneFlash) {
    Analyser an;
    for (int k = 0; k < 40; ++k) {
        const bool white = k % 2 == 1;
        int changed = 0;
        // Each white frame is measured from black and cut to 11; each black one is then only 11
        // below the reference and passes.
        EXPECT_EQ(an.feed(white ? 255 : 0, &changed), white ? 11 : 0) << "frame " << k;
        EXPECT_EQ(changed, white ? 1 : 0);
        if (k == 1) {
            EXPECT_EQ(an.stats().flashes, 0u);
        }
        if (k == 2) {
            EXPECT_EQ(an.stats().flashes, 1u) << "counted at the first reversal, the third frame";
            EXPECT_EQ(an.stats().flashing, 1);
        }
    }
    EXPECT_EQ(an.stats().flashes, 1u) << "later reversals only restart the window";
    // The 40th frame, white, was itself a reversal, so the hold has just been set to its full
    // length.
    EXPECT_EQ(an.a->hold, FRAME_ANALYSER_FLASH_HOLD);
    // The next black frame is one more reversal; 44 steady frames after it
    // close the window.
    for (int k = 0; k < FRAME_ANALYSER_FLASH_HOLD; ++k) an.feed(0);
    EXPECT_EQ(an.stats().flashing, 1);
    an.feed(0);
    EXPECT_EQ(an.stats().flashing, 0);
}

TEST(FrameAnalyser, FadeIsBlendedTwiceThenPassed) {
    Analyser an;
    an.feed(0);
    int changed = 0;
    // Steps of 20: 20 over a reference of 0 gives g = 153 and 20*153>>8 = 11.
    EXPECT_EQ(an.feed(20, &changed), 11);
    EXPECT_EQ(changed, 1);
    // 40 over 11: v = 29, g = 105; 11 + (29*105 >> 8) = 22.
    EXPECT_EQ(an.feed(40, &changed), 22);
    EXPECT_EQ(changed, 1);
    // The run allows two blended steps in a row; the third shows the input as it is and becomes
    // the new reference.
    EXPECT_EQ(an.feed(60, &changed), 60) << "the third step passes and resets the run";
    EXPECT_EQ(changed, 0);
    // Measured from 60, this is again a step of 20 and the first of a new run: 60 + 11 = 71.
    EXPECT_EQ(an.feed(80, &changed), 71);
    EXPECT_EQ(changed, 1);

    // With a flashing window open every step is blended.
    Analyser fl;
    fl.feed(100);
    fl.feed(200);
    fl.feed(100);  // reversal: window open
    ASSERT_EQ(fl.stats().flashing, 1);
    int blended = 0;
    // Five steps of 20, from 120 to 200. Outside a flashing window the third would pass, which
    // would make the count smaller than 5.
    for (int level = 120; level <= 200; level += 20) {
        fl.feed(level, &changed);
        blended += changed;
    }
    EXPECT_EQ(blended, 5);
}

TEST(FrameAnalyser, FourthByteIsTheInputs) {
    Analyser an;
    EXPECT_EQ(an.feed(0, nullptr, 0x11), 0);
    EXPECT_EQ(an.feed(255, nullptr, 0x22), 11);  // feed checks byte 3 of every pixel
    // The input repeats but the reference is still 11: v = 244, g = 3072 / 244 = 12, and 11 + (244
    // * 12 >> 8) = 22.
    EXPECT_EQ(an.feed(255, nullptr, 0x33), 22);
    // A reversal opens the window: 22 + (-22 * 139 >> 8) = 10.
    EXPECT_EQ(an.feed(0, nullptr, 0x44), 10);
}

TEST(FrameAnalyser, StrideLeavesPaddingAlone) {
    Analyser an;
    const int stride_px = W + 3;
    // The marker value fills the whole buffer, then the loops overwrite just the visible pixels,
    // so the 3 extra pixels of each row keep it.
    std::vector<uint32_t> f(stride_px * H, 0xDEADBEEF);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) f[y * stride_px + x] = 0;
    // Sets the black reference, so that the white frame that follows is a change to soften.
    frame_analyser_process(an.a, f.data(), W, H, stride_px * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) f[y * stride_px + x] = 0x00FFFFFF;
    EXPECT_EQ(frame_analyser_process(an.a, f.data(), W, H, stride_px * 4), 1);
    // Each colour byte is softened to 11 (0x0B), while the fourth byte stays 0 as in the input.
    EXPECT_EQ(f[0], 0x000B0B0Bu);
    // Index W is the first padding pixel of row 0, just past the visible part.
    EXPECT_EQ(f[W], 0xDEADBEEFu);
}
