// ORVIK_LAYER_MASK is read once, on the first ppu_set_output of the
// process; this program sets it before that call.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ppu_scene.h"

namespace {

TEST(PpuLayerMask, OnlyMaskedLayersAreDrawnAndLaterValuesAreIgnored) {
    setenv("ORVIK_LAYER_MASK", "0x11", 1);
    for (uint32_t flags : {1u, 0u}) {
        Scene s;
        s.regs({{0x07, 0x10}, {0x08, 0x14}, {0x0B, 0x32}, {0x01, 0x03}, {0x05, 0x01}, {0x2C, 0x13}});
        s.solid_tile(0x2000, 0, 4, 1); // BG1
        s.solid_tile(0x3000, 0, 4, 2); // BG2
        s.solid_tile(0x6000, 1, 4, 3); // sprite
        s.fill_map(0x1000, 0x0000);
        s.fill_map(0x1400, 0x2000); // BG2 priority 1 would cover BG1 priority 0
        s.color(1, bgr(31, 0, 0));
        s.color(2, bgr(0, 31, 0));
        s.color(128 + 64 + 3, bgr(0, 0, 31));
        s.sprite(0, 0, 0, 1, 0x38, false); // priority 3, palette 4
        s.render(flags);
        EXPECT_EQ(layer_mask, 0x11);
        EXPECT_EQ(s.pixel(100, 100), scene_rgb(bgr(31, 0, 0))) << flags; // BG2 masked out
        EXPECT_EQ(s.pixel(2, 2), scene_rgb(bgr(0, 0, 31))) << flags;
        setenv("ORVIK_LAYER_MASK", "0x01", 1); // too late: already read
    }
    EXPECT_EQ(layer_mask, 0x11);
}

} // namespace
