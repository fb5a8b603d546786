// The frame dumps' environment.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/framedump_internal.h"

namespace {

int s_video = -1;

bool exactly_one(const char* name) {
    const char* v = getenv(name);
    return v && strcmp(v, "1") == 0;
}

int64_t number10(const char* name, int64_t fallback) {
    const char* v = getenv(name);
    if (!v || !*v) return fallback;
    return int64_t(strtoll(v, nullptr, 10));
}

// Unsigned, base from the text (0x hexadecimal, leading 0 octal); values
// beyond 32 bits saturate.
uint32_t number_any(const char* name, uint32_t fallback) {
    const char* v = getenv(name);
    if (!v || !*v) return fallback;
    errno = 0;
    const unsigned long long n = strtoull(v, nullptr, 0);
    if (errno == ERANGE || n > UINT32_MAX) return UINT32_MAX;
    return uint32_t(n);
}

}  // namespace

void frame_bmp_env_read(FrameBmpEnv* out) {
    const char* path = getenv("ORVIK_FRAME_BMP");
    snprintf(out->path, sizeof out->path, "%s", path ? path : "");
    out->frame = number10("ORVIK_FRAME_BMP_FRAME", -1);
    const char* dir = getenv("ORVIK_FRAME_BMP_DIR");
    snprintf(out->dir, sizeof out->dir, "%s", dir ? dir : "");
    out->start = number10("ORVIK_FRAME_BMP_START", 0);
    out->end = number10("ORVIK_FRAME_BMP_END", 2147483647);
    out->step = number10("ORVIK_FRAME_BMP_STEP", 60);
    if (out->step <= 0) out->step = 60;
}

void framedump_env_read(FramedumpEnv* out) {
    out->pixels = exactly_one("ORVIK_FRAMEDUMP_PIXELS") ? 1 : 0;
    out->start = number_any("ORVIK_FRAMEDUMP_START", 0);
    out->end = number_any("ORVIK_FRAMEDUMP_END", UINT32_MAX);
}

bool framedump_video_enabled() {
    if (s_video < 0) s_video = exactly_one("ORVIK_FRAMEDUMP_VIDEO") ? 1 : 0;
    return s_video == 1;
}

void framedump_diag_reset() { s_video = -1; }
