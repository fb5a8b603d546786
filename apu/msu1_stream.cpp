// MSU-1 track stream: reads the playing track's 44,100 Hz frames and mixes
// them, linearly resampled to the host output rate and scaled by the volume,
// into each output block. A few source frames past the block's end are
// carried to the next block so that blocks join without a seam.
#include <cstdlib>
#include <cstring>

#include "apu/audio_output.h"
#include "apu/msu1.h"
#include "apu/msu1_internal.h"
#include "apu/apu_internal.h"

namespace {

constexpr int32_t MAX_CARRIED = 8;

bool grow_source(uint32_t need) {
    Msu1& m = g_msu1;
    if (need <= m.source_frames) return true;
    // Headroom, so that blocks whose need differs by a frame or two do not
    // reallocate every time.
    const uint64_t want = static_cast<uint64_t>(need) + need / 4 + 16;
    if (want > UINT32_MAX / 4) return false;
    void* p = realloc(m.source, want * 2 * sizeof(int16_t));
    if (!p) return false;
    m.source = static_cast<int16_t*>(p);
    m.source_frames = static_cast<uint32_t>(want);
    return true;
}

// Reads up to `n` frames into `dst`; returns the frames read. Whole frames
// only: a file that ends inside a frame ends before it.
uint32_t read_frames(int16_t* dst, uint32_t n) {
    FILE* f = g_msu1.track_file;
    const size_t got = fread(dst, 4, n, f);
    // The file is little-endian; decode in place (each frame keeps its 4 bytes).
    uint8_t* b = reinterpret_cast<uint8_t*>(dst);
    for (size_t i = 0; i < got * 2; ++i) {
        const uint16_t u = static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
        int16_t s;
        memcpy(&s, &u, sizeof s);
        dst[i] = s;
    }
    return static_cast<uint32_t>(got);
}

// Fills source frames [from, need) from the track, looping once per call
// with repeat. Stops the track and zeroes the rest when it cannot go on.
void fill_source(uint32_t from, uint32_t need) {
    Msu1& m = g_msu1;
    bool looped = false;
    uint32_t at = from;
    while (at < need) {
        at += read_frames(m.source + 2 * static_cast<size_t>(at), need - at);
        if (at >= need) break;
        if (m.repeat && !looped) {
            looped = true;
            // 64-bit: a loop point near 2^32 frames lies far past any file;
            // the read after the seek then ends at once and playback stops.
            const uint64_t off = static_cast<uint64_t>(m.data_offset) + 4ull * m.loop_point;
            if (off <= static_cast<uint64_t>(INT64_MAX) && fseeko(m.track_file, static_cast<off_t>(off), SEEK_SET) == 0)
                continue;
        }
        m.playing = 0;
        memset(m.source + 2 * static_cast<size_t>(at), 0, (need - at) * 2 * sizeof(int16_t));
        break;
    }
}

inline int16_t sat16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace

void msu1_stream(int16_t* out, int frames) {
    Msu1& m = g_msu1;
    if (!out || !msu1_active() || !m.playing || !m.track_file || frames <= 0) return;
    const double r = audio_output_rate();
    const double step = r < 1.0 ? 1.0 : MSU1_TRACK_HZ / r;
    const double span = (frames - 1) * step + m.position;
    int64_t need64 = static_cast<int64_t>(span) + 2;
    if (need64 < 2) need64 = 2;
    if (need64 > static_cast<int64_t>(UINT32_MAX / 8)) return;
    const uint32_t need = static_cast<uint32_t>(need64);
    if (!grow_source(need)) return;

    const uint32_t carried = static_cast<uint32_t>(m.carried) < need ? static_cast<uint32_t>(m.carried) : need;
    memcpy(m.source, m.carried_frames, carried * 2 * sizeof(int16_t));
    fill_source(carried, need);

    if (m.volume != 0) {
        const int32_t vol = m.volume;
        const int16_t* src = m.source;
        for (int i = 0; i < frames; ++i) {
            const double h = i * step + m.position;
            const uint32_t k = static_cast<uint32_t>(h);
            const double f = h - k;
            const uint32_t k0 = k < need - 1 ? k : need - 1;
            const uint32_t k1 = k + 1 < need - 1 ? k + 1 : need - 1;
            for (int c = 0; c < 2; ++c) {
                const int32_t s0 = src[2 * k0 + c];
                const int32_t s1 = src[2 * k1 + c];
                const int32_t s = static_cast<int32_t>((s1 - s0) * f + s0);
                int16_t& o = out[2 * i + c];
                o = sat16(o + vol * s / 255);
            }
        }
    }

    const double end = frames * step + m.position;
    uint32_t used = static_cast<uint32_t>(end);
    if (used > need) used = need;
    uint32_t keep = need - used;
    if (keep > MAX_CARRIED) keep = MAX_CARRIED;
    memcpy(m.carried_frames, m.source + 2 * static_cast<size_t>(used), keep * 2 * sizeof(int16_t));
    m.carried = static_cast<int32_t>(keep);
    m.position = end - used;
}
