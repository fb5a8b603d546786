// The PPU scene carts (tests/carts/ppu_*) as the fixture draws them: each
// image's scene table applied through the PPU ports, and the picture checked
// against pixels worked out by hand from the scene, with both renderers.
// test_ppu_carts_run.cpp runs the same carts' code through the real bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ppu_scene_carts.h"

namespace {

struct CartFixture : ::testing::TestWithParam<uint32_t> {
    Scene s;
    void load(const char* name) {
        std::vector<uint8_t> img = scene_cart_image(name);
        ASSERT_FALSE(img.empty()) << "cart image " << name << " not built";
        ASSERT_TRUE(scene_cart_load(s, img)) << name;
        s.render(GetParam());
    }
};

TEST_P(CartFixture, Mode1Windows) {
    load("ppu_mode1_windows");
    const uint32_t red = scene_rgb(bgr(31, 0, 0)), green = scene_rgb(bgr(0, 31, 0));
    for (int row : {0, 100, 223}) {
        for (int x = 0; x < 256; x++) {
            uint32_t want = red;
            if (x >= 64 && x <= 127) want = green; // BG1 cut out: BG2 shows
            if (x >= 200 && x <= 223) want = 0;     // clipped inside the colour window
            ASSERT_EQ(s.pixel(x, row), want) << x << " " << row;
        }
    }
}

TEST_P(CartFixture, Mode7Checkerboard) {
    load("ppu_mode7");
    const uint32_t blue = scene_rgb(bgr(0, 0, 20)), red = scene_rgb(bgr(31, 0, 0)),
                   green = scene_rgb(bgr(0, 31, 0));
    for (int row : {0, 7, 8, 150, 223}) {
        for (int x = 0; x < 256; x++) {
            // Column x reads texel x - 16; picture row r is line r + 1.
            uint32_t want = blue;
            if (x >= 16) want = ((((x - 16) >> 3) + ((row + 1) >> 3)) & 1) ? green : red;
            ASSERT_EQ(s.pixel(x, row), want) << x << " " << row;
        }
    }
}

TEST_P(CartFixture, Sprites) {
    load("ppu_sprites");
    const uint32_t back = scene_rgb(bgr(0, 0, 10));
    EXPECT_EQ(s.pixel(40, 50), scene_rgb(bgr(31, 0, 0)));  // sprite 0, line 51 = its row 0
    EXPECT_EQ(s.pixel(46, 57), scene_rgb(bgr(31, 0, 0)));  // sprite 0 in front of sprite 1
    EXPECT_EQ(s.pixel(48, 57), scene_rgb(bgr(0, 31, 0)));
    EXPECT_EQ(s.pixel(51, 50), scene_rgb(bgr(0, 31, 0)));
    EXPECT_EQ(s.pixel(52, 50), back);
    EXPECT_EQ(s.pixel(40, 58), back);
    for (int x = 0; x < 4; x++) EXPECT_EQ(s.pixel(x, 100), scene_rgb(bgr(31, 31, 0))) << x;
    EXPECT_EQ(s.pixel(4, 100), back);
    EXPECT_EQ(s.pixel(0, 115), scene_rgb(bgr(31, 31, 0)));
    EXPECT_EQ(s.pixel(0, 116), back);
    EXPECT_EQ(s.pixel(120, 0), scene_rgb(bgr(0, 31, 31)));  // Y = 250: rows 6-15 on lines 1-10
    EXPECT_EQ(s.pixel(135, 9), scene_rgb(bgr(31, 0, 31)));
    EXPECT_EQ(s.pixel(120, 10), back);
}

TEST_P(CartFixture, ColourMath) {
    load("ppu_colour_math");
    EXPECT_EQ(s.pixel(0, 0), scene_rgb(bgr(12, 9, 17)));   // (main + sub) / 2
    EXPECT_EQ(s.pixel(127, 223), scene_rgb(bgr(12, 9, 17)));
    EXPECT_EQ(s.pixel(128, 0), scene_rgb(bgr(2, 4, 15)));  // (backdrop 0 + sub) / 2
    EXPECT_EQ(s.pixel(255, 223), scene_rgb(bgr(2, 4, 15)));
}

INSTANTIATE_TEST_SUITE_P(BothRenderers, CartFixture, ::testing::Values(1u, 0u));

} // namespace
