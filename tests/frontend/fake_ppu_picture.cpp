/*
 * Answers the widescreen and HD surface calls from one global record and notes in it what callers
 * passed, so a test sets the answers first and reads the counts afterwards.
 */
#include "fake_ppu_picture.h"

#include "ppu/ppu.h"
#include "ppu/widescreen/widescreen.h"

FakePpuPicture g_fake_ppu_picture;

bool widescreen_enabled() { return g_fake_ppu_picture.wide_enabled; }

bool widescreen_compose(uint32_t* dst, int width, bool hud) {
    FakePpuPicture& f = g_fake_ppu_picture;
    ++f.wide_calls;
    f.wide_last_width = width;
    f.wide_last_hud = hud;
    if (!f.wide_accept || !dst) return false;
    // The caller's buffer must hold width * 224 pixels with no gap between rows; width 256 fills
    // 57344.
    for (int i = 0; i < width * 224; ++i) dst[i] = f.wide_fill;
    return true;
}

bool ppu_bind_hd_surface(Ppu*, uint32_t* pixels, uint64_t size_bytes, uint64_t pitch_bytes, uint32_t width,
                         uint32_t height, uint32_t factor) {
    FakePpuPicture& f = g_fake_ppu_picture;
    if (!pixels) {
        ++f.hd_unbinds;
        return true;
    }
    ++f.hd_binds;
    f.hd_pixels = pixels;
    f.hd_size = size_bytes;
    f.hd_pitch = pitch_bytes;
    f.hd_width = width;
    f.hd_height = height;
    f.hd_factor = factor;
    return f.hd_accept;
}
