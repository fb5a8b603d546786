// Scene fixture for PPU tests: a PPU loaded from C++ tables (registers,
// VRAM, CGRAM, OAM) and rendered for lines 0-224 into a frame of 224 rows
// of 256 + 2 * ws_extra pixels (native column 0 at ws_extra).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "ppu/ppu.h"
#include "ppu/ppu_widescreen.h"
#include "ppu/ppu_internal.h"  // the PPU's own tests see its record

struct RegWrite {
    uint8_t reg;   // low byte of $21xx
    uint8_t value;
};

// Expected output pixel of a BGR555 colour at brightness b (0-15).
uint32_t scene_rgb(uint16_t bgr555, int brightness = 15);
constexpr uint16_t bgr(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Ppu* ppu() { return ppu_; }
    void regs(std::initializer_list<RegWrite> writes);
    void reg(uint8_t r, uint8_t v) { ppu_write_register(ppu_, r, v); }
    // Two-byte write-twice registers ($210D-$2114, $211B-$2120): low, high.
    void reg16(uint8_t r, uint16_t v);
    void color(int index, uint16_t bgr555) { ppu_->cgram[index & 255] = bgr555; }
    void vram(uint32_t word, uint16_t value) { ppu_->vram[word & 0x7FFF] = value; }
    // One character of `bpp` bits at char base word `base`, pixel(x, y).
    void tile(uint32_t base, uint32_t number, int bpp, const std::function<int(int, int)>& pixel);
    void solid_tile(uint32_t base, uint32_t number, int bpp, int index);
    // Fills a 32x32 tilemap at word `base` with `entry`.
    void fill_map(uint32_t base, uint16_t entry);
    void map_entry(uint32_t base, int col, int row, uint16_t entry) {
        vram(base + uint32_t(row) * 32 + uint32_t(col), entry);
    }
    // Sprite i: 9-bit x, y, tile number (9 bits), attribute bits 1-7, size bit.
    void sprite(int i, int x, int y, int tile, uint8_t attr, bool large);
    // Moves every sprite off the screen (Y = 240: no line 1-224 crosses it
    // for sizes up to 16).
    void hide_sprites();

    // Binds the frame buffer, for tests that call ppu_render_line themselves;
    // the frame is resized (and refilled with 0xDEADBEEF) when ws_extra has
    // changed since the last binding.
    void begin(uint32_t flags = 1);
    // Renders lines 0-224 with the given output flags (bit 0: line renderer).
    void render(uint32_t flags = 1);
    // Frame start plus lines first..last only.
    void render_lines(int first, int last, uint32_t flags = 1);
    // Pixels per row, and the pixel at native column x (-ws_extra..255 + ws_extra).
    int row_width() const { return width_; }
    uint32_t pixel(int x, int row) const {
        return frame_[size_t(row) * size_t(width_) + size_t(x + (width_ - 256) / 2)];
    }
    const std::vector<uint32_t>& frame() const { return frame_; }

private:
    Ppu* ppu_;
    int width_ = 256;
    std::vector<uint32_t> frame_;
};
