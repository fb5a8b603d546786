// Differential test: seeded random scenes in modes 0, 1, 2, 3 and 7 drawn
// by the line renderer and by the per-pixel reference must give the same
// rows. The generator leaves out exactly what the two are documented to do
// differently:
// - direct colour (CGWSEL bit 0) and EXTBG, which only the per-pixel
//   renderer draws;
// - mosaic in modes 2 and 3, which the line renderer does not apply;
// - a window on a layer with mosaic: the line renderer starts a block at
//   the window edge, the per-pixel renderer keeps the screen's blocks;
// - the vertical mosaic phase: the line renderer counts blocks from line 0,
//   the per-pixel renderer from the last MOSAIC write, so each scene writes
//   MOSAIC again after the frame start to make both count from line 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "ppu_scene.h"

namespace {

struct Rng {
    std::mt19937 g;
    explicit Rng(uint32_t seed) : g(seed) {}
    uint32_t u(uint32_t n) { return g() % n; }
    uint8_t byte() { return uint8_t(g()); }
    bool chance(int percent) { return int(u(100)) < percent; }
};

void random_scene(Ppu* p, int mode, Rng& r) {
    for (uint16_t& w : p->vram) w = uint16_t(r.g());
    for (uint16_t& w : p->cgram) w = uint16_t(r.g()) & 0x7FFF;
    for (uint16_t& w : p->oam_low) w = uint16_t(r.g());
    for (uint8_t& b : p->oam_high) b = r.byte();
    // Keep most sprites small enough to leave room for the BG layers.
    for (int i = 0; i < 128; i++)
        if (r.chance(60)) p->oam_low[2 * i] = uint16_t((p->oam_low[2 * i] & 0xFF) | (240 << 8));

    auto w = [p](uint8_t reg, uint8_t v) { ppu_write_register(p, reg, v); };
    w(0x00, r.chance(5) ? 0x80 : uint8_t(1 + r.u(15)));
    w(0x01, r.byte());
    w(0x02, r.byte());
    w(0x03, uint8_t(r.byte() & 0x81));
    uint8_t bgmode = uint8_t(mode | (r.byte() & 0xF0));
    if (mode == 1 && r.chance(50)) bgmode |= 8;
    w(0x05, bgmode);
    const bool mosaic_ok = mode == 0 || mode == 1 || mode == 7;
    const uint8_t mosaic = mosaic_ok && r.chance(40) ? r.byte() : 0;
    w(0x06, mosaic);
    for (uint8_t reg = 0x07; reg <= 0x0C; reg++) w(reg, r.byte());
    for (uint8_t reg = 0x0D; reg <= 0x14; reg++) {
        w(reg, r.byte());
        w(reg, r.byte());
    }
    w(0x1A, uint8_t(r.byte() & 0xC3));
    for (uint8_t reg = 0x1B; reg <= 0x20; reg++) {
        w(reg, r.byte());
        // Mostly scales of one to three texels per column, so a line shows
        // many tiles; now and then any value.
        static const uint8_t k_scale[4] = {0x01, 0x02, 0xFF, 0xFE};
        const bool diag = reg == 0x1B || reg == 0x1E;
        uint8_t hi = r.byte();
        if (reg <= 0x1E && r.chance(80)) hi = diag ? k_scale[r.u(4)] : uint8_t(r.u(3) - 1);
        w(reg, hi);
    }
    for (uint8_t reg = 0x23; reg <= 0x2B; reg++) w(reg, r.byte());
    w(0x2C, uint8_t(r.byte() | 0x01)); // BG1 always on the main screen
    w(0x2D, r.byte());
    uint8_t tmw = r.byte(), tsw = r.byte();
    if (mosaic & 0xF0) {
        tmw &= uint8_t(~(mosaic & 15));
        tsw &= uint8_t(~(mosaic & 15));
    }
    w(0x2E, tmw);
    w(0x2F, tsw);
    w(0x30, uint8_t(r.byte() & 0xFE));
    w(0x31, r.byte());
    w(0x32, r.byte());
    w(0x32, r.byte());
    w(0x33, uint8_t(r.byte() & 0x02)); // OBJ interlace only
}

void render_frame(Ppu* p, uint32_t* fb, uint32_t flags) {
    ppu_set_output(p, fb, 1024, flags);
    ppu_render_line(p, 0);
    ppu_write_register(p, 0x06, p->regs.mosaic); // vertical blocks from line 0 in both
    for (int l = 1; l <= 224; l++) ppu_render_line(p, l);
}

TEST(PpuDiff, LineRendererMatchesPerPixelReference) {
    const int modes[] = {0, 1, 2, 3, 7};
    std::vector<uint32_t> fa(256 * 224), fb(256 * 224);
    for (int mode : modes) {
        int busy_rows = 0, rows = 0;
        for (uint32_t seed = 1; seed <= 24; seed++) {
            Rng r(seed * 7919u + uint32_t(mode));
            Ppu* a = ppu_create();
            Ppu* b = ppu_create();
            ppu_reset(a);
            random_scene(a, mode, r);
            std::memcpy(static_cast<void*>(b), a, sizeof(Ppu));
            std::fill(fa.begin(), fa.end(), 0x01010101u);
            std::fill(fb.begin(), fb.end(), 0x02020202u);
            render_frame(a, fa.data(), 1);
            render_frame(b, fb.data(), 0);
            for (int row = 0; row < 224; row++) {
                const int cmp = std::memcmp(&fa[size_t(row) * 256], &fb[size_t(row) * 256], 1024);
                if (cmp == 0) continue;
                int x = 0;
                while (fa[size_t(row) * 256 + size_t(x)] == fb[size_t(row) * 256 + size_t(x)]) x++;
                ADD_FAILURE() << "mode " << mode << " seed " << seed << " row " << row << " x " << x
                              << std::hex << " line=" << fa[size_t(row) * 256 + size_t(x)]
                              << " pixel=" << fb[size_t(row) * 256 + size_t(x)];
                break;
            }
            // The comparison means something only if the scenes draw a lot.
            for (int row = 0; row < 224; row += 16) {
                std::vector<uint32_t> line(fa.begin() + row * 256, fa.begin() + row * 256 + 256);
                std::sort(line.begin(), line.end());
                busy_rows += std::unique(line.begin(), line.end()) - line.begin() > 8;
                rows++;
            }
            ppu_free(a);
            ppu_free(b);
        }
        EXPECT_GT(busy_rows, rows / 3) << "mode " << mode;
    }
}

} // namespace
