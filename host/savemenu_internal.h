// Shared inside host/ by the save-state menu's input, thumbnail and drawing
// files: the one process-wide menu record.
#pragma once

#include <cstdint>

#include "host/savemenu.h"

constexpr int32_t HOST_SAVEMENU_NOTICE = 48;  // 47 characters and the NUL
constexpr int32_t HOST_SLOT_PATH = 1024;

struct SaveMenuState {
    int32_t selected = 0;
    int32_t remote = 0;
    int32_t open = 0;
    int32_t dirty = 1;
    char notice[HOST_SAVEMENU_NOTICE] = {};
    uint32_t last_pad = 0;
    uint32_t suppressed = 0;
    int32_t repeat_dir = 0;
    uint32_t next_repeat_ms = 0;
    int32_t cache_loaded = 0;
    uint8_t cache_valid[HOST_SAVEMENU_SLOTS] = {};
    uint32_t cache[HOST_SAVEMENU_SLOTS][HOST_THUMB_PIXELS] = {};
    int32_t captured = 0;
    uint32_t pending[HOST_THUMB_PIXELS] = {};
    HostFrameGrab grab = nullptr;
    uint32_t grab_buffer[HOST_GRAB_PIXELS] = {};
    uint32_t surface[HOST_SAVEMENU_W * HOST_SAVEMENU_H] = {};
};

SaveMenuState* savemenu_state();

// The slot's state-file path, or its thumbnail path; false when the slot has
// no name or the name does not fit (a cut name is never opened).
bool savemenu_slot_path(int32_t slot, char* out, int32_t size);
bool savemenu_thumb_path(int32_t slot, char* out, int32_t size);
// Size of the slot's state file; 0 when it is missing, empty or not a file.
uint64_t savemenu_slot_size(int32_t slot, int64_t* mtime);
// Reads all 13 thumbnail files into the cache.
void savemenu_reload_cache();
void savemenu_draw();
