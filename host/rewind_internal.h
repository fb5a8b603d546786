// Shared inside host/ by the rewind ring's files.
#pragma once

#include <cstdint>

#include "host/rewind.h"

struct RewindRing {
    RewindSlot* slots = nullptr;
    int32_t depth = REWIND_DEFAULT_DEPTH;
    int32_t interval = REWIND_DEFAULT_INTERVAL;
    int32_t next = 0;
    int32_t filled = 0;
    int32_t offset = 0;
    uint32_t browsing = 0;
    int32_t frame_count = 0;
    uint64_t snapshot_size = 0;
    uint32_t pending[HOST_THUMB_PIXELS] = {};
    uint32_t pending_set = 0;
    int32_t req_enabled = -1;  // -1 counts as on
    int32_t req_depth = 0;
    int32_t req_interval = 0;
    int32_t allowed = 1;
    int32_t initialised = 0;
    uint32_t surface[REWIND_SURFACE_W * REWIND_SURFACE_H] = {};
};

RewindRing* rewind_ring();
int32_t rewind_slot_index(const RewindRing* r, int32_t offset);
void rewind_draw(RewindRing* r);

bool rewind_env_disabled();
// ORVIK_REWIND_DEPTH and ORVIK_REWIND_INTERVAL when set and non-empty, base 10.
bool rewind_env_depth(long* out);
bool rewind_env_interval(long* out);
