// PCM clip mixer: clip slots with a byte budget, voice choice with stealing,
// handles that go stale, and the per-block mix with linear interpolation.
#include "apu/clip_mixer.h"

#include <cstdlib>
#include <cstring>

#include "apu/apu_internal.h"
#include "core/util/audio_lock.h"

namespace {

constexpr uint32_t MIN_RATE = 8000;
constexpr uint32_t MAX_RATE = 192000;
constexpr uint32_t SERIAL_MASK = 0x7FFFFFF;  // 27 bits
constexpr uint32_t HANDLE_MASK = 0x7FFFFFFF;

struct PcmClip {
    int16_t* samples;  // interleaved when stereo; null marks a free slot
    uint32_t frames;
    uint32_t rate;      // Hz
    uint32_t channels;  // 1 or 2
};

struct ClipVoice {
    uint32_t clip_id;    // 0 = free
    uint64_t position;   // frames, 32.32 fixed point
    uint32_t volume;     // 0-200, 100 = unity
    uint32_t pitch;      // 256-4096, 1024 = normal speed
    uint32_t loop;
    uint32_t loop_start;
    uint32_t loop_end;
    uint32_t serial;     // 27 bits
};

struct ClipMixer {
    PcmClip clips[CLIP_MIXER_CLIPS];
    int64_t bytes_used;
    ClipVoice voices[CLIP_MIXER_VOICES];
    uint32_t next_serial;
    uint32_t cursor;  // replacement cursor, 0-7
    uint32_t stop_all_count;
};

ClipMixer s_mix;

struct Lock {
    Lock() { audio_lock(); }
    ~Lock() { audio_unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

uint32_t clamp_u(int v, int lo, int hi) { return static_cast<uint32_t>(v < lo ? lo : v > hi ? hi : v); }

const PcmClip* clip_of(uint32_t id) {
    if (id == 0 || id > CLIP_MIXER_CLIPS) return nullptr;
    const PcmClip* c = &s_mix.clips[id - 1];
    return c->samples ? c : nullptr;
}

uint32_t handle_of(uint32_t index, const ClipVoice& v) { return ((index + 1) | (v.serial << 4)) & HANDLE_MASK; }

// The voice a handle names, or null when the handle is forged or stale.
ClipVoice* voice_of(uint32_t handle) {
    if (handle == 0 || handle > HANDLE_MASK) return nullptr;
    const uint32_t slot = handle & 15;
    if (slot == 0 || slot > CLIP_MIXER_VOICES) return nullptr;
    ClipVoice* v = &s_mix.voices[slot - 1];
    if (v->clip_id == 0 || v->serial != ((handle >> 4) & SERIAL_MASK)) return nullptr;
    return v;
}

uint32_t choose_voice() {
    for (uint32_t i = 0; i < CLIP_MIXER_VOICES; ++i)
        if (s_mix.voices[i].clip_id == 0) return i;
    // All busy: steal the first one-shot from the cursor on, looping voices
    // being the last resort, so that a held loop is not cut by a short blip.
    uint32_t chosen = s_mix.cursor % CLIP_MIXER_VOICES;
    for (uint32_t k = 0; k < CLIP_MIXER_VOICES; ++k) {
        const uint32_t i = (s_mix.cursor + k) % CLIP_MIXER_VOICES;
        if (!s_mix.voices[i].loop) {
            chosen = i;
            break;
        }
    }
    s_mix.cursor = (chosen + 1) % CLIP_MIXER_VOICES;
    return chosen;
}

// Starts a voice; the caller has checked the clip and the loop. Returns the handle.
uint32_t start_voice(uint32_t clip_id, int volume, uint32_t loop, uint32_t start, uint32_t end) {
    const uint32_t i = choose_voice();
    ClipVoice& v = s_mix.voices[i];
    v.clip_id = clip_id;
    v.position = 0;
    v.volume = clamp_u(volume, 0, 200);
    v.pitch = CLIP_MIXER_NORMAL_PITCH;
    v.loop = loop;
    v.loop_start = start;
    v.loop_end = end;
    v.serial = ++s_mix.next_serial & SERIAL_MASK;
    return handle_of(i, v);
}

// One frame of the clip at 32.32 position `pos` (p below the clip's frames):
// linear between frame p and p + 1, except on the last frame.
inline void clip_frame(const PcmClip& c, uint64_t pos, int32_t* a, int32_t* b) {
    const uint64_t p = pos >> 32;
    const int64_t f = static_cast<int64_t>(pos & 0xFFFFFFFFu);
    const bool last = p + 1 >= c.frames;
    const int16_t* s = c.samples + p * c.channels;
    const int32_t a0 = s[0];
    const int32_t b0 = c.channels == 2 ? s[1] : a0;
    if (last || f == 0) {
        *a = a0;
        *b = b0;
        return;
    }
    const int16_t* n = s + c.channels;
    const int32_t a1 = n[0];
    const int32_t b1 = c.channels == 2 ? n[1] : a1;
    // int64 division truncates toward zero, also for falling samples.
    *a = a0 + static_cast<int32_t>(f * (a1 - a0) / 4294967296LL);
    *b = b0 + static_cast<int32_t>(f * (b1 - b0) / 4294967296LL);
}

inline int16_t sat16(int32_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Position advance per output frame, 32.32 frames.
inline uint64_t step_of(const ClipVoice& v, const PcmClip& c, uint32_t out_rate) {
    const uint64_t base = (static_cast<uint64_t>(c.rate) << 32) / out_rate;
    const uint64_t pitch = v.pitch ? v.pitch : CLIP_MIXER_NORMAL_PITCH;
    return (base * pitch) >> 10;
}

// Moves the voice on by one output frame; false when it has finished.
inline bool advance(ClipVoice& v, const PcmClip& c, uint64_t inc) {
    uint64_t next = v.position + inc;
    if (next < v.position) return false;  // wrapped the 64-bit position
    if (v.loop) {
        if ((next >> 32) >= v.loop_end) {
            next -= static_cast<uint64_t>(v.loop_end - v.loop_start) << 32;
            const uint64_t p = next >> 32;
            if (p < v.loop_start || p >= v.loop_end) next = static_cast<uint64_t>(v.loop_start) << 32;
        }
    } else if ((next >> 32) >= c.frames) {
        return false;
    }
    v.position = next;
    return true;
}

}  // namespace

uint32_t clip_mixer_load(const int16_t* samples, uint32_t frames, uint32_t rate, uint32_t channels) {
    if (!samples || frames == 0 || rate < MIN_RATE || rate > MAX_RATE || (channels != 1 && channels != 2)) return 0;
    const uint64_t bytes = static_cast<uint64_t>(frames) * channels * sizeof(int16_t);
    if (bytes > CLIP_MIXER_BUDGET) return 0;
    Lock lock;
    if (static_cast<uint64_t>(s_mix.bytes_used) + bytes > CLIP_MIXER_BUDGET) return 0;
    for (uint32_t i = 0; i < CLIP_MIXER_CLIPS; ++i) {
        PcmClip& c = s_mix.clips[i];
        if (c.samples) continue;
        int16_t* copy = static_cast<int16_t*>(malloc(bytes));
        if (!copy) return 0;
        memcpy(copy, samples, bytes);
        c.samples = copy;
        c.frames = frames;
        c.rate = rate;
        c.channels = channels;
        s_mix.bytes_used += static_cast<int64_t>(bytes);
        return i + 1;
    }
    return 0;
}

void clip_mixer_unload(uint32_t clip_id) {
    Lock lock;
    if (!clip_of(clip_id)) return;
    for (ClipVoice& v : s_mix.voices)
        if (v.clip_id == clip_id) v.clip_id = 0;
    PcmClip& c = s_mix.clips[clip_id - 1];
    s_mix.bytes_used -= static_cast<int64_t>(static_cast<uint64_t>(c.frames) * c.channels * sizeof(int16_t));
    free(c.samples);
    c = PcmClip{};
}

uint32_t clip_mixer_play_voice(uint32_t clip_id, int volume) {
    Lock lock;
    if (!clip_of(clip_id)) return 0;
    return start_voice(clip_id, volume, 0, 0, 0);
}

int clip_mixer_play(uint32_t clip_id, int volume) { return clip_mixer_play_voice(clip_id, volume) ? 1 : 0; }

uint32_t clip_mixer_play_loop(uint32_t clip_id, int volume, uint32_t loop_start, uint32_t loop_end) {
    Lock lock;
    const PcmClip* c = clip_of(clip_id);
    if (!c) return 0;
    const uint32_t end = (loop_end != 0 && loop_end < c->frames) ? loop_end : c->frames;
    if (end < 2) return 0;
    const uint32_t start = loop_start >= end ? 0 : loop_start;
    if (end - start < 2) return 0;
    return start_voice(clip_id, volume, 1, start, end);
}

int clip_mixer_set_volume(uint32_t handle, int volume) {
    Lock lock;
    ClipVoice* v = voice_of(handle);
    if (!v) return 0;
    v->volume = clamp_u(volume, 0, 200);
    return 1;
}

int clip_mixer_set_pitch(uint32_t handle, int pitch) {
    Lock lock;
    ClipVoice* v = voice_of(handle);
    if (!v) return 0;
    v->pitch = clamp_u(pitch, 256, 4096);
    return 1;
}

void clip_mixer_stop(uint32_t handle) {
    Lock lock;
    ClipVoice* v = voice_of(handle);
    if (v) v->clip_id = 0;
}

int clip_mixer_voice_active(uint32_t handle) {
    Lock lock;
    return voice_of(handle) ? 1 : 0;
}

void clip_mixer_stop_all() {
    Lock lock;
    for (ClipVoice& v : s_mix.voices) v.clip_id = 0;
    s_mix.stop_all_count++;
    s_mix.cursor = 0;
}

uint32_t clip_mixer_stop_all_count() { return s_mix.stop_all_count; }

void clip_mixer_mix(int16_t* out, int frames, int rate, int channels) {
    if (!out || frames <= 0 || rate < static_cast<int>(MIN_RATE) || rate > static_cast<int>(MAX_RATE)) return;
    if (channels != 1 && channels != 2) return;
    const uint32_t out_rate = static_cast<uint32_t>(rate);
    // Voices are summed into a wide accumulator a chunk at a time and each
    // sample is saturated once, after every voice has added to it; the
    // voice-outer order lets the step be worked out once per voice.
    constexpr int CHUNK = 256;
    int32_t acc[2 * CHUNK];
    for (int from = 0; from < frames; from += CHUNK) {
        const int n = frames - from < CHUNK ? frames - from : CHUNK;
        int16_t* o = out + static_cast<size_t>(from) * static_cast<size_t>(channels);
        bool any = false;
        for (ClipVoice& v : s_mix.voices) {
            if (v.clip_id == 0) continue;
            const PcmClip* c = clip_of(v.clip_id);
            if (!c || (v.position >> 32) >= c->frames) {
                v.clip_id = 0;
                continue;
            }
            if (!any) {
                for (int k = 0; k < n * channels; ++k) acc[k] = o[k];
                any = true;
            }
            const uint64_t inc = step_of(v, *c, out_rate);
            const int32_t vol = static_cast<int32_t>(v.volume);
            for (int i = 0; i < n; ++i) {
                int32_t a, b;
                clip_frame(*c, v.position, &a, &b);
                if (channels == 1) {
                    acc[i] += c->channels == 2 ? vol * ((a + b) / 2) / 100 : vol * a / 100;
                } else {
                    acc[2 * i] += vol * a / 100;
                    acc[2 * i + 1] += vol * b / 100;
                }
                if (!advance(v, *c, inc)) {
                    v.clip_id = 0;
                    break;
                }
            }
        }
        if (any)
            for (int k = 0; k < n * channels; ++k) o[k] = sat16(acc[k]);
    }
}
