// The PPU scene carts (tests/carts/ppu_*) as the fixture draws them: each
// image's scene table applied through the PPU ports, and the picture checked
// against pixels worked out by hand from the scene, with both renderers.
// test_ppu_carts_run.cpp runs the same carts' code through the real bus.
#include <gtest/gtest.h>

#include <initializer_list>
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

// Modes 4-6 are drawn by the per-pixel renderer whichever renderer is
// asked for. Each picture is worked out by hand from its scene; rows are
// output rows (row r is line r + 1).
struct HandPixel {
    int x, row;
    uint16_t bgr555;
    const char* why;
};

void expect_pixels(const Scene& s, const char* cart, std::initializer_list<HandPixel> want) {
    for (const HandPixel& w : want)
        EXPECT_EQ(s.pixel(w.x, w.row), scene_rgb(w.bgr555)) << cart << " (" << w.x << ", " << w.row << "): " << w.why;
}

const uint16_t k_red = bgr(31, 0, 0), k_green = bgr(0, 31, 0), k_blue = bgr(0, 0, 31), k_yellow = bgr(31, 31, 0),
               k_cyan = bgr(0, 31, 31), k_magenta = bgr(31, 0, 31), k_grey = bgr(16, 16, 16);

TEST_P(CartFixture, Mode5SixteenColumnTiles) {
    load("ppu_mode5");
    // The main screen shows hi-res column 2x + 1; a tile spans 16 of them,
    // character 2 then character 3.
    expect_pixels(s, "ppu_mode5", {
        {0, 0, k_red, "hi-res column 1: BG1 tile 2's left character (colour 1)"},
        {3, 0, k_red, "hi-res column 7: still the left character"},
        {4, 0, k_green, "hi-res column 9: the right character 3 (colour 2), not a new tile"},
        {7, 110, k_green, "hi-res column 15, line 111: BG1's last map row 13"},
        {8, 110, k_red, "hi-res column 17: the next tile"},
        {0, 111, k_yellow, "line 112, BG1 empty: BG2 at hi-res 1 + 2 x 4 = 9, right character (colour 6)"},
        {3, 111, k_yellow, "BG2 hi-res 15"},
        {4, 111, k_blue, "BG2 hi-res 17 = next tile's left character (colour 5)"},
        {251, 223, k_yellow, "BG2 hi-res 511: right half"},
        {252, 223, k_blue, "BG2 hi-res 513 wraps to 1 of the 512-column map"},
    });
}

TEST_P(CartFixture, Mode4OffsetPerTile) {
    load("ppu_mode4");
    // 8bpp BG1: map column c is colour 1 + (c & 3), plus 4 from map row 16.
    // Screen tile n >= 1 takes BG3 row 0's column n - 1; the decoy entries
    // of row 31 (horizontal 8 everywhere) must not show.
    expect_pixels(s, "ppu_mode4", {
        {0, 0, k_red, "first tile: the layer's own scroll, map column 0"},
        {8, 0, k_green, "tile 1: entry 0 is off, map column 1"},
        {39, 0, k_red, "tile 4: entry 3 is off, map column 4"},
        {40, 0, k_yellow, "tile 5: entry 4 scrolls by 16, map column 7"},
        {47, 0, k_yellow, "the entry holds for the whole tile"},
        {48, 0, k_blue, "tile 6: entry 5 is off, map column 6"},
        {0, 126, k_red, "line 127 reads y 127, map row 15"},
        {0, 127, k_cyan, "line 128 reads map row 16"},
        {40, 127, k_grey, "tile 5 on line 128: map row 16, column 7"},
        {72, 0, k_green, "tile 9: entry 8 is vertical 126, line 1 reads y 127 (row 15)"},
        {72, 1, k_magenta, "line 2 reads y 128: map row 16"},
        {72, 128, k_magenta, "line 129 reads y 255: map row 31"},
        {72, 129, k_green, "line 130 reads y 256: the map repeats from row 0"},
        {80, 1, k_blue, "tile 10: entry 9 is off, map column 10 on row 0"},
    });
}

TEST_P(CartFixture, Mode6HiresScroll) {
    load("ppu_mode6");
    // Main-screen column x shows hi-res column 2x + 1 + 2 x BG1HOFS (3);
    // map column c (16 hi-res columns) is colour 1 + (c & 3).
    expect_pixels(s, "ppu_mode6", {
        {0, 0, k_red, "hi-res 7: map column 0"},
        {4, 0, k_red, "hi-res 15: still column 0"},
        {5, 0, k_green, "hi-res 17: column 1"},
        {12, 0, k_green, "hi-res 31: a tile is 16 columns wide"},
        {13, 0, k_blue, "hi-res 33: column 2"},
        {0, 127, k_cyan, "line 128: map row 16"},
        {252, 223, k_grey, "hi-res 511: column 31"},
        {255, 223, k_cyan, "hi-res 517 wraps to 5 of the 512-column map"},
    });
}

INSTANTIATE_TEST_SUITE_P(BothRenderers, CartFixture, ::testing::Values(1u, 0u));

} // namespace
