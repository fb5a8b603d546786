// A recording stand-in for the picture unit's widescreen and HD Mode 7 entry
// points, for frontend programs that run without the real PPU.
#pragma once

#include <cstdint>

struct FakePpuPicture {
    bool wide_enabled;       // what widescreen_enabled answers
    bool wide_accept;        // whether widescreen_compose builds a picture
    uint32_t wide_fill;      // colour of a composed wide picture
    int wide_calls;
    int wide_last_width;
    bool wide_last_hud;
    bool hd_accept;          // whether a non-null surface is accepted
    int hd_binds;            // calls with a surface
    int hd_unbinds;          // calls with a null surface
    uint32_t* hd_pixels;     // last surface given
    uint64_t hd_size, hd_pitch;
    uint32_t hd_width, hd_height, hd_factor;
};
extern FakePpuPicture g_fake_ppu_picture;
