// Host audio output: converts the S-DSP's 32,040 Hz output ring to the host
// rate by linear interpolation, steering the step by at most 0.5 % so that
// the ring stays near 2136 frames, fading out on underrun and back in once
// enough has built up, mixing the extra streams in and crossfading after a
// pause. The only consumer of the ring.
#include "apu/audio_output.h"

#include "apu/apu.h"
#include "apu/apu_internal.h"
#include "apu/audio_trace.h"
#include "apu/clip_mixer.h"
#include "apu/msu1.h"
#include "apu/dsp.h"
#include "core/util/audio_lock.h"

// Each audio_render call works out the block in one order: update the averaged ring fill, turn it
// into a step, interpolate what the ring can supply, fade over any shortfall, add the extras, then
// crossfade. This shared state carries the position between ring frames, the fades and the last
// samples from one call to the next. It starts in the waiting state, and an underrun or a restart
// returns it there. audio_set_paused works on the same state under the same lock, arming the
// crossfade that the next rendered blocks play out.
AudioOutputState g_audio_output = {
    .output_rate = double(DSP_OUTPUT_HZ),
    .waiting = 1,
    .smoothed_fill = -1.0,
    .phase = 0.0,
    .fade_in_active = 1,
    .fade_in_counter = 0,
    .fade_out_remaining = AUDIO_FADE_FRAMES,
};


namespace {
constexpr double k_ring_rate = double(DSP_OUTPUT_HZ);
// Used twice: as the share of the gap the averaged fill closes per call, and as the gain from
// relative fill error to step.
constexpr double k_smoothing = 0.05;
constexpr double k_max_correction = 0.005;
// Counts audio_set_paused(0) calls that trimmed nothing, not audio frames; each trim starts the
// count again.
constexpr int32_t k_resume_hold_calls = 30;

// Releases the lock on every return path; copying is deleted because a copy would unlock a second
// time.
struct AudioLock {
    AudioLock() { audio_lock(); }
    ~AudioLock() { audio_unlock(); }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

// One frame of the fade-out from the last ring frame: 63/64 down to 0/64,
// then silence. The count carries over between blocks.
void fade_out_frame(AudioOutputState* o, int16_t* frame) {
    if (o->fade_out_remaining > 0) {
        int32_t c = --o->fade_out_remaining;
        frame[0] = static_cast<int16_t>(o->last_left * c / AUDIO_FADE_FRAMES);
        frame[1] = static_cast<int16_t>(o->last_right * c / AUDIO_FADE_FRAMES);
        // The held frame is spent, so a later fade-out with no new ring audio in between starts
        // from silence, not from an old level.
        if (c == 0) o->last_left = o->last_right = 0;
    } else {
        frame[0] = frame[1] = 0;
    }
}

void mix_extras(int16_t* out, int n, int channels) {
    // The MSU-1 track and the PCM clips add into each block.
    msu1_stream(out, n);
    clip_mixer_mix(out, n, static_cast<int>(g_audio_output.output_rate + 0.5), channels);
}

// b - a is computed as int, so opposite extremes do not overflow, and with f in [0, 1) the result
// stays between a and b.
int16_t lerp(int16_t a, int16_t b, double f) { return static_cast<int16_t>(a + (b - a) * f); }
}  // namespace

// Both kinds keep last_left and last_right, so sound cut off by a restart still fades out. Only a
// hard restart also drops the pause, hold and crossfade state.
void audio_output_restart(AudioOutputState* o, bool hard) {
    o->phase = 0.0;
    o->waiting = 1;
    o->smoothed_fill = -1.0;
    o->fade_in_active = 1;
    o->fade_in_counter = 0;
    o->fade_out_remaining = AUDIO_FADE_FRAMES;
    if (hard) {
        o->paused = 0;
        o->resume_hold = 0;
        o->crossfade_remaining = 0;
        o->crossfade_left = o->crossfade_right = 0;
        o->block_last_left = o->block_last_right = 0;
    }
}

void audio_set_output_rate(int hz) {
    // A rate outside the range is ignored and the previous one stays in force.
    if (hz >= 8000 && hz <= 192000) g_audio_output.output_rate = hz;
}

double audio_output_rate() { return g_audio_output.output_rate; }

double audio_output_step(double smoothed_fill, double output_rate) {
    // The correction reaches its limit when the fill is 10 % off target. At a fill of 2243 the
    // factor is about 1.0025, so the ring drains slightly faster; from about 2350 up it stays at
    // 1.005.
    double factor = 1.0 + k_smoothing * (smoothed_fill - AUDIO_TARGET_FILL) / AUDIO_TARGET_FILL;
    if (factor > 1.0 + k_max_correction) factor = 1.0 + k_max_correction;
    if (factor < 1.0 - k_max_correction) factor = 1.0 - k_max_correction;
    return (k_ring_rate / output_rate) * factor;
}

// Writes n interleaved stereo frames, 2 * n samples; channels is only handed on to the clip mixer.
int audio_render(int16_t* out, int n, int channels) {
    AudioLock lock;
    AudioOutputState* o = &g_audio_output;
    if (n <= 0 || !out) {
        mix_extras(out, n, channels);
        return 0;
    }
    const uint32_t pending = dsp_ring_pending();
    int m = 0;
    bool produce = true;
    if (o->waiting) {
        // Both conditions must hold before sound resumes: a full enough ring and a finished
        // fade-out. Otherwise the whole block is fade or silence, even if the fade ends partway
        // through it.
        if (pending < AUDIO_TARGET_FILL || o->fade_out_remaining != 0) {
            for (int i = 0; i < n; ++i) fade_out_frame(o, out + 2 * i);
            audio_trace_priming(pending);
            produce = false;
        } else {
            o->waiting = 0;
            o->fade_in_active = 1;
            o->fade_in_counter = 0;
            o->smoothed_fill = pending;
        }
    } else if (o->smoothed_fill < 0) {
        o->smoothed_fill = pending;
    } else {
        // With an average of 2136 and 2336 frames pending, the new average is 2146, so a burst
        // shifts the pitch only gradually.
        o->smoothed_fill += k_smoothing * (pending - o->smoothed_fill);
    }

    if (produce) {
        const double step = audio_output_step(o->smoothed_fill, o->output_rate);
        const double phase = o->phase;
        // The last output frame reads ring frames k and k + 1, hence the 2. For n = 512, step
        // 0.6675 and phase 0, it falls at 341.09 and needs 343 frames.
        const uint64_t need = static_cast<uint64_t>((n - 1) * step + phase) + 2;
        if (pending >= need) {
            m = n;
        } else if (pending <= 1 || (static_cast<double>(pending) - 2.0) - phase <= 0.0) {
            m = 0;
        } else {
            // Counts the output positions that still have a right-hand neighbour: 10 pending
            // frames at step 0.6675 and phase 0 give 8 / 0.6675 = 11.98, so 12 frames.
            int64_t can = static_cast<int64_t>(((static_cast<double>(pending) - 2.0) - phase) / step) + 1;
            m = can < n ? static_cast<int>(can) : n;
        }
        for (int i = 0; i < m; ++i) {
            const double t = i * step + phase;
            const uint32_t k = static_cast<uint32_t>(t);
            const double f = t - k;
            int16_t al, ar, bl, br;
            dsp_ring_peek(k, &al, &ar);
            dsp_ring_peek(k + 1, &bl, &br);
            int16_t left = lerp(al, bl, f), right = lerp(ar, br, f);
            if (o->fade_in_active) {
                const int32_t g = o->fade_in_counter < AUDIO_FADE_FRAMES ? o->fade_in_counter : AUDIO_FADE_FRAMES;
                left = static_cast<int16_t>(left * g / AUDIO_FADE_FRAMES);
                right = static_cast<int16_t>(right * g / AUDIO_FADE_FRAMES);
                if (++o->fade_in_counter > AUDIO_FADE_FRAMES - 1) o->fade_in_active = 0;
            }
            out[2 * i] = left;
            out[2 * i + 1] = right;
        }
        if (m > 0) {
            // Taken after the fade-in gain, so a following fade-out continues from the level
            // actually put out.
            o->last_left = out[2 * (m - 1)];
            o->last_right = out[2 * (m - 1) + 1];
            const double end = m * step + phase;
            const uint32_t consumed = static_cast<uint32_t>(end);
            dsp_ring_consume(consumed);
            // The fraction carries into the next block to keep the waveform continuous: 512 steps
            // of 0.6675 end at 341.76, consuming 341 frames and leaving 0.76.
            o->phase = end - consumed;
        }
        if (m < n) {
            o->fade_in_active = 1;
            o->fade_in_counter = 0;
            o->waiting = 1;
            o->phase = 0.0;
            o->fade_out_remaining = AUDIO_FADE_FRAMES;
            audio_trace_underflow(pending, static_cast<uint32_t>(n - m));
            for (int i = m; i < n; ++i) fade_out_frame(o, out + 2 * i);
        }
    }

    // Mixed in after the fades, so the extras keep playing at full level while the ring is priming
    // or has run dry.
    mix_extras(out, n, channels);
    for (int i = 0; i < n && o->crossfade_remaining > 0; ++i) {
        const int32_t c = --o->crossfade_remaining;
        // The held frame's weight c falls to 0 as the live weight rises to the full count, and a
        // short block leaves the rest to the next call.
        const int32_t live = AUDIO_CROSSFADE_FRAMES - c;
        out[2 * i] = static_cast<int16_t>((out[2 * i] * live + o->crossfade_left * c) / AUDIO_CROSSFADE_FRAMES);
        out[2 * i + 1] =
            static_cast<int16_t>((out[2 * i + 1] * live + o->crossfade_right * c) / AUDIO_CROSSFADE_FRAMES);
    }
    // Unlike last_left, this includes the extras and the crossfade, which is the level a resume
    // has to blend from.
    o->block_last_left = out[2 * (n - 1)];
    o->block_last_right = out[2 * (n - 1) + 1];
    return 0;
}

int audio_set_paused(uint8_t paused) {
    AudioOutputState* o = &g_audio_output;
    if (paused) {
        AudioLock lock;
        // Only the first pause call cancels the hold and crossfade; repeated ones change nothing.
        if (!o->paused) {
            o->resume_hold = 0;
            o->crossfade_remaining = 0;
        }
        o->paused = 1;
        return 0;
    }
    // Once running with the hold used up, repeated unpause calls return without taking the lock.
    if (!o->paused && o->resume_hold <= 0) return 0;
    AudioLock lock;
    if (o->paused) {
        o->crossfade_left = o->block_last_left;
        o->crossfade_right = o->block_last_right;
        o->crossfade_remaining = AUDIO_CROSSFADE_FRAMES;
        o->resume_hold = k_resume_hold_calls;
    }
    // For a while after a resume the ring is held near its target, so the
    // sound that piled up during the pause does not play late.
    const uint32_t dropped = dsp_ring_trim(AUDIO_TARGET_FILL);
    if (dropped) {
        audio_trace_trim(dropped, dsp_ring_pending());
        // Trimming makes a jump in the waveform, so it is covered by a new crossfade and the hold
        // starts over.
        o->crossfade_remaining = AUDIO_CROSSFADE_FRAMES;
        o->resume_hold = k_resume_hold_calls;
        o->crossfade_left = o->block_last_left;
        o->crossfade_right = o->block_last_right;
    } else {
        --o->resume_hold;
    }
    o->paused = 0;
    return 0;
}
