// Background fetch rules shared by the line renderer and the per-pixel
// reference renderer, so both read VRAM the same way.
#pragma once

#include "ppu/ppu_internal.h"

// Eight pixels of one character row, byte i = pixel i (leftmost first, or
// mirrored with hflip); `addr` is the row's first plane word.
uint64_t ppu_bg_row_pixels(const uint16_t* vram, uint32_t addr, int bpp, bool hflip);
uint32_t ppu_bg_char_base(const Ppu* p, int layer);
uint32_t ppu_bg_map_addr(const Ppu* p, int layer, uint32_t x, uint32_t y, int tile_shift);
// The pixel (0 transparent) of a layer at scrolled coordinates; the
// tilemap entry goes to *entry_out.
uint32_t ppu_bg_fetch(const Ppu* p, int layer, int bpp, uint32_t x, uint32_t y, bool big,
                      uint16_t* entry_out);
void ppu_bg_opt_scroll(const Ppu* p, int layer, int x, uint32_t* hofs, uint32_t* vofs);
void ppu_m7_line_origin(const Ppu* p, int y, int32_t* x0, int32_t* y0);
// The Mode 7 pixel at plane position (X, Y) in 1/256 texels, 0 transparent.
uint32_t ppu_m7_texel(const Ppu* p, int32_t X, int32_t Y);
