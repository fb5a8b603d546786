// Sprites: per-line limits, priority rotation, the 9-bit X wrap, rows that
// wrap at 256, tile addressing and the square sizes.
#include <gtest/gtest.h>

#include "ppu_scene.h"

namespace {

constexpr uint32_t kObjChr = 0x6000; // OBSEL name base 3
constexpr uint16_t kBack = bgr(1, 2, 3);

void obj_scene(Scene& s, uint8_t obsel_size = 0) {
    s.regs({{0x01, uint8_t(0x03 | obsel_size << 5)}, {0x05, 0x01}, {0x2C, 0x10}});
    s.color(0, kBack);
    for (int pal = 0; pal < 8; pal++)
        for (int c = 1; c < 16; c++) s.color(128 + 16 * pal + c, bgr(c, pal * 4, 31 - c));
}

uint32_t obj_rgb(Scene& s, int pal, int c) { return scene_rgb(s.ppu()->cgram[128 + 16 * pal + c]); }

TEST(PpuSprites, RangeOverKeepsFirst32) {
    for (uint32_t flags : {1u, 9u}) {
        Scene s;
        obj_scene(s);
        s.solid_tile(kObjChr, 1, 4, 1);
        for (int i = 0; i < 32; i++) s.sprite(i, i * 7, 10, 1, 0x08, false);
        s.sprite(32, 240, 10, 1, 0x08, false); // the 33rd on lines 11-18
        s.render(flags);
        const bool limits = !(flags & 8);
        EXPECT_EQ(s.pixel(244, 12), limits ? scene_rgb(kBack) : obj_rgb(s, 4, 1)) << flags;
        EXPECT_EQ(s.pixel(100, 12), obj_rgb(s, 4, 1));
        EXPECT_EQ(s.ppu()->range_over, limits ? 1 : 0);
        EXPECT_EQ(s.ppu()->time_over, 0);
    }
}

TEST(PpuSprites, TimeOverStopsTheLine) {
    for (uint32_t flags : {1u, 9u}) {
        Scene s;
        obj_scene(s); // small 8, large 16
        s.solid_tile(kObjChr, 1, 4, 1);
        s.solid_tile(kObjChr, 2, 4, 1);
        s.solid_tile(kObjChr, 17, 4, 1);
        s.solid_tile(kObjChr, 18, 4, 1);
        // 18 sprites of 16 pixels: 36 tiles. Sprites are drawn from the last
        // listed to the first, so the 35th tile is sprite 0's first.
        s.sprite(0, 0, 50, 1, 0x0A, true);
        for (int i = 1; i < 18; i++) s.sprite(i, i * 14, 50, 1, 0x08, true);
        s.render(flags);
        const bool limits = !(flags & 8);
        EXPECT_EQ(s.ppu()->time_over, limits ? 1 : 0);
        EXPECT_EQ(s.ppu()->range_over, 0);
        EXPECT_EQ(s.pixel(5, 52), limits ? scene_rgb(kBack) : obj_rgb(s, 5, 1)) << flags;
        EXPECT_EQ(s.pixel(20, 52), obj_rgb(s, 4, 1));
        EXPECT_EQ(s.pixel(250, 52), obj_rgb(s, 4, 1));
    }
}

TEST(PpuSprites, PriorityRotation) {
    struct Case {
        uint8_t oamaddl, oamaddh;
        int winner_pal;
    };
    static const Case k_cases[] = {
        {0x00, 0x00, 5}, // no rotation: sprite 15 (lowest index) wins
        {0x20, 0x80, 6}, // rotation from $20: sprite 16 is visited first
        {0x20, 0x00, 5}, // address without bit 7: no rotation
        {0x22, 0x80, 7}, // from sprite 17: it beats 16 (visited last)
    };
    for (const Case& c : k_cases) {
        Scene s;
        obj_scene(s);
        s.solid_tile(kObjChr, 1, 4, 3);
        s.sprite(15, 40, 40, 1, 0x0A, false); // palette 5
        s.sprite(16, 40, 40, 1, 0x0C, false); // palette 6
        s.sprite(17, 40, 40, 1, 0x0E, false); // palette 7
        s.reg(0x02, c.oamaddl);
        s.reg(0x03, c.oamaddh);
        s.render();
        EXPECT_EQ(s.pixel(42, 42), obj_rgb(s, c.winner_pal, 3)) << int(c.oamaddl) << " " << int(c.oamaddh);
    }
}

TEST(PpuSprites, XWrapAtNineBits) {
    Scene s;
    obj_scene(s);
    s.solid_tile(kObjChr, 1, 4, 1); // left half of the 16x16 sprite
    s.solid_tile(kObjChr, 2, 4, 2); // right half
    s.sprite(0, 500, 20, 1, 0x08, true);  // columns -12..3
    s.sprite(1, 300, 60, 1, 0x08, false); // -212: off the picture
    s.render();
    for (int x = 0; x < 4; x++) EXPECT_EQ(s.pixel(x, 22), obj_rgb(s, 4, 2)) << x;
    EXPECT_EQ(s.pixel(4, 22), scene_rgb(kBack));
    for (int x = 0; x < 256; x++) ASSERT_EQ(s.pixel(x, 62), scene_rgb(kBack)) << x;
}

TEST(PpuSprites, RowsWrapAt256) {
    Scene s;
    obj_scene(s, 1); // small 8, large 32
    // Tile rows 2 and 3 of a 32x32 sprite at tile 0: characters 32 and 48.
    s.solid_tile(kObjChr, 32, 4, 3);
    s.solid_tile(kObjChr, 48, 4, 4);
    s.sprite(0, 100, 239, 0, 0x08, true);
    s.render();
    EXPECT_EQ(s.pixel(100, 0), obj_rgb(s, 4, 3));  // line 1 shows sprite row 17
    EXPECT_EQ(s.pixel(100, 6), obj_rgb(s, 4, 3));  // row 23
    EXPECT_EQ(s.pixel(100, 7), obj_rgb(s, 4, 4));  // row 24
    EXPECT_EQ(s.pixel(100, 14), obj_rgb(s, 4, 4)); // line 15: row 31
    EXPECT_EQ(s.pixel(100, 15), scene_rgb(kBack));
    EXPECT_EQ(s.pixel(100, 223), scene_rgb(kBack));
}

TEST(PpuSprites, TileNumbersWrapInsideTheNameTable) {
    Scene s;
    obj_scene(s);
    s.solid_tile(kObjChr, 0xFF, 4, 1);
    s.solid_tile(kObjChr, 0xF0, 4, 2);
    s.solid_tile(kObjChr, 0x0F, 4, 3);
    s.solid_tile(kObjChr, 0x00, 4, 4);
    s.sprite(0, 64, 64, 0xFF, 0x08, true);
    s.render();
    EXPECT_EQ(s.pixel(64, 64), obj_rgb(s, 4, 1));
    EXPECT_EQ(s.pixel(72, 64), obj_rgb(s, 4, 2));
    EXPECT_EQ(s.pixel(64, 72), obj_rgb(s, 4, 3));
    EXPECT_EQ(s.pixel(72, 72), obj_rgb(s, 4, 4));
}

TEST(PpuSprites, SecondNameTableAndFlips) {
    Scene s;
    obj_scene(s);
    s.regs({{0x01, 0x03 | 0x08}}); // gap bits 1: second table at base + 2 x 4096 words
    s.tile(kObjChr + 0x2000, 5, 4, [](int x, int y) { return x < 4 ? 1 + y % 2 : 5; });
    s.sprite(0, 16, 16, 0x105, 0x08, false);
    s.sprite(1, 40, 16, 0x105, 0x48, false); // horizontal flip
    s.render();
    // Picture row 16 is line 17, sprite row 0 (pixel 1); row 17 is sprite row 1 (pixel 2).
    EXPECT_EQ(s.pixel(16, 16), obj_rgb(s, 4, 1));
    EXPECT_EQ(s.pixel(16, 17), obj_rgb(s, 4, 2));
    EXPECT_EQ(s.pixel(20, 17), obj_rgb(s, 4, 5));
    EXPECT_EQ(s.pixel(47, 17), obj_rgb(s, 4, 2)); // mirrored: the left columns land on the right
    EXPECT_EQ(s.pixel(43, 17), obj_rgb(s, 4, 5));
}

TEST(PpuSprites, SquareSizes) {
    struct Case {
        uint8_t size;
        int small, large;
    };
    static const Case k_sizes[] = {
        {0, 8, 16}, {1, 8, 32}, {2, 8, 64}, {3, 16, 32}, {4, 16, 64}, {5, 32, 64}, {6, 16, 32}, {7, 16, 32},
    };
    for (const Case& c : k_sizes) {
        for (bool large : {false, true}) {
            Scene s;
            obj_scene(s, c.size);
            for (int t = 0; t < 256; t++) s.solid_tile(kObjChr, uint32_t(t), 4, 1);
            s.sprite(0, 0, 100, 0, 0x08, large);
            s.render();
            const int n = large ? c.large : c.small;
            // Line 101 is row 0; the sprite is n columns wide and n lines tall.
            EXPECT_EQ(s.pixel(n - 1, 100), obj_rgb(s, 4, 1)) << int(c.size) << " " << large;
            EXPECT_EQ(s.pixel(n, 100), scene_rgb(kBack)) << int(c.size) << " " << large;
            EXPECT_EQ(s.pixel(0, 100 + n - 1), obj_rgb(s, 4, 1)) << int(c.size) << " " << large;
            EXPECT_EQ(s.pixel(0, 100 + n), scene_rgb(kBack)) << int(c.size) << " " << large;
        }
    }
}

TEST(PpuSprites, TrackingStability) {
    Scene s;
    obj_scene(s);
    s.sprite(3, 100, 50, 1, 0x08, false);
    s.sprite(4, 100, 60, 1, 0x08, false);
    s.render();
    s.render();
    s.sprite(3, 104, 50, 1, 0x08, false); // a small step with the same tile
    s.sprite(4, 140, 60, 1, 0x08, false); // a jump
    s.render();
    EXPECT_EQ(s.ppu()->obj_track_stable[3], 4);
    EXPECT_EQ(s.ppu()->obj_track_stable[4], 0);
    s.render(); // standing still counts down
    EXPECT_EQ(s.ppu()->obj_track_stable[3], 3);
    s.sprite(3, 105, 50, 2, 0x08, false); // a new tile restarts the count
    s.render();
    EXPECT_EQ(s.ppu()->obj_track_stable[3], 0);
}

} // namespace
