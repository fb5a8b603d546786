// S-DSP shadow mixer: the cubic voice mix, the level followers and the
// window verdicts that decide whether the shadow may replace the hardware
// mix (with a one-off gain calibration, and doubling patience after each
// degrade).
#include "apu/dsp_shadow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apu/dsp.h"
#include "apu/apu_internal.h"

namespace {

// Smoothing per sample: the follower closes 0.75% of its distance to the input, a time constant of
// about 133 samples. Over the 64 samples between two history entries it covers about 38% of a
// step.
constexpr float FOLLOW = 0.0075f;
constexpr double QUIET = 0.002;
constexpr double FLAT = 1e-10;
constexpr double NO_SPREAD = 1e-12;
// 56 entries are 3584 samples. Each lag leaves 1024 - 56 = 968 pairs to correlate.
constexpr uint32_t MAX_LAG = 56;  // entries, in steps of 2
constexpr uint32_t MAX_REQUIRED = 16;
constexpr int MAX_MISSES = 2;

bool fair_level(double h) { return h >= 0.55 && h <= 1.6; }

// Pearson correlation of hw[from..n) with shadow[from - lag ..) on one
// channel; false when either side has no spread.
bool pearson(const DspShadow* s, int ch, uint32_t lag, double* r) {
    // Starting at MAX_LAG keeps from + i - lag from going below zero and tests the same hardware
    // entries at each lag. Only a shadow that runs ahead of the hardware is searched for.
    const uint32_t from = MAX_LAG;
    const uint32_t n = DSP_SHADOW_HISTORY - from;
    double ma = 0, mb = 0;
    for (uint32_t i = 0; i < n; ++i) {
        ma += s->hw_history[from + i][ch];
        mb += s->shadow_history[from + i - lag][ch];
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const double a = s->hw_history[from + i][ch] - ma;
        const double b = s->shadow_history[from + i - lag][ch] - mb;
        sab += a * b;
        saa += a * a;
        sbb += b * b;
    }
    // Avoids a division by zero. *r stays unset here, so the caller must check the result before
    // reading it.
    if (saa <= NO_SPREAD || sbb <= NO_SPREAD) return false;
    *r = sab / std::sqrt(saa * sbb);
    return true;
}

int pass(DspShadow* s) {
    if (s->trusted) {
        // A pass takes back one miss instead of clearing them all: fail, fail, pass, fail, fail
        // counts 1, 2, 1, 2, 3 and degrades.
        if (s->misses > 0) s->misses--;
    } else if (++s->passes >= s->required_passes) {
        s->trusted = 1;
        s->misses = 0;
    }
    return 1;
}

int fail(DspShadow* s, double c, double h) {
    s->last_window_uncorrelated = (c < 0.5 && fair_level(h)) ? 1 : 0;
    if (!s->trusted) {
        // Before trust, one failure restarts the count. Windows without a verdict reach neither
        // pass nor fail, so they do not break a run.
        s->passes = 0;
        return 2;
    }
    if (++s->misses > MAX_MISSES) {
        snprintf(s->message, sizeof s->message,
                 "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)", c, h);
        // Patience goes 1, 2, 4, 8, 16 and stays at 16, which is about 33 s of passing windows.
        // The message waits until dsp_shadow_mix prints and clears it.
        s->required_passes = s->required_passes * 2 > MAX_REQUIRED ? MAX_REQUIRED : s->required_passes * 2;
        s->trusted = 0;
        s->passes = 0;
        s->misses = 0;
        s->degrades++;
    }
    return 2;
}

// The first correlated windows measure the level ratio; three close ones
// fix the gain. Until six samples were taken a window gives no verdict.
int calibrate(DspShadow* s, double c, double h) {
    // A ratio already near 1 passes without setting calibrated, so a later window can still
    // measure the gain.
    if (h >= 0.85 && h <= 1.15) return pass(s);
    if ((h > 1.15 && h <= 5.0) || (h >= 0.2 && h < 0.85)) {
        if (s->ratio_count < 6) {
            // The samples form a ring of three, so from the third on each new ratio is tested with
            // the two before it.
            s->ratio_samples[s->ratio_count % 3] = static_cast<float>(h);
            s->ratio_count++;
            if (s->ratio_count >= 3) {
                const double m = (s->ratio_samples[0] + s->ratio_samples[1] + s->ratio_samples[2]) / 3.0;
                bool close = true;
                for (float r : s->ratio_samples) close = close && std::fabs(r - m) <= 0.1 * m;
                if (close) {
                    // Ratios 0.48, 0.50 and 0.52 give m = 0.5, each within 0.05 of it, so a gain
                    // of 1 becomes 2.
                    double g = s->gain / m;
                    g = g < 0.25 ? 0.25 : g > 4.0 ? 4.0 : g;
                    s->gain = static_cast<float>(g);
                    s->calibrated = 1;
                    s->misses = 0;
                }
            }
            return 0;
        }
        // Six samples never agreed: the gain stays as it is and the ratio is judged directly, so
        // 1.3 passes and 2.0 fails.
        return fair_level(h) ? pass(s) : fail(s, c, h);
    }
    return fail(s, c, h);
}

int analyse_window(DspShadow* s) {
    // Reset before any return, so that the next entry starts a new window at index 0 whatever the
    // verdict.
    s->history_count = 0;
    double hw_sum = 0, sh_sum = 0;
    for (uint32_t i = 0; i < DSP_SHADOW_HISTORY; ++i) {
        hw_sum += s->hw_history[i][0] + s->hw_history[i][1];
        sh_sum += s->shadow_history[i][0] + s->shadow_history[i][1];
    }
    const double g = hw_sum / (2.0 * DSP_SHADOW_HISTORY);
    // Too quiet to judge: passes and misses stay untouched, and the division below never sees a
    // level near zero.
    if (g < QUIET) return 0;
    const double h = sh_sum / (2.0 * DSP_SHADOW_HISTORY) / g;
    double var = 0;
    for (uint32_t i = 0; i < DSP_SHADOW_HISTORY; ++i)
        for (int ch = 0; ch < 2; ++ch) {
            const double d = s->hw_history[i][ch] - g;
            var += d * d;
        }
    var /= DSP_SHADOW_HISTORY;
    const bool flat = var <= FLAT;
    double c = 1.0;
    bool correlated = true;
    // A steady hardware level has no shape to correlate, so c stays 1 and the level ratio alone
    // decides.
    if (!flat) {
        correlated = false;
        c = 0.0;
        for (uint32_t lag = 0; lag <= MAX_LAG; lag += 2) {
            double sum = 0;
            int counted = 0;
            for (int ch = 0; ch < 2; ++ch) {
                double r;
                if (pearson(s, ch, lag, &r)) {
                    sum += r;
                    counted++;
                }
            }
            if (!counted) continue;
            const double v = sum / counted;
            // The first measured lag replaces the initial 0 even when negative; after that the
            // best channel average wins.
            if (!correlated || v > c) c = v;
            correlated = true;
        }
    }
    s->last_correlation = static_cast<float>(c);
    s->last_ratio = static_cast<float>(h);
    // Calibration asks for 0.7; an uncalibrated window between 0.5 and 0.7 gets the ordinary check
    // below.
    if (!s->calibrated && (flat || c >= 0.7)) return calibrate(s, c, h);
    if (correlated && fair_level(h) && c >= 0.5) return pass(s);
    return fail(s, c, h);
}

inline float follow(float f, float x) { return f + FOLLOW * (std::fabs(x) - f); }

inline int clamp16(float v) {
    const long t = static_cast<long>(v);  // truncation toward zero
    return t < -32768 ? -32768 : t > 32767 ? 32767 : static_cast<int>(t);
}

}  // namespace

DspShadow* dsp_shadow_create() {
    if (!dsp_shadow_env_armed()) return nullptr;
    DspShadow* s = static_cast<DspShadow*>(calloc(1, sizeof(DspShadow)));
    if (!s) return nullptr;
    dsp_shadow_init(s);
    // Must follow dsp_shadow_init, which clears armed too; an unarmed shadow leaves the hardware
    // mix unchanged.
    s->armed = 1;
    fprintf(stderr,
            "[audio] SNES S-DSP shadow mixer ARMED (verified-enhancement; reverts to hardware mix on divergence)\n");
    return s;
}

void dsp_shadow_init(DspShadow* s) {
    if (!s) return;
    memset(s, 0, sizeof *s);
    s->gain = 1.0f;
    s->required_passes = 1;
}

void dsp_shadow_free(DspShadow* s) { free(s); }

int dsp_shadow_compare(DspShadow* s, float hw_left, float hw_right, float shadow_left, float shadow_right) {
    s->follower[0] = follow(s->follower[0], hw_left);
    s->follower[1] = follow(s->follower[1], hw_right);
    s->follower[2] = follow(s->follower[2], shadow_left);
    s->follower[3] = follow(s->follower[3], shadow_right);
    // The followers move on every call, but only each 64th call stores an entry.
    if (++s->decimation < DSP_SHADOW_DECIMATION) return 0;
    s->decimation = 0;
    const uint32_t k = s->history_count;
    s->hw_history[k][0] = s->follower[0];
    s->hw_history[k][1] = s->follower[1];
    s->shadow_history[k][0] = s->follower[2];
    s->shadow_history[k][1] = s->follower[3];
    // The 1024th entry triggers the analysis, which sets the count back to 0, so k stays inside
    // the arrays.
    if (++s->history_count < DSP_SHADOW_HISTORY) return 0;
    return analyse_window(s);
}

void dsp_shadow_mix(DspShadow* s, const Dsp* dsp, int left, int right, int* out_left, int* out_right) {
    *out_left = left;
    *out_right = right;
    if (!s || !s->armed || !dsp) return;
    const DspState& st = dsp->st;
    float sum_l = 0, sum_r = 0;
    // dsp_sample calls this after its voice loop, so envelope, position and ring have already
    // advanced.
    for (const DspVoice& v : st.voice) {
        // A silent envelope adds exactly nothing; most voices rest most of the time.
        if (v.env_level == 0) continue;
        float x;
        if (v.noise_on) {
            x = st.noise;
        } else {
            // Catmull-Rom through the next three decoded samples, the last
            // one repeated (Horner form); ×0.25 puts it at half the hardware
            // level, which the calibration takes out.
            const uint32_t i = v.buf_pos + (v.pos >> 12);
            const float t = static_cast<float>((v.pos >> 4) & 255) * (1.0f / 256.0f);
            const float p0 = v.buf[i + 1], p1 = v.buf[i + 2], p2 = v.buf[i + 3], p3 = p2;
            const float c3 = 3 * p1 - p0 - 3 * p2 + p3;
            const float c2 = 2 * p0 - 5 * p1 + 4 * p2 - p3;
            const float c1 = p2 - p0;
            x = (((c3 * t + c2) * t + c1) * t + 2 * p1) * 0.25f;
        }
        const float e = static_cast<float>(v.env_level) * (1.0f / 2048.0f) * x;
        // The same scale as the hardware's >> 6, but without its clamp after each voice; the sum
        // is limited only at the output.
        sum_l += static_cast<float>(v.voll) * (1.0f / 64.0f) * e;
        sum_r += static_cast<float>(v.volr) * (1.0f / 64.0f) * e;
    }
    const float sl = static_cast<float>(st.mvoll) * (1.0f / 128.0f) * s->gain * sum_l;
    const float sr = static_cast<float>(st.mvolr) * (1.0f / 128.0f) * s->gain * sum_r;
    constexpr float k_unit = 1.0f / 32768.0f;
    // Runs while trusted too, since that is how divergence is noticed. A change of trust takes
    // effect on this same sample.
    dsp_shadow_compare(s, static_cast<float>(left) * k_unit, static_cast<float>(right) * k_unit, sl * k_unit,
                       sr * k_unit);
    if (s->message[0]) {
        fprintf(stderr, "[audio] SNES S-DSP shadow DEGRADED: %s\n", s->message);
        s->message[0] = 0;
    }
    if (s->trusted) {
        *out_left = clamp16(sl);
        *out_right = clamp16(sr);
    }
}
