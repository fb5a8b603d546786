/*
 * Decides once where "assets/..." paths are looked up and puts that prefix in front of each path
 * asked for. The menu font serves as the probe: if it is a regular file beside the program, that
 * directory is used. Otherwise the embedded copies are brought up to date in the preference
 * directory, and that becomes the base. The choice stays in one static record without a lock, so
 * the first call must not overlap another.
 */
#include "frontend/assets.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>

namespace {
struct AssetsState {
    bool ready;
    char base[1100];
};
AssetsState s_assets;

constexpr const char* k_probe = "assets/fonts/LatoLatin-Regular.ttf";

bool is_regular_file(const char* path) {
    SDL_PathInfo info;
    return SDL_GetPathInfo(path, &info) && info.type == SDL_PATHTYPE_FILE;
}

// True when `path` already holds exactly these bytes.
bool file_matches(const char* path, const EmbeddedAsset& a) {
    size_t size = 0;
    void* data = SDL_LoadFile(path, &size);
    if (!data) return false;
    // The sizes are compared first, so memcmp never reads past the end of a shorter file.
    bool same = size == a.size && memcmp(data, a.bytes, a.size) == 0;
    SDL_free(data);
    return same;
}

bool write_asset(const char* path, const EmbeddedAsset& a) {
    char dir[1200];
    snprintf(dir, sizeof dir, "%s", path);
    if (char* slash = strrchr(dir, '/')) {
        *slash = '\0';
        SDL_CreateDirectory(dir);  // creates missing parents; a failure shows on the write
    }
    return SDL_SaveFile(path, a.bytes, a.size);
}
}  // namespace

void assets_prepare_in(const char* base, const char* pref, char* out, size_t out_size) {
    const char* b = base ? base : "";
    // Written first as the fallback: both early returns below leave this prefix as the answer.
    snprintf(out, out_size, "%s", b);
    char path[1200];
    snprintf(path, sizeof path, "%s%s", b, k_probe);
    if (is_regular_file(path) || !pref) return;

    size_t count = 0;
    const EmbeddedAsset* rows = embedded_assets(&count);
    for (size_t i = 0; i < count; ++i) {
        snprintf(path, sizeof path, "%s%s", pref, rows[i].path);
        if (file_matches(path, rows[i])) continue;
        if (!write_asset(path, rows[i])) {
            fprintf(stderr, "assets: cannot write %s: %s\n", path, SDL_GetError());
            return;
        }
    }
    // Reached only when each row matched or was written, so a half-filled preference directory is
    // never chosen.
    snprintf(out, out_size, "%s", pref);
    fprintf(stderr, "assets: using %sassets\n", pref);
}

const char* assets_prepare() {
    if (s_assets.ready) return s_assets.base;
    const char* base = SDL_GetBasePath();  // owned by SDL
    const char* probe_base = base ? base : "";
    char path[1200];
    snprintf(path, sizeof path, "%s%s", probe_base, k_probe);
    if (is_regular_file(path)) {
        snprintf(s_assets.base, sizeof s_assets.base, "%s", probe_base);
    } else {
        char* pref = SDL_GetPrefPath("", "ZepVarn");
        assets_prepare_in(probe_base, pref, s_assets.base, sizeof s_assets.base);
        SDL_free(pref);
    }
    s_assets.ready = true;
    return s_assets.base;
}

int asset_path(const char* relative, char* buffer, size_t size) {
    return snprintf(buffer, size, "%s%s", assets_prepare(), relative ? relative : "");
}
