// A filter for 32-bit frames that softens sudden large changes of the
// picture's mean colour (full-screen flashes): a frame whose mean moves by
// more than the threshold from the last output is blended toward that
// output, at most two frames in a row unless direction reversals (flashing)
// were seen within the last 44 frames. Bytes 0..2 of each pixel are colour,
// byte 3 is passed through.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int FRAME_ANALYSER_DEFAULT_THRESHOLD = 12;
constexpr int FRAME_ANALYSER_FLASH_HOLD = 44;  // frames a reversal keeps the flashing window open

struct FrameAnalyser {
    uint8_t* previous;       // last output frame, width x height x 4 bytes, rows packed
    size_t capacity;         // pixels `previous` can hold
    int32_t width, height;
    int32_t has_reference;
    int32_t threshold;       // 0..255; 0 switches the analyser off
    int32_t reference_mean[3];
    int32_t last_mean[3];
    int32_t blended_run;
    int32_t direction;       // +1 brighter, -1 darker, 0 none yet
    int32_t hold;            // frames left in the flashing window
    uint64_t frames_analysed;
    uint64_t frames_blended;
    uint64_t flashes;
    int32_t largest_change;
};

struct FrameAnalyserStats {
    uint64_t frames_analysed;
    uint64_t frames_blended;
    uint64_t flashes;
    int32_t largest_change;
    int32_t flashing;        // 1 while the flashing window is open
};
static_assert(sizeof(FrameAnalyserStats) == 32);

// A new analyser with the default threshold, or null.
FrameAnalyser* frame_analyser_create();
void frame_analyser_free(FrameAnalyser* a);
void frame_analyser_set_threshold(FrameAnalyser* a, int value);  // clamped to 0..255
int frame_analyser_threshold(const FrameAnalyser* a);            // 0 for null
// The next frame becomes the reference.
void frame_analyser_reset(FrameAnalyser* a);
// 1 when the frame was changed in place, else 0. `stride` is in bytes.
int frame_analyser_process(FrameAnalyser* a, uint32_t* pixels, int width, int height, int stride);
void frame_analyser_stats(const FrameAnalyser* a, FrameAnalyserStats* out);
