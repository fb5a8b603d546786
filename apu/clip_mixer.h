// PCM clip mixer: host code's own 16-bit sounds on top of the console's
// audio. Up to 64 loaded clips (16 MiB of samples in all) and 8 voices, each
// with volume, pitch and an optional loop, mixed into every host output
// block by `audio_render`.
//
// Clip ids are 1-64. A voice handle is (voice index + 1) | (serial << 4) in
// 31 bits; it stays valid while that voice plays the sound it was given for,
// so a handle whose voice was stolen or stopped is refused, never reused.
//
// Every function takes the audio lock except `clip_mixer_mix` (its caller
// holds it) and `clip_mixer_stop_all_count`.
#pragma once

#include <cstdint>

constexpr uint32_t CLIP_MIXER_CLIPS = 64;
constexpr uint32_t CLIP_MIXER_VOICES = 8;
constexpr uint64_t CLIP_MIXER_BUDGET = 16u * 1024 * 1024;  // bytes of samples
constexpr int CLIP_MIXER_UNITY = 100;                      // volume 0-200
constexpr int CLIP_MIXER_NORMAL_PITCH = 1024;              // pitch 256-4096

// Copies `frames` frames (interleaved when stereo) of `channels` (1 or 2)
// at `rate` (8000-192000 Hz). Returns the clip id, or 0 when refused: no
// samples, no frames, a bad rate or channel count, over the budget, no free
// slot, or the copy cannot be allocated.
uint32_t clip_mixer_load(const int16_t* samples, uint32_t frames, uint32_t rate, uint32_t channels);
// Stops every voice playing the clip and frees it; unknown ids are ignored.
void clip_mixer_unload(uint32_t clip_id);
// Plays the clip once; 1 when a voice took it.
int clip_mixer_play(uint32_t clip_id, int volume);
// Plays the clip once; the voice handle, or 0.
uint32_t clip_mixer_play_voice(uint32_t clip_id, int volume);
// Plays frames start..end-1 of the clip over and over after a first run from
// frame 0 (end 0 or past the clip means the clip's end). Refused (0) when
// the loop would be shorter than 2 frames.
uint32_t clip_mixer_play_loop(uint32_t clip_id, int volume, uint32_t loop_start, uint32_t loop_end);
int clip_mixer_set_volume(uint32_t handle, int volume);  // clamped to 0-200
int clip_mixer_set_pitch(uint32_t handle, int pitch);    // clamped to 256-4096
void clip_mixer_stop(uint32_t handle);
int clip_mixer_voice_active(uint32_t handle);
void clip_mixer_stop_all();
uint32_t clip_mixer_stop_all_count();
// Adds the playing voices into `out` (`frames` frames of `channels` 1 or 2
// interleaved samples at `rate` Hz), saturating each sample. Nothing happens
// for a null block, frames <= 0, a rate outside 8000-192000 or other channel
// counts.
void clip_mixer_mix(int16_t* out, int frames, int rate, int channels);
