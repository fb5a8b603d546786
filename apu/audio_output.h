// State of the host audio output (the resampler from the S-DSP's 32,040 Hz
// ring to the host rate, with rate control, fades and the pause crossfade).
// The runtime writes these fields directly, under the audio lock, at a hard
// reset and after loading a state from a file.
#pragma once

#include <cstdint>

struct AudioOutputState {
    double output_rate;      // Hz; initially 32,040
    uint8_t waiting;         // no ring frames consumed while set; initially 1
    double smoothed_fill;    // frames; -1 means no measurement yet
    double phase;            // fractional ring position carried between blocks
    int32_t fade_in_active;
    int32_t fade_in_counter;
    int32_t fade_out_remaining;
    int16_t last_left, last_right;    // last frame taken from the ring
    uint8_t paused;
    int32_t resume_hold;
    int32_t crossfade_remaining;
    int16_t crossfade_left, crossfade_right;
    int16_t block_last_left, block_last_right;  // last frame of the previous block
};

extern AudioOutputState g_audio_output;

constexpr uint32_t AUDIO_TARGET_FILL = 2136;
constexpr int32_t AUDIO_FADE_FRAMES = 64;
constexpr int32_t AUDIO_CROSSFADE_FRAMES = 128;

// The start state of the resampler: phase 0, waiting, no fill measurement,
// fade-in from 0, a 64-frame fade-out of the last frame. With `hard` the
// pause state (pause flag, resume hold, crossfade, held frames) is cleared too.
void audio_output_restart(AudioOutputState* o, bool hard);

// Sets the output rate when 8000 <= hz <= 192000; other values keep the
// previous rate (32,040 Hz until first set).
void audio_set_output_rate(int hz);
double audio_output_rate();
// Fills `frames` interleaved stereo frames at the output rate from the
// S-DSP ring, with the fades, the extra mixers and the pause crossfade.
// Takes the audio lock for its whole run. Returns 0.
int audio_render(int16_t* out, int frames, int channels);
// Pause (1) and resume (0) with the crossfade from the last frame heard.
int audio_set_paused(uint8_t paused);
// Ring frames consumed per output frame at a smoothed ring fill: 32,040 /
// rate, steered by at most 0.5 % towards a fill of AUDIO_TARGET_FILL.
double audio_output_step(double smoothed_fill, double output_rate);
