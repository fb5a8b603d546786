// Pictures drawn from hand-built scenes, checked against values worked out
// from the hardware rules (windows, colour math, layer order, brightness,
// mosaic, tile formats, Mode 7). Each scene runs through both renderers:
// flags 1 is the line renderer, flags 0 the per-pixel reference.
#include <gtest/gtest.h>

#include "ppu_scene.h"

namespace {

constexpr uint32_t kMap1 = 0x1000;  // BG1SC = $10
constexpr uint32_t kMap2 = 0x1400;  // BG2SC = $14
constexpr uint32_t kMap3 = 0x1800;  // BG3SC = $18
constexpr uint32_t kMap4 = 0x1C00;  // BG4SC = $1C
constexpr uint32_t kChr1 = 0x2000;  // BG12NBA low nibble 2
constexpr uint32_t kChr2 = 0x3000;  // BG12NBA high nibble 3
constexpr uint32_t kChr3 = 0x4000;  // BG34NBA low nibble 4
constexpr uint32_t kChr4 = 0x5000;  // BG34NBA high nibble 5
constexpr uint32_t kObjChr = 0x6000; // OBSEL name base 3

constexpr uint32_t kRenderers[] = {1, 0};

void layout(Scene& s) {
    s.regs({{0x07, 0x10}, {0x08, 0x14}, {0x09, 0x18}, {0x0A, 0x1C}, {0x0B, 0x32}, {0x0C, 0x54},
            {0x01, 0x03}});
}

// --- tile formats ---------------------------------------------------------

struct TileCase {
    uint8_t mode;
    int bpp;
    bool big;
    uint16_t entry_flags; // palette, flips
};
static const TileCase k_tiles[] = {
    {0, 2, false, 1 << 10},     // 2bpp, palette 1: index 4 + pixel
    {1, 4, false, 2 << 10},     // 4bpp, palette 2: index 32 + pixel
    {3, 8, false, 0},           // 8bpp: the pixel is the index
    {1, 4, true, 0},            // 16x16: four characters
    {0, 2, true, 0x4000 | (3 << 10)}, // 16x16 with horizontal flip
    {1, 4, false, 0x8000},      // vertical flip
};

TEST(PpuRender, TileFormats) {
    for (const TileCase& c : k_tiles) {
        for (uint32_t flags : kRenderers) {
            Scene s;
            layout(s);
            s.regs({{0x05, uint8_t(c.mode | (c.big ? 0x10 : 0))}, {0x2C, 0x01}});
            const int maxc = (1 << c.bpp) - 1;
            // Character n holds pixel (x, y) = ((x + 2y + n) mod maxc) + 1.
            for (int n = 0; n < 18; n++)
                s.tile(kChr1, uint32_t(n), c.bpp, [&](int x, int y) { return (x + 2 * y + n) % maxc + 1; });
            s.fill_map(kMap1, uint16_t(c.entry_flags | 0));
            for (int i = 0; i < 256; i++) s.color(i, uint16_t(i * 97 + 5) & 0x7FFF);
            s.render(flags);
            for (int row : {0, 6, 7, 12}) {
                const int line = row + 1; // picture line 1 shows BG row 1
                for (int x = 0; x < 32; x++) {
                    int fx = c.big ? x & 15 : x & 7, fy = c.big ? line & 15 : line & 7;
                    const int span = c.big ? 15 : 7;
                    if (c.entry_flags & 0x4000) fx = span - fx;
                    if (c.entry_flags & 0x8000) fy = span - fy;
                    const int chr = c.big ? (fx >> 3) + 16 * (fy >> 3) : 0;
                    const int pix = ((fx & 7) + 2 * (fy & 7) + chr) % maxc + 1;
                    const int pal = (c.entry_flags >> 10) & 7;
                    const int index = c.bpp == 8 ? pix : pix + pal * (c.bpp == 2 ? 4 : 16);
                    ASSERT_EQ(s.pixel(x, row), scene_rgb(s.ppu()->cgram[index]))
                        << "mode " << int(c.mode) << " big " << c.big << " flags " << flags << " x " << x
                        << " row " << row;
                }
            }
        }
    }
}

TEST(PpuRender, ScrollAndSecondMap) {
    for (uint32_t flags : kRenderers) {
        Scene s;
        layout(s);
        s.regs({{0x05, 0x01}, {0x07, 0x11}, {0x2C, 0x01}}); // BG1 64x32 tiles
        s.solid_tile(kChr1, 1, 4, 1);
        s.solid_tile(kChr1, 2, 4, 2);
        s.fill_map(kMap1, 1);
        s.fill_map(kMap1 + 1024, 2); // the right-hand map
        s.color(1, bgr(31, 0, 0));
        s.color(2, bgr(0, 31, 0));
        s.reg(0x0D, 0xF0);
        s.reg(0x0D, 0x00); // BG1HOFS = 240: columns 16 on come from x >= 256
        s.render(flags);
        EXPECT_EQ(s.pixel(15, 0), scene_rgb(bgr(31, 0, 0)));
        EXPECT_EQ(s.pixel(16, 0), scene_rgb(bgr(0, 31, 0)));
        EXPECT_EQ(s.pixel(255, 0), scene_rgb(bgr(0, 31, 0)));
    }
}

// --- windows ----------------------------------------------------------------

struct WindowCase {
    uint8_t w12sel, wbglog, wh0, wh1, wh2, wh3;
    bool (*masked)(int x);
};
static const WindowCase k_windows[] = {
    {0x02, 0, 10, 20, 0, 0, [](int x) { return x >= 10 && x <= 20; }},      // window 1 inclusive
    {0x03, 0, 10, 20, 0, 0, [](int x) { return x < 10 || x > 20; }},        // inverted
    {0x02, 0, 10, 5, 0, 0, [](int) { return false; }},                      // empty window
    {0x03, 0, 10, 5, 0, 0, [](int) { return true; }},                       // empty, inverted: all
    {0x0A, 0, 10, 20, 15, 30, [](int x) { return x >= 10 && x <= 30; }},    // OR
    {0x0A, 1, 10, 20, 15, 30, [](int x) { return x >= 15 && x <= 20; }},    // AND
    {0x0A, 2, 10, 20, 15, 30, [](int x) { return (x >= 10 && x < 15) || (x > 20 && x <= 30); }}, // XOR
    {0x0A, 3, 10, 20, 15, 30, [](int x) { return !((x >= 10 && x < 15) || (x > 20 && x <= 30)); }}, // XNOR
    {0x08, 0, 10, 20, 0, 255, [](int) { return true; }},                    // window 2 alone, full width
    {0x02, 0, 0, 0, 0, 0, [](int x) { return x == 0; }},                    // one column
};

TEST(PpuRender, WindowSpans) {
    for (const WindowCase& c : k_windows) {
        for (uint32_t flags : kRenderers) {
            Scene s;
            layout(s);
            s.regs({{0x05, 0x01}, {0x2C, 0x01}, {0x2E, 0x01}, {0x23, c.w12sel}, {0x2A, c.wbglog},
                    {0x26, c.wh0}, {0x27, c.wh1}, {0x28, c.wh2}, {0x29, c.wh3}});
            s.solid_tile(kChr1, 0, 4, 3);
            s.color(3, bgr(31, 31, 0));
            s.color(0, bgr(0, 0, 8));
            s.render(flags);
            for (int x = 0; x < 256; x++) {
                const uint32_t want = c.masked(x) ? scene_rgb(bgr(0, 0, 8)) : scene_rgb(bgr(31, 31, 0));
                ASSERT_EQ(s.pixel(x, 50), want) << "sel " << int(c.w12sel) << " log " << int(c.wbglog)
                                                << " x " << x << " flags " << flags;
            }
        }
    }
}

TEST(PpuRender, WindowOnSubScreenOnly) {
    // TMW clear, TSW set: the main screen ignores the window.
    Scene s;
    layout(s);
    s.regs({{0x05, 0x01}, {0x2C, 0x01}, {0x2F, 0x01}, {0x23, 0x02}, {0x26, 0}, {0x27, 255}});
    s.solid_tile(kChr1, 0, 4, 3);
    s.color(3, bgr(5, 6, 7));
    s.render();
    EXPECT_EQ(s.pixel(100, 10), scene_rgb(bgr(5, 6, 7)));
}

// --- colour math --------------------------------------------------------------

struct MathCase {
    uint8_t cgwsel, cgadsub;
    bool sub_bg2;          // BG2 on the sub screen (else nothing there)
    bool color_window;     // colour window 1 over columns 0-127
    uint16_t want_left;    // expected BGR555 result at column 10 (inside the window)
    uint16_t want_right;   // at column 200
};
constexpr uint16_t kMain = bgr(20, 10, 5);
constexpr uint16_t kFixed = bgr(15, 25, 31);
constexpr uint16_t kSub = bgr(4, 8, 30);
static const MathCase k_math[] = {
    {0x00, 0x01, false, false, bgr(31, 31, 31), bgr(31, 31, 31)}, // add fixed, saturating
    {0x00, 0x41, false, false, bgr(17, 17, 18), bgr(17, 17, 18)}, // add fixed, halved
    {0x00, 0x81, false, false, bgr(5, 0, 0), bgr(5, 0, 0)},       // subtract stops at 0
    {0x00, 0xC1, false, false, bgr(2, 0, 0), bgr(2, 0, 0)},       // subtract, halved
    {0x02, 0x01, true, false, bgr(24, 18, 31), bgr(24, 18, 31)},  // add the sub screen
    {0x02, 0x41, true, false, bgr(12, 9, 17), bgr(12, 9, 17)},    // sub screen halved
    {0x02, 0x41, false, false, bgr(31, 31, 31), bgr(31, 31, 31)}, // sub backdrop: fixed, not halved
    {0x00, 0x02, false, false, kMain, kMain},                     // math for BG2 only: BG1 unchanged
    {0x30, 0x01, false, false, kMain, kMain},                     // math never
    {0xC0, 0x00, false, false, 0, 0},                             // clip always, no math: black
    {0xC2, 0x01, true, false, kSub, kSub},                        // clipped main plus the sub colour
    {0xC2, 0x41, true, false, bgr(2, 4, 15), bgr(2, 4, 15)},      // ... halved
    {0x10, 0x81, false, true, bgr(5, 0, 0), kMain},               // math inside the colour window only
    {0x20, 0x81, false, true, kMain, bgr(5, 0, 0)},               // outside only
    {0x40, 0x00, false, true, kMain, 0},                          // clip outside the window
    {0x80, 0x00, false, true, 0, kMain},                          // clip inside
};

TEST(PpuRender, ColourMathTable) {
    for (const MathCase& c : k_math) {
        for (uint32_t flags : kRenderers) {
            Scene s;
            layout(s);
            s.regs({{0x05, 0x01}, {0x2C, 0x01}, {0x2D, uint8_t(c.sub_bg2 ? 0x02 : 0x00)},
                    {0x30, c.cgwsel}, {0x31, c.cgadsub}});
            if (c.color_window) s.regs({{0x25, 0x20}, {0x26, 0}, {0x27, 127}});
            s.reg(0x32, 0x20 | (kFixed & 31));
            s.reg(0x32, 0x40 | ((kFixed >> 5) & 31));
            s.reg(0x32, 0x80 | ((kFixed >> 10) & 31));
            s.solid_tile(kChr1, 0, 4, 1);
            s.solid_tile(kChr2, 0, 4, 2);
            s.color(1, kMain);
            s.color(2, kSub);
            s.color(0, bgr(1, 1, 1));
            s.render(flags);
            EXPECT_EQ(s.pixel(10, 30), scene_rgb(c.want_left))
                << "cgwsel " << int(c.cgwsel) << " cgadsub " << int(c.cgadsub) << " flags " << flags;
            EXPECT_EQ(s.pixel(200, 30), scene_rgb(c.want_right))
                << "cgwsel " << int(c.cgwsel) << " cgadsub " << int(c.cgadsub) << " flags " << flags;
        }
    }
}

TEST(PpuRender, BackdropAndSpriteMath) {
    for (uint32_t flags : kRenderers) {
        Scene s;
        layout(s);
        // Backdrop plus fixed colour; sprites of palette 0-3 never take part.
        s.regs({{0x05, 0x01}, {0x2C, 0x10}, {0x31, 0x30}});
        s.reg(0x32, 0xE0 | 4);
        s.color(0, bgr(10, 10, 10));
        s.solid_tile(kObjChr, 1, 4, 1);
        s.sprite(0, 0, 0, 1, 0x00, false);       // palette 0: index 129
        s.sprite(1, 16, 0, 1, 0x08, false);      // palette 4: index 193
        s.color(129, bgr(3, 3, 3));
        s.color(193, bgr(3, 3, 3));
        s.render(flags);
        EXPECT_EQ(s.pixel(100, 0), scene_rgb(bgr(14, 14, 14)));
        EXPECT_EQ(s.pixel(4, 0), scene_rgb(bgr(3, 3, 3)));
        EXPECT_EQ(s.pixel(20, 0), scene_rgb(bgr(7, 7, 7)));
    }
}

// --- layer order ---------------------------------------------------------------

// Each layer draws one solid colour; the case lists which layers draw at
// which priority, and the one that must show.
struct OrderCase {
    uint8_t bgmode;
    int8_t prio[5];  // BG1-BG4, OBJ: -1 = off
    int winner;      // 0-3 BG, 4 OBJ
};
static const OrderCase k_order[] = {
    {0x01, {-1, -1, 1, -1, 3}, 4},  // mode 1: OBJ 3 over BG3 priority 1
    {0x01, {-1, -1, 1, -1, 1}, 4},  // OBJ 1 over BG3 priority 1
    {0x01, {-1, -1, 1, -1, 0}, 2},  // BG3 priority 1 over OBJ 0
    {0x01, {-1, -1, 0, -1, 0}, 4},  // OBJ 0 over BG3 priority 0
    {0x09, {-1, -1, 1, -1, 3}, 2},  // with bit 3: BG3 priority 1 in front of everything
    {0x09, {1, -1, 1, -1, -1}, 2},
    {0x09, {-1, -1, 0, -1, 0}, 4},  // bit 3 leaves BG3 priority 0 at the back
    {0x01, {0, 1, -1, -1, -1}, 1},  // BG2 priority 1 over BG1 priority 0
    {0x01, {1, 1, -1, -1, -1}, 0},  // BG1 over BG2 at equal priority
    {0x01, {0, 0, -1, -1, 1}, 0},   // BG1 priority 0 over OBJ 1
    {0x01, {-1, 0, -1, -1, 1}, 1},  // BG2 priority 0 over OBJ 1
    {0x01, {-1, 0, -1, -1, 2}, 4},
    {0x00, {-1, -1, 1, 1, -1}, 2},  // mode 0: BG3 over BG4 at equal priority
    {0x00, {-1, -1, 0, 1, -1}, 3},  // BG4 priority 1 over BG3 priority 0
    {0x00, {0, 1, -1, -1, -1}, 1},
    {0x00, {-1, -1, 1, -1, 0}, 2},  // BG3 priority 1 over OBJ 0
    {0x00, {-1, -1, -1, 0, 0}, 4},
    {0x02, {0, 1, -1, -1, -1}, 1},  // mode 2: BG2 priority 1 over BG1 priority 0
    {0x02, {0, -1, -1, -1, 1}, 4},  // OBJ 1 over BG1 priority 0
    {0x02, {0, -1, -1, -1, 0}, 0},  // BG1 priority 0 over OBJ 0
    {0x02, {-1, 0, -1, -1, 0}, 4},  // OBJ 0 over BG2 priority 0
    {0x02, {1, -1, -1, -1, 3}, 4},
    {0x02, {1, -1, -1, -1, 2}, 0},
};

TEST(PpuRender, LayerOrderPerMode) {
    for (const OrderCase& c : k_order) {
        for (uint32_t flags : kRenderers) {
            Scene s;
            layout(s);
            uint8_t tm = 0;
            const int mode = c.bgmode & 7;
            const uint32_t chr[4] = {kChr1, kChr2, kChr3, kChr4};
            const uint32_t map[4] = {kMap1, kMap2, kMap3, kMap4};
            uint16_t want = 0;
            for (int l = 0; l < 4; l++) {
                if (c.prio[l] < 0) continue;
                tm |= uint8_t(1 << l);
                const int bpp = (mode == 0 || l == 2) ? 2 : 4;
                s.solid_tile(chr[l], 1, bpp, 1);
                // Palette l + 1; the index also carries the mode 0 quarter.
                s.fill_map(map[l], uint16_t(1 | (l + 1) << 10 | (c.prio[l] ? 0x2000 : 0)));
                const int index = (mode == 0 ? 32 * l : 0) + (l + 1) * (bpp == 2 ? 4 : 16) + 1;
                const uint16_t col = bgr(3 + 5 * l, 2 * l, 31 - 3 * l);
                s.color(index, col);
                if (l == c.winner) want = col;
            }
            if (c.prio[4] >= 0) {
                tm |= 0x10;
                s.solid_tile(kObjChr, 1, 4, 1);
                s.sprite(0, 0, 0, 1, uint8_t((c.prio[4] << 4) | 0x0A), true); // palette 5: 208 + 1
                s.color(209, bgr(31, 0, 31));
                if (c.winner == 4) want = bgr(31, 0, 31);
            }
            s.regs({{0x05, c.bgmode}, {0x2C, tm}});
            s.render(flags);
            EXPECT_EQ(s.pixel(3, 2), scene_rgb(want)) << "case mode " << int(c.bgmode) << " winner "
                                                      << c.winner << " flags " << flags;
        }
    }
}

// --- brightness and forced blank -------------------------------------------------

struct BrightCase {
    uint8_t inidisp;
    uint32_t want;
};
static const BrightCase k_bright[] = {
    {0x0F, 0xFF8400},  // 31 -> 255, 16 -> 132
    {0x08, uint32_t(255 * 8 / 15) << 16 | uint32_t(132 * 8 / 15) << 8},
    {0x00, 0},
    {0x8F, 0},         // forced blank
};

TEST(PpuRender, Brightness) {
    for (const BrightCase& c : k_bright) {
        for (uint32_t flags : kRenderers) {
            Scene s;
            layout(s);
            s.regs({{0x05, 0x01}, {0x2C, 0x11}, {0x00, c.inidisp}});
            s.solid_tile(kChr1, 0, 4, 1);
            s.color(1, bgr(31, 16, 0));
            s.solid_tile(kObjChr, 0, 4, 1);
            s.sprite(0, 0, 100, 0, 0x30, false);
            s.render(flags);
            EXPECT_EQ(s.pixel(128, 60), c.want) << int(c.inidisp) << " flags " << flags;
            s.render_lines(1, 101, flags); // line 101 crosses the sprite
            EXPECT_EQ(s.ppu()->line_has_obj, (c.inidisp & 0x80) ? 0 : 1) << int(c.inidisp);
        }
    }
}

TEST(PpuRender, BrightnessTable) {
    Scene s;
    s.reg(0x00, 0x0F);
    s.render_lines(1, 1);
    const uint8_t* lut = s.ppu()->brightness_lut;
    EXPECT_EQ(lut[PPU_LUT_FULL + 31], 255);
    EXPECT_EQ(lut[PPU_LUT_FULL + 16], 132);
    EXPECT_EQ(lut[PPU_LUT_FULL + 62], 255); // sums saturate
    EXPECT_EQ(lut[PPU_LUT_HALF + 63], 255);
    EXPECT_EQ(lut[PPU_LUT_HALF + 33], 132);
}

// --- frame start ------------------------------------------------------------------

TEST(PpuRender, FrameStartTogglesFieldAndClearsFlags) {
    Scene s;
    s.ppu()->time_over = 1;
    s.ppu()->range_over = 1;
    const uint8_t field = s.ppu()->field;
    s.render_lines(1, 0); // line 0 only
    EXPECT_EQ(s.ppu()->field, field ^ 1);
    EXPECT_EQ(s.ppu()->time_over, 0);
    EXPECT_EQ(s.ppu()->range_over, 0);
    EXPECT_EQ(s.ppu()->mosaic_start, 1);
    s.ppu()->time_over = 1;
    for (int l = 1; l <= 224; l++) ppu_render_line(s.ppu(), l);
    EXPECT_EQ(s.ppu()->field, field ^ 1);
    EXPECT_EQ(s.ppu()->time_over, 1); // only line 0 clears
}

// --- mosaic -------------------------------------------------------------------------

TEST(PpuRender, MosaicBlocks) {
    for (uint32_t flags : kRenderers) {
        Scene s;
        layout(s);
        s.regs({{0x05, 0x01}, {0x2C, 0x01}, {0x06, 0x31}}); // size 4 on BG1
        // Character 0: pixel = column + 1; character 1: pixel = row + 1.
        s.tile(kChr1, 0, 4, [](int x, int) { return x + 1; });
        for (int i = 0; i < 16; i++) s.color(i, bgr(i, 2 * i, 0));
        s.fill_map(kMap1, 0);
        s.render_lines(1, 224, flags);
        for (int x = 0; x < 16; x++)
            EXPECT_EQ(s.pixel(x, 5), scene_rgb(s.ppu()->cgram[((x & ~3) & 7) + 1])) << x << " " << flags;
    }
    for (uint32_t flags : kRenderers) {
        Scene s;
        layout(s);
        s.regs({{0x05, 0x01}, {0x2C, 0x01}, {0x06, 0x31}});
        s.tile(kChr1, 0, 4, [](int, int y) { return y + 1; });
        for (int i = 0; i < 16; i++) s.color(i, bgr(i, 2 * i, 0));
        s.fill_map(kMap1, 0);
        s.render_lines(1, 224, flags);
        // Vertical blocks: the line renderer counts them from line 0 of the
        // frame (lines 4-7 show BG row 4); the per-pixel renderer from the
        // frame start's mosaic_start of 1 (lines 1-4 show row 1).
        for (int row = 0; row < 12; row++) {
            const int line = row + 1;
            const int y = (flags & 1) ? line - line % 4 : line - (line - 1) % 4;
            EXPECT_EQ(s.pixel(50, row), scene_rgb(s.ppu()->cgram[(y & 7) + 1])) << row << " " << flags;
        }
    }
}

TEST(PpuRender, MosaicBlockRestartsAtWindowEdge) {
    Scene s;
    layout(s);
    s.regs({{0x05, 0x01}, {0x2C, 0x01}, {0x06, 0x41}, {0x2E, 0x01}, {0x23, 0x02}, {0x26, 0}, {0x27, 5}});
    s.tile(kChr1, 0, 4, [](int x, int) { return x + 1; });
    for (int i = 0; i < 16; i++) s.color(i, bgr(i, 2 * i, 0));
    s.fill_map(kMap1, 0);
    s.render();
    // Size 5 blocks 5-9, but the window hides 0-5: the block shown from 6
    // takes the pixel at column 6.
    EXPECT_EQ(s.pixel(6, 0), scene_rgb(s.ppu()->cgram[7]));
    EXPECT_EQ(s.pixel(9, 0), scene_rgb(s.ppu()->cgram[7]));
    EXPECT_EQ(s.pixel(10, 0), scene_rgb(s.ppu()->cgram[(10 & 7) + 1]));
}

TEST(PpuRender, MosaicTableFollowsSizeChangesWithinTheFrame) {
    Scene s;
    layout(s);
    s.regs({{0x05, 0x01}, {0x2C, 0x01}, {0x06, 0x01}}); // enabled, size 1
    s.tile(kChr1, 0, 4, [](int x, int) { return x + 1; });
    for (int i = 0; i < 16; i++) s.color(i, bgr(i, 2 * i, 0));
    s.fill_map(kMap1, 0);
    s.begin();
    for (int l = 0; l <= 100; l++) ppu_render_line(s.ppu(), l);
    s.reg(0x06, 0x71); // size 8 from line 101 on
    for (int l = 101; l <= 224; l++) ppu_render_line(s.ppu(), l);
    EXPECT_EQ(s.pixel(3, 99), scene_rgb(s.ppu()->cgram[4]));  // no blocks yet
    EXPECT_EQ(s.pixel(3, 100), scene_rgb(s.ppu()->cgram[1])); // the new size applies at once
    EXPECT_EQ(s.pixel(7, 100), scene_rgb(s.ppu()->cgram[1]));
    // The frame start builds the table from the size in force then.
    s.render_lines(1, 1);
    EXPECT_EQ(s.ppu()->brightness_lut[PPU_LUT_MOSAIC + 17], 16);
}

// --- Mode 7 ---------------------------------------------------------------------------

void mode7_scene(Scene& s) {
    // Map: tile 1 at even tile columns, tile 2 at odd; tile 0 is the fill.
    for (int ty = 0; ty < 128; ty++)
        for (int tx = 0; tx < 128; tx++) {
            const uint32_t w = uint32_t(ty * 128 + tx);
            s.ppu()->vram[w] = uint16_t((s.ppu()->vram[w] & 0xFF00) | ((tx & 1) ? 2 : 1));
        }
    for (int t = 0; t < 3; t++)
        for (int i = 0; i < 64; i++) {
            const uint32_t w = uint32_t(t * 64 + i);
            s.ppu()->vram[w] = uint16_t((s.ppu()->vram[w] & 0x00FF) | (10 + t) << 8);
        }
    s.color(10, bgr(31, 0, 0)); // tile 0
    s.color(11, bgr(0, 31, 0)); // tile 1
    s.color(12, bgr(0, 0, 31)); // tile 2
    s.color(0, bgr(4, 4, 4));
    s.regs({{0x05, 0x07}, {0x2C, 0x01}});
}

struct M7Case {
    uint8_t m7sel;
    int16_t a, d;
    int x;
    uint16_t want;
};
static const M7Case k_m7[] = {
    {0x00, 0x0100, 0x0100, 3, bgr(0, 31, 0)},    // identity: column 3 in tile column 0
    {0x00, 0x0100, 0x0100, 9, bgr(0, 0, 31)},    // column 9 in tile column 1
    {0x00, 0x0200, 0x0100, 5, bgr(0, 0, 31)},    // A = 2: column 5 reads texel 10
    {0x01, 0x0100, 0x0100, 0, bgr(0, 0, 31)},    // horizontal flip: column 0 reads texel 255
    {0x00, -0x0100, 0x0100, 3, bgr(0, 0, 31)},   // A = -1: texel -3 wraps to 1021 (odd tile column)
    {0x80, -0x0100, 0x0100, 3, bgr(4, 4, 4)},    // outside the plane: transparent
    {0xC0, -0x0100, 0x0100, 3, bgr(31, 0, 0)},   // outside the plane: tile 0
    {0x80, -0x0100, 0x0100, 0, bgr(0, 31, 0)},   // texel 0 is inside
    {0x80, 0x0100, -0x0100, 3, bgr(4, 4, 4)},    // D negative: above the plane
    {0xC0, 0x0100, -0x0100, 3, bgr(31, 0, 0)},
};

TEST(PpuRender, Mode7Matrix) {
    for (const M7Case& c : k_m7) {
        for (uint32_t flags : kRenderers) {
            Scene s;
            mode7_scene(s);
            s.reg(0x1A, c.m7sel);
            s.reg16(0x1B, uint16_t(c.a));
            s.reg16(0x1C, 0);
            s.reg16(0x1D, 0);
            s.reg16(0x1E, uint16_t(c.d));
            s.render(flags);
            EXPECT_EQ(s.pixel(c.x, 20), scene_rgb(c.want))
                << "m7sel " << int(c.m7sel) << " a " << c.a << " d " << c.d << " flags " << flags;
        }
    }
}

TEST(PpuRender, Mode7CentreAndScroll) {
    for (uint32_t flags : kRenderers) {
        Scene s;
        mode7_scene(s);
        s.reg16(0x1B, 0x0100);
        s.reg16(0x1E, 0x0100);
        // Scroll right by 8 texels: column 0 now reads texel 8 (tile column 1).
        s.reg16(0x0D, 8);
        s.render(flags);
        EXPECT_EQ(s.pixel(0, 10), scene_rgb(bgr(0, 0, 31)));
        EXPECT_EQ(s.pixel(8, 10), scene_rgb(bgr(0, 31, 0)));
    }
}

} // namespace
