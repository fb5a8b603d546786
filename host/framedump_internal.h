// Shared inside host/ by the frame dumps.
#pragma once

#include <cstdint>

struct FrameBmpEnv {
    char path[1024];   // ORVIK_FRAME_BMP, "" when unset
    int64_t frame;     // ORVIK_FRAME_BMP_FRAME, -1 when unset
    char dir[1024];    // ORVIK_FRAME_BMP_DIR, "" when unset
    int64_t start, end, step;
};
void frame_bmp_env_read(FrameBmpEnv* out);

struct FramedumpEnv {
    int32_t pixels;    // ORVIK_FRAMEDUMP_PIXELS is exactly "1"
    uint32_t start, end;
};
void framedump_env_read(FramedumpEnv* out);
// ORVIK_FRAMEDUMP_VIDEO is exactly "1"; read once.
bool framedump_video_enabled();
void framedump_diag_reset();
