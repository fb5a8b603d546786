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

#include "ppu_random_scene.h"
#include "ppu_scene.h"

namespace {

TEST(PpuDiff, LineRendererMatchesPerPixelReference) {
    const int modes[] = {0, 1, 2, 3, 7};
    std::vector<uint32_t> fa(256 * 224), fb(256 * 224);
    for (int mode : modes) {
        int busy_rows = 0, rows = 0;
        for (uint32_t seed = 1; seed <= 24; seed++) {
            Rng r(seed * 7919u + uint32_t(mode));
            Ppu* a = random_scene_ppu(mode, r);
            Ppu* b = ppu_create();
            std::memcpy(static_cast<void*>(b), a, sizeof(Ppu));
            std::fill(fa.begin(), fa.end(), 0x01010101u);
            std::fill(fb.begin(), fb.end(), 0x02020202u);
            render_random_frame(a, fa.data(), 1024, 1);
            render_random_frame(b, fb.data(), 1024, 0);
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
