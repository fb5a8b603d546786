// The host audio output's state record; the resampler that uses it lives
// with the frontend-side audio output.
#include "apu/audio_output.h"

AudioOutputState g_audio_output = {
    .output_rate = 32040.0,
    .waiting = 1,
    .smoothed_fill = -1.0,
    .phase = 0.0,
    .fade_in_active = 1,
    .fade_in_counter = 0,
    .fade_out_remaining = AUDIO_FADE_FRAMES,
};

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
