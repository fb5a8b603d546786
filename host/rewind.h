// The rewind ring: a ring of recent complete console states, one every
// `interval` frames, each with a 128 x 112 thumbnail of the picture at that
// time. The player stops, steps back through the ring on a 512 x 176 rewind
// screen (time back, a timeline, six thumbnails) and resumes from the chosen
// snapshot, which drops every newer one.
//
// Environment (read by every `snes_rewind_init`, also after a shutdown):
// ORVIK_REWIND beginning with "0" disables rewind; ORVIK_REWIND_DEPTH
// (4..240) and ORVIK_REWIND_INTERVAL (1..60 frames) replace the host's
// request. Single-threaded, on the emulation thread between frames.
#pragma once

#include <cstdint>

#include "host/savemenu.h"

constexpr int32_t REWIND_SURFACE_W = 512;
constexpr int32_t REWIND_SURFACE_H = 176;
constexpr int32_t REWIND_DEFAULT_DEPTH = 60;
constexpr int32_t REWIND_DEFAULT_INTERVAL = 6;
constexpr int32_t REWIND_MIN_DEPTH = 4;
constexpr int32_t REWIND_MAX_DEPTH = 240;
constexpr int32_t REWIND_MAX_INTERVAL = 60;

struct RewindSlot {
    uint8_t* state;    // owned; null until first used
    uint64_t used;     // bytes of the snapshot
    uint64_t capacity;
    uint32_t thumb[HOST_THUMB_PIXELS];
    uint32_t has_thumb;
    uint32_t valid;    // the buffer holds a complete snapshot
};

// Enabled becomes 0 or 1; depth and interval are kept only when above 0.
void snes_rewind_configure(int32_t enabled, int32_t depth, int32_t interval);
void snes_rewind_init();
void snes_rewind_shutdown();
int32_t snes_rewind_available();
// Once per emulated frame: a snapshot every `interval` calls.
void snes_rewind_capture();
// The picture the next snapshots carry (rows width pixels apart).
void snes_rewind_offer_frame(const uint32_t* pixels, int32_t width, int32_t height);
int32_t snes_rewind_begin();
int32_t snes_rewind_browsing();
// Negative: one snapshot further back; else one nearer. The new offset.
int32_t snes_rewind_step(int32_t direction);
// Time back in seconds (offset x interval / 60) and the interval.
void snes_rewind_position(float* seconds, float* interval);
void snes_rewind_commit();
void snes_rewind_cancel();
int32_t snes_rewind_surface(const uint32_t** pixels, int32_t* width, int32_t* height);

// Figures the tests and the benchmark read.
struct RewindInfo {
    int32_t depth, interval, next, filled, offset, browsing, allowed, initialised;
    uint64_t snapshot_size;  // 0 until measured
};
void snes_rewind_info(RewindInfo* out);
// The slot of a browse offset (0 newest), or null.
const RewindSlot* snes_rewind_slot(int32_t offset);
