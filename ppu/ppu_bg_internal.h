// Background fetch rules shared by the line renderer and the per-pixel
// reference renderer, so both read VRAM the same way.
#pragma once

#include "ppu/ppu_internal.h"

// byte i of fwd[b] = bit (7 - i) of b: one plane of eight pixels, leftmost
// first; rev is the mirrored row.
struct PpuSpreadTables {
    uint64_t fwd[256];
    uint64_t rev[256];
};
extern const PpuSpreadTables ppu_spread;

// Eight pixels of one character row, byte i = pixel i (leftmost first, or
// mirrored with hflip); `addr` is the row's first plane word.
inline uint64_t ppu_bg_row_pixels(const uint16_t* vram, uint32_t addr, int bpp, bool hflip) {
    const uint64_t* t = hflip ? ppu_spread.rev : ppu_spread.fwd;
    const uint16_t w0 = vram[addr & 0x7FFF];
    uint64_t px = t[w0 & 0xFF] | t[w0 >> 8] << 1;
    if (bpp >= 4) {
        const uint16_t w1 = vram[(addr + 8) & 0x7FFF];
        px |= t[w1 & 0xFF] << 2 | t[w1 >> 8] << 3;
    }
    if (bpp == 8) {
        const uint16_t w2 = vram[(addr + 16) & 0x7FFF];
        const uint16_t w3 = vram[(addr + 24) & 0x7FFF];
        px |= t[w2 & 0xFF] << 4 | t[w2 >> 8] << 5 | t[w3 & 0xFF] << 6 | t[w3 >> 8] << 7;
    }
    return px;
}
uint32_t ppu_bg_char_base(const Ppu* p, int layer);
uint32_t ppu_bg_map_addr(const Ppu* p, int layer, uint32_t x, uint32_t y, int tile_shift);
// The pixel (0 transparent) of a layer at scrolled coordinates; the
// tilemap entry goes to *entry_out.
uint32_t ppu_bg_fetch(const Ppu* p, int layer, int bpp, uint32_t x, uint32_t y, bool big,
                      uint16_t* entry_out);
// The same in modes 5 and 6, x in hi-res columns; `tall` is the size bit.
uint32_t ppu_bg_fetch_hires(const Ppu* p, int layer, int bpp, uint32_t x, uint32_t y, bool tall,
                            uint16_t* entry_out);
void ppu_bg_opt_scroll(const Ppu* p, int layer, int x, uint32_t* hofs, uint32_t* vofs);
void ppu_m7_line_origin(const Ppu* p, int y, int32_t* x0, int32_t* y0);
// The Mode 7 pixel at plane position (X, Y) in 1/256 texels, 0 transparent.
uint32_t ppu_m7_texel(const Ppu* p, int32_t X, int32_t Y);
