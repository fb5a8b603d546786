// Seeded random PPU scenes for the renderer comparisons: random VRAM,
// CGRAM, OAM and registers for one BG mode, leaving out what the line and
// per-pixel renderers are documented to draw differently (direct colour,
// EXTBG, mosaic in modes 2 and 3, a window on a mosaic layer).
#pragma once

#include <cstdint>
#include <random>

#include "ppu/ppu.h"

struct Rng {
    std::mt19937 g;
    explicit Rng(uint32_t seed) : g(seed) {}
    uint32_t u(uint32_t n) { return g() % n; }
    uint8_t byte() { return uint8_t(g()); }
    bool chance(int percent) { return int(u(100)) < percent; }
};

// Fills `p` (reset) with a random scene in `mode`.
void random_scene(Ppu* p, int mode, Rng& r);
// A new reset PPU holding a random scene (free with ppu_free).
Ppu* random_scene_ppu(int mode, Rng& r);
// Renders lines 0-224 into fb (224 rows of `pitch` bytes), writing MOSAIC
// again after the frame start so that both renderers count the vertical
// blocks from line 0.
void render_random_frame(Ppu* p, uint32_t* fb, uint32_t pitch, uint32_t flags);
