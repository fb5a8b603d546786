// The frame dumps' environment, read afresh at each dump's set-up through
// core/env_switch.h.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util/env_switch.h"
#include "host/framedump_internal.h"

namespace {

// Turns the text of the dump switches into the settings that the dumpers run on. Both read
// functions fetch their entries from one table through env_text and pass their own fallbacks,
// which are written apart from the table's texts, so a changed default must be changed in both
// places. The video switch alone is cached, in s_video, until framedump_diag_reset.
const struct {
    EnvSwitch bmp, bmp_frame, bmp_dir, bmp_start, bmp_end, bmp_step;
    EnvSwitch pixels, start, end, video;
} k_sw = {
    .bmp = {"ORVIK_FRAME_BMP", EnvKind::value, "unset", "path: one frame written as a BMP"},
    .bmp_frame = {"ORVIK_FRAME_BMP_FRAME", EnvKind::value, "-1", "the frame ORVIK_FRAME_BMP writes (strtoll base 10)"},
    .bmp_dir = {"ORVIK_FRAME_BMP_DIR", EnvKind::value, "unset", "folder: a BMP every few frames"},
    .bmp_start = {"ORVIK_FRAME_BMP_START", EnvKind::value, "0", "first frame of the BMP series"},
    .bmp_end = {"ORVIK_FRAME_BMP_END", EnvKind::value, "2147483647", "last frame of the BMP series"},
    .bmp_step = {"ORVIK_FRAME_BMP_STEP", EnvKind::value, "60", "frames between BMPs of the series; 0 or less: 60"},
    .pixels = {"ORVIK_FRAMEDUMP_PIXELS", EnvKind::value, "off", "exactly \"1\": the frame dump includes the pixels"},
    .start = {"ORVIK_FRAMEDUMP_START", EnvKind::value, "0",
              "first frame dumped (strtoull base 0, saturating at 32 bits)"},
    .end = {"ORVIK_FRAMEDUMP_END", EnvKind::value, "4294967295", "last frame dumped (as above)"},
    .video = {"ORVIK_FRAMEDUMP_VIDEO", EnvKind::value, "off", "exactly \"1\": dump the video frames, read once"},
};

// -1 until the switch has been read, then 0 or 1.
int s_video = -1;

bool exactly_one(const EnvSwitch* sw) {
    const char* v = env_text(sw);
    return v && strcmp(v, "1") == 0;
}

// Unset or empty text gives the fallback, but text without a leading number gives 0; "12abc" gives
// 12.
int64_t number10(const EnvSwitch* sw, int64_t fallback) {
    const char* v = env_text(sw);
    if (!v || !*v) return fallback;
    return int64_t(strtoll(v, nullptr, 10));
}

// Unsigned, base from the text (0x hexadecimal, leading 0 octal); values
// beyond 32 bits saturate.
uint32_t number_any(const EnvSwitch* sw, uint32_t fallback) {
    const char* v = env_text(sw);
    if (!v || !*v) return fallback;
    // strtoull sets errno only on failure, so an ERANGE left by an earlier call would otherwise
    // pass for an overflow.
    errno = 0;
    const unsigned long long n = strtoull(v, nullptr, 0);
    // "0x10" gives 16 and "010" gives 8. "-1" wraps to a huge value and so saturates here.
    if (errno == ERANGE || n > UINT32_MAX) return UINT32_MAX;
    return uint32_t(n);
}

}  // namespace

void frame_bmp_env_read(FrameBmpEnv* out) {
    const char* path = env_text(&k_sw.bmp);
    // Text over 1023 characters is cut, but the rest is still too long for frame_bmp_dump's limit,
    // so a cut name is never opened.
    snprintf(out->path, sizeof out->path, "%s", path ? path : "");
    out->frame = number10(&k_sw.bmp_frame, -1);
    const char* dir = env_text(&k_sw.bmp_dir);
    snprintf(out->dir, sizeof out->dir, "%s", dir ? dir : "");
    out->start = number10(&k_sw.bmp_start, 0);
    out->end = number10(&k_sw.bmp_end, 2147483647);
    out->step = number10(&k_sw.bmp_step, 60);
    // A step of 0 would keep the loop in frame_bmp_dump on the same number forever.
    if (out->step <= 0) out->step = 60;
}

void framedump_env_read(FramedumpEnv* out) {
    out->pixels = exactly_one(&k_sw.pixels) ? 1 : 0;
    out->start = number_any(&k_sw.start, 0);
    out->end = number_any(&k_sw.end, UINT32_MAX);
}

bool framedump_video_enabled() {
    if (s_video < 0) s_video = exactly_one(&k_sw.video) ? 1 : 0;
    return s_video == 1;
}

void framedump_diag_reset() { s_video = -1; }
