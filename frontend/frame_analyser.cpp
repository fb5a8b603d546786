// Flash softening: mean colour from a sparse sample, blending toward the
// previous output when the change is large.
#include "frontend/frame_analyser.h"

#include <cstdlib>
#include <cstring>

namespace {
// The stride is in bytes and may be larger than width * 4. Both factors are widened before the
// multiplication, so the offset is not limited to int range.
uint8_t* row_at(uint32_t* pixels, int stride, int y) {
    return reinterpret_cast<uint8_t*>(pixels) + static_cast<size_t>(stride) * static_cast<size_t>(y);
}

// Every fourth pixel of every second row, per colour byte.
void mean_colour(uint32_t* pixels, int width, int height, int stride, int32_t out[3]) {
    // The sums stay in the pixel's byte order, so out[0] is the mean of byte 0. A 256x224 picture
    // gives 64 columns times 112 rows, or 7168 samples.
    int64_t sum[3] = {0, 0, 0};
    int64_t samples = 0;
    for (int y = 0; y < height; y += 2) {
        const uint8_t* row = row_at(pixels, stride, y);
        for (int x = 0; x < width; x += 4, ++samples) {
            sum[0] += row[x * 4 + 0];
            sum[1] += row[x * 4 + 1];
            sum[2] += row[x * 4 + 2];
        }
    }
    if (samples < 1) samples = 1;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<int32_t>(sum[c] / samples);
}

// Rows are packed in `previous` but can be padded in the frame, hence one copy per row. The buffer
// must already hold width x height pixels, which frame_analyser_process sees to.
void copy_in(FrameAnalyser* a, uint32_t* pixels, int width, int height, int stride) {
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) memcpy(a->previous + row_bytes * static_cast<size_t>(y), row_at(pixels, stride, y), row_bytes);
}

void count_down(FrameAnalyser* a) {
    if (a->hold > 0) --a->hold;
}

// g is the new frame's weight in 256ths. With g = 64, a byte going from 200 to 0 becomes 200 +
// (-12800 >> 8) = 150. The result goes into the frame and into `previous`, so the next blend
// starts from what was shown.
void blend(FrameAnalyser* a, uint32_t* pixels, int width, int height, int stride, int g) {
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        uint8_t* in = row_at(pixels, stride, y);
        uint8_t* prev = a->previous + row_bytes * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int p = prev[x * 4 + c];
                const int v = p + (((in[x * 4 + c] - p) * g) >> 8);
                in[x * 4 + c] = static_cast<uint8_t>(v);
                prev[x * 4 + c] = static_cast<uint8_t>(v);
            }
            prev[x * 4 + 3] = in[x * 4 + 3];
        }
    }
}
}  // namespace

FrameAnalyser* frame_analyser_create() {
    auto* a = static_cast<FrameAnalyser*>(calloc(1, sizeof(FrameAnalyser)));
    // calloc leaves the threshold at 0, which would switch the analyser off.
    if (a) a->threshold = FRAME_ANALYSER_DEFAULT_THRESHOLD;
    return a;
}

void frame_analyser_free(FrameAnalyser* a) {
    if (!a) return;
    free(a->previous);
    free(a);
}

void frame_analyser_set_threshold(FrameAnalyser* a, int value) {
    if (!a) return;
    a->threshold = value < 0 ? 0 : value > 255 ? 255 : value;
}

int frame_analyser_threshold(const FrameAnalyser* a) { return a ? a->threshold : 0; }

void frame_analyser_reset(FrameAnalyser* a) {
    if (!a) return;
    // Threshold, buffer and statistics survive a reset. The means need no clearing because the
    // next frame overwrites them while has_reference is 0.
    a->has_reference = 0;
    a->blended_run = 0;
    a->direction = 0;
    a->hold = 0;
}

int frame_analyser_process(FrameAnalyser* a, uint32_t* pixels, int width, int height, int stride) {
    if (!a || !pixels || width <= 0 || height <= 0 || a->threshold == 0) return 0;
    if (static_cast<int64_t>(stride) < static_cast<int64_t>(width) * 4) return 0;
    if (!a->previous || width != a->width || height != a->height) {
        const size_t need = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (!a->previous || a->capacity < need) {
            auto* grown = static_cast<uint8_t*>(realloc(a->previous, need * 4));
            // A failed realloc keeps the old block, and size and capacity are still unchanged, so
            // the next frame simply tries again.
            if (!grown) return 0;
            a->previous = grown;
            a->capacity = need;
        }
        a->width = width;
        a->height = height;
        frame_analyser_reset(a);
    }
    ++a->frames_analysed;
    int32_t mean[3];
    mean_colour(pixels, width, height, stride, mean);

    if (!a->has_reference) {
        count_down(a);
        memcpy(a->last_mean, mean, sizeof mean);
        memcpy(a->reference_mean, mean, sizeof mean);
        copy_in(a, pixels, width, height, stride);
        a->has_reference = 1;
        a->blended_run = 0;
        return 0;
    }

    // This compares the means of two successive input frames, before any blending. The largest
    // channel move decides the size and the sum decides the direction; moves of +20, -20 and 0
    // have no direction.
    int change = 0, sum = 0;
    for (int c = 0; c < 3; ++c) {
        const int d = mean[c] - a->last_mean[c];
        sum += d;
        if (abs(d) > change) change = abs(d);
    }
    if (change > a->largest_change) a->largest_change = change;
    if (change >= a->threshold && sum != 0) {
        const int sign = sum > 0 ? 1 : -1;
        if (a->direction != 0 && a->direction != sign) {
            // Only the reversal that opens the window counts as a flash; later ones just refill
            // the hold. Black, white, black gives direction +1, then a reversal with flashes = 1
            // and hold = 44.
            if (a->hold == 0) ++a->flashes;
            a->hold = FRAME_ANALYSER_FLASH_HOLD;
            a->direction = sign;
        } else {
            a->direction = sign;
            count_down(a);
        }
    } else {
        count_down(a);
    }
    memcpy(a->last_mean, mean, sizeof mean);

    int v = 0;
    for (int c = 0; c < 3; ++c) {
        const int d = abs(mean[c] - a->reference_mean[c]);
        if (d > v) v = d;
    }
    // The distance here is to the last output, not the last input. After two blended frames with
    // no flashing window open, the picture is let through, so a real scene change is not delayed
    // further.
    if (v <= a->threshold || (a->blended_run > 1 && a->hold == 0)) {
        a->blended_run = 0;
        copy_in(a, pixels, width, height, stride);
        memcpy(a->reference_mean, mean, sizeof mean);
        return 0;
    }
    // v is above a non-zero threshold here, so the division is defined. Threshold 12 and v = 120
    // give g = 25, which moves the mean by about 11.7, just under the threshold.
    int g = a->threshold * 256 / v;
    if (g < 1) g = 1;
    if (g > 255) g = 255;
    blend(a, pixels, width, height, stride, g);
    // The reference is measured again from the blended pixels, because the next frame is judged
    // against what was shown.
    mean_colour(pixels, width, height, stride, a->reference_mean);
    ++a->blended_run;
    ++a->frames_blended;
    return 1;
}

void frame_analyser_stats(const FrameAnalyser* a, FrameAnalyserStats* out) {
    if (!out) return;
    // Clearing first means a null analyser reports all zeros.
    memset(out, 0, sizeof *out);
    if (!a) return;
    out->frames_analysed = a->frames_analysed;
    out->frames_blended = a->frames_blended;
    out->flashes = a->flashes;
    out->largest_change = a->largest_change;
    out->flashing = a->hold > 0 ? 1 : 0;
}
