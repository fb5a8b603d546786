// S-DSP shadow mixer: an optional second mix of the eight voices in floating
// point with cubic instead of Gaussian interpolation. It runs beside the
// hardware mix, compares the two level envelopes over windows of 1024 × 64
// samples (about 2.05 s), and while it agrees its result replaces the
// hardware main mix; three failed windows in a row make it step back and
// say why. Armed only by `ORVIK_AUDIO_SHADOW` (anything but exactly "0"),
// looked at each time a Dsp is created. Nothing of it is saved in states.
#pragma once

#include <cstdint>

struct Dsp;

constexpr uint32_t DSP_SHADOW_HISTORY = 1024;  // entries per window
constexpr uint32_t DSP_SHADOW_DECIMATION = 64; // samples per entry
constexpr uint32_t DSP_SHADOW_MESSAGE = 160;

struct DspShadow {
    float follower[4];  // |hw left|, |hw right|, |shadow left|, |shadow right|, smoothed
    float hw_history[DSP_SHADOW_HISTORY][2];
    float shadow_history[DSP_SHADOW_HISTORY][2];
    uint32_t history_count;
    uint32_t decimation;
    int32_t misses;  // failed windows in a row while trusted
    float gain;      // applied to the shadow mix
    uint8_t calibrated;
    float ratio_samples[3];
    uint32_t ratio_count;
    uint8_t trusted;  // the shadow output replaces the hardware main mix
    uint32_t required_passes;
    uint32_t passes;
    uint64_t degrades;
    char message[DSP_SHADOW_MESSAGE];  // pending "degraded" reason, empty when none
    float last_correlation;
    float last_ratio;
    uint8_t last_window_uncorrelated;  // last failing window: correlation < 0.5 at a fair level
    uint32_t armed;
};

// Whether ORVIK_AUDIO_SHADOW arms the shadow: set and not exactly "0".
// Read afresh at each call, so that every Dsp created looks again.
bool dsp_shadow_env_armed();
// Reads ORVIK_AUDIO_SHADOW: null when unset or exactly "0" (or without
// memory); otherwise an armed shadow, announced with one line on stderr.
DspShadow* dsp_shadow_create();
void dsp_shadow_init(DspShadow* s);  // all zero, gain 1, one pass required
void dsp_shadow_free(DspShadow* s);
// Given the hardware main mix (after the main volumes, before echo), sets
// the outputs to it, or to the shadow mix while the shadow is trusted.
void dsp_shadow_mix(DspShadow* s, const Dsp* dsp, int left, int right, int* out_left, int* out_right);
// Feeds one sample's levels (each already divided by 32768). Returns 0 while
// collecting or without a verdict, 1 for a passing window, 2 for a failing one.
int dsp_shadow_compare(DspShadow* s, float hw_left, float hw_right, float shadow_left, float shadow_right);
