/*
 * Fills the shared table of OpenGL function pointers, all or nothing, and compares GL version
 * texts. A load gathers the pointers in a local table and publishes it to g_gl only when none is
 * null. The version helpers touch no shared state, so they work before a load.
 */
#include "frontend/gl_loader.h"

#include <SDL3/SDL.h>
#include <cstdlib>
#include <cstring>

GlApi g_gl;

namespace {
struct LoaderState {
    bool ready;
};
LoaderState s_loader;
}  // namespace

bool gl_loader_load() {
    GlApi api{};
    const char* missing = nullptr;
// Lookups go on after a miss, but only the first missing name is kept for the error.
#define ZEP_GL_LOAD(ret, name, params)                                                      \
    api.name = reinterpret_cast<decltype(api.name)>(SDL_GL_GetProcAddress("gl" #name)); \
    if (!api.name && !missing) missing = "gl" #name;
    ZEP_GL_FUNCTIONS(ZEP_GL_LOAD)
#undef ZEP_GL_LOAD
    if (missing) {
        // This also discards pointers from an earlier successful load.
        g_gl = GlApi{};
        s_loader.ready = false;
        SDL_SetError("missing OpenGL entry point %s", missing);
        return false;
    }
    g_gl = api;
    s_loader.ready = true;
    return true;
}

bool gl_loader_ready() { return s_loader.ready; }

bool gl_version_parse(const char* text, int* major, int* minor) {
    if (!text) return false;
    while (*text && (*text < '0' || *text > '9')) ++text;
    if (!*text) return false;
    char* end = nullptr;
    long ma = strtol(text, &end, 10);
    // A digit must follow the dot: "OpenGL ES 3.2" gives 3 and 2, while "4" and "4." fail with the
    // outputs untouched.
    if (*end != '.' || end[1] < '0' || end[1] > '9') return false;
    long mi = strtol(end + 1, nullptr, 10);
    *major = static_cast<int>(ma);
    *minor = static_cast<int>(mi);
    return true;
}

bool gl_version_at_least(const char* text, int major, int minor) {
    int ma = 0, mi = 0;
    if (!gl_version_parse(text, &ma, &mi)) return false;
    // The minor number counts only when the majors are equal: 4.1 satisfies 3.3, but 3.1 does not.
    return ma > major || (ma == major && mi >= minor);
}
