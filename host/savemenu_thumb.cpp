// The save-state menu's thumbnails: one downscaler, the pending thumbnail,
// the "%s.thumb" files and the 13-slot cache.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/util/file_io.h"
#include "core/run/saves.h"
#include "host/netplay_settings.h"
#include "host/savemenu_internal.h"

namespace {

// Holds the process-wide menu record and carries thumbnails between the running picture, the slot
// files and the cache. A frame comes in through host_thumb_capture or the registered grabber and
// is shrunk into the single pending thumbnail. Storing writes that thumbnail to the slot's file,
// rereads every slot so that the cache matches the disk, and marks the menu dirty. The slot paths
// and file sizes the menu needs are worked out here too, as is the largest centred 4:3 rectangle
// for a given area.
SaveMenuState s_menu;

const uint8_t k_magic[4] = {'S', 'T', 'H', 'B'};

void put32(uint8_t* p, uint32_t v) {
    // Least significant byte first whatever the host's byte order: 0x00000102 is stored as 02 01
    // 00 00.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

SaveMenuState* savemenu_state() { return &s_menu; }

bool savemenu_slot_path(int32_t slot, char* out, int32_t size) {
    // The size test comes before the cast to size_t, where a negative size would turn into a huge
    // one.
    if (slot < 0 || slot > HOST_SAVEMENU_QUICK || size < 1) return false;
    const int n = saves_slot_path(slot, out, size_t(size));
    return n > 0 && n < size;
}

bool savemenu_thumb_path(int32_t slot, char* out, int32_t size) {
    char state[HOST_SLOT_PATH];
    if (!savemenu_slot_path(slot, state, sizeof state)) return false;
    const int n = snprintf(out, size_t(size), "%s.thumb", state);
    return n > 0 && n < size;
}

// *mtime is written for a regular file even if it is empty and 0 is returned; it stays untouched
// when the path, stat or file type check fails.
uint64_t savemenu_slot_size(int32_t slot, int64_t* mtime) {
    char path[HOST_SLOT_PATH];
    struct stat st;
    if (!savemenu_slot_path(slot, path, sizeof path) || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (mtime) *mtime = int64_t(st.st_mtime);
    return st.st_size > 0 ? uint64_t(st.st_size) : 0;
}

void host_thumb_downscale(const uint32_t* pixels, int32_t stride, int32_t w, int32_t h, uint32_t* out) {
    if (!pixels || !out || w < 1 || h < 1 || stride < w) return;
    for (int64_t r = 0; r < HOST_THUMB_H; ++r) {
        // Nearest-neighbour sampling: a source twice as high gives rows 0, 2, 4 and so on, and a
        // smaller one repeats rows. The index stays below h because r stays below HOST_THUMB_H,
        // and the 64-bit r keeps the product from overflowing.
        const uint32_t* row = pixels + (r * h / HOST_THUMB_H) * int64_t(stride);
        uint32_t* d = out + r * HOST_THUMB_W;
        for (int64_t c = 0; c < HOST_THUMB_W; ++c) d[c] = row[c * w / HOST_THUMB_W] | 0xFF000000u;
    }
}

void host_thumb_set_grabber(HostFrameGrab grab) { s_menu.grab = grab; }

void host_thumb_capture(const uint32_t* pixels, int32_t width, int32_t height) {
    if (!pixels || width < 1 || height < 1) return;
    // The menu's own picture must not become the thumbnail, except while a
    // session is still pausing its peers and the game still runs.
    if (s_menu.open && !(host_netplay_active() && !host_netplay_all_paused())) return;
    host_thumb_downscale(pixels, width, width, height, s_menu.pending);
    s_menu.captured = 1;
}

void host_thumb_encode(const uint32_t* pixels, uint8_t* out) {
    memcpy(out, k_magic, 4);
    put32(out + 4, HOST_THUMB_W);
    put32(out + 8, HOST_THUMB_H);
    for (int32_t i = 0; i < HOST_THUMB_PIXELS; ++i) put32(out + 12 + 4 * i, pixels[i]);
}

// Writes whatever pending holds, so both callers check captured first; before any capture it is
// all zeros.
void host_thumb_write(int32_t slot) {
    char path[HOST_SLOT_PATH];
    if (!savemenu_thumb_path(slot, path, sizeof path)) return;
    // Static, which keeps the file image off the stack but means two calls must not overlap.
    static uint8_t file[HOST_THUMB_FILE_SIZE];
    host_thumb_encode(s_menu.pending, file);
    char why[128];
    // A thumbnail that cannot be written only shows as missing.
    (void)file_write_atomic(path, file, sizeof file, why, sizeof why);
}

int32_t host_thumb_read_path(const char* path, uint32_t* pixels) {
    if (!path || !pixels) return 0;
    uint64_t size = 0;
    char why[128];
    // Bytes after the pixels are ignored, so any length is acceptable here.
    FILE* f = file_fopen_regular(path, UINT64_MAX >> 1, &size, why, sizeof why);
    if (!f) return 0;
    static uint8_t file[HOST_THUMB_FILE_SIZE];
    const size_t got = fread(file, 1, sizeof file, f);
    fclose(f);
    // All checks come before the first pixel is stored, so a rejected file leaves the caller's
    // pixels as they were. In the cache, old pixels can therefore remain behind a cache_valid of
    // 0.
    if (got != sizeof file || memcmp(file, k_magic, 4) != 0) return 0;
    if (get32(file + 4) != uint32_t(HOST_THUMB_W) || get32(file + 8) != uint32_t(HOST_THUMB_H)) return 0;
    for (int32_t i = 0; i < HOST_THUMB_PIXELS; ++i) pixels[i] = get32(file + 12 + 4 * i);
    return 1;
}

int32_t host_thumb_read(int32_t slot, uint32_t* pixels) {
    char path[HOST_SLOT_PATH];
    if (!savemenu_thumb_path(slot, path, sizeof path)) return 0;
    return host_thumb_read_path(path, pixels);
}

void savemenu_reload_cache() {
    for (int32_t k = 0; k < HOST_SAVEMENU_SLOTS; ++k) s_menu.cache_valid[k] = uint8_t(host_thumb_read(k, s_menu.cache[k]));
    s_menu.cache_loaded = 1;
}

void host_thumb_store(int32_t slot) {
    if (slot < 0 || slot > HOST_SAVEMENU_QUICK) return;
    // With nothing captured yet, the slot keeps the thumbnail file it already has.
    if (s_menu.captured) host_thumb_write(slot);
    savemenu_reload_cache();
    s_menu.dirty = 1;
}

// Tries for a fresh frame first; without a grabber, or when the grab fails or reports an unusable
// size, an earlier capture in pending is used instead. The result is 1 on every path.
int32_t host_thumb_capture_save(int32_t slot) {
    if (s_menu.grab) {
        int32_t w = 0, h = 0;
        if (s_menu.grab(s_menu.grab_buffer, HOST_GRAB_PIXELS, &w, &h) && w > 0 && h > 0 &&
            int64_t(w) * h <= HOST_GRAB_PIXELS) {
            host_thumb_downscale(s_menu.grab_buffer, w, w, h, s_menu.pending);
            s_menu.captured = 1;
        }
    }
    // A slot past the last one still refreshes pending above, but writes no file.
    if (slot > HOST_SAVEMENU_QUICK) return 1;
    if (s_menu.captured) host_thumb_write(slot);
    savemenu_reload_cache();
    s_menu.dirty = 1;
    return 1;
}

void host_fit_4x3(int32_t width, int32_t height, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    int32_t rx = 0, ry = 0, rw = 0, rh = 0;
    if (width > 0 && height > 0) {
        // Compares width / height with 4 / 3 by cross-multiplying in 64 bits. For 1920 x 1080,
        // 5760 > 4320, so the height decides: 1440 x 1080 at x = 240. For 600 x 800, the width
        // decides: 600 x 450 at y = 175.
        if (3 * int64_t(width) > 4 * int64_t(height)) {
            rh = height;
            rw = int32_t(4 * int64_t(height) / 3);
            rx = (width - rw) / 2;
        } else {
            rw = width;
            rh = int32_t(3 * int64_t(width) / 4);
            ry = (height - rh) / 2;
        }
    }
    if (x) *x = rx;
    if (y) *y = ry;
    if (w) *w = rw;
    if (h) *h = rh;
}
