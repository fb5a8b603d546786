// The game's widescreen renderer, composition side, on the synthetic level
// fixture: refusals, a differential against the PPU's own mode 1 renderer
// at 256 columns, placement of the native picture, the level map's
// reflection at the level's edges, the edge check and the mirror decision,
// moved HUD sprites, windows at the row's ends, objects beyond the native
// columns and the statistics.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "ppu_scene.h"
#include "widescreen_fixture.h"

namespace {

constexpr uint32_t k_bg2_map = 0x0800, k_bg3_map = 0x0C00;

// A level taller than the picture (line i shows level row i + 1), so that
// every line at camera y = 0 shows the level: 512 x 240 pixels.
WsLevelSpec tall() {
    WsLevelSpec s;
    s.rows = 15;
    return s;
}

// A mode 1 level scene: BG1 shows the level (its characters fixed), BG2,
// BG3 and the sprites are random, with random windows and colour math.
void random_scene(WsFixture& f, std::mt19937& rng) {
    Ppu* p = f.ppu();
    f.level_chars();
    f.fill_view_at(0, 0);
    f.ppu_level_mode();
    for (uint16_t& c : p->cgram) c = uint16_t(rng() & 0x7FFF);
    for (uint32_t i = 0x4000; i < 0x8000; ++i) p->vram[i] = uint16_t(rng());
    for (uint32_t i = 0; i < 2048; ++i) {
        p->vram[k_bg2_map + i] = uint16_t(rng()); // BG2, two screens across
        if (i < 1024) p->vram[k_bg3_map + i] = uint16_t(rng());
    }
    // Some transparent tiles, so the layers below show.
    for (uint32_t i = 0x4000; i < 0x4010; ++i) p->vram[i] = 0;
    for (uint32_t i = 0; i < 2048; i += 3) p->vram[k_bg2_map + i] &= 0xFC00;
    PpuRegs& r = p->regs;
    r.inidisp = uint8_t(1 + rng() % 15);
    r.bgmode = uint8_t(1 | (rng() & 0x68)); // BG3 priority, BG2 and BG3 16x16
    r.bgsc[1] = uint8_t(k_bg2_map >> 8 | 1);
    r.bgsc[2] = uint8_t(k_bg3_map >> 8);
    r.bg12nba = uint8_t(WS_FIX_NBA | 4 << 4);
    r.bg34nba = 7;
    r.obsel = uint8_t((rng() % 6) << 5 | 3);
    for (int l = 1; l < 3; ++l) {
        r.bg_hofs[l] = uint16_t(rng() & 0x3FF);
        r.bg_vofs[l] = uint16_t(rng() & 0x3FF);
    }
    r.tm = uint8_t(0x01 | (rng() & 0x16));
    r.ts = uint8_t(rng() & 0x17);
    r.tmw = uint8_t(rng() & 0x17);
    r.tsw = uint8_t(rng() & 0x17);
    r.w12sel = uint8_t(rng());
    r.w34sel = 0;
    r.wobjsel = uint8_t(rng());
    for (uint8_t& e : r.wh) e = uint8_t(rng());
    r.wbglog = uint8_t(rng());
    r.wobjlog = uint8_t(rng() & 15);
    r.cgwsel = uint8_t(rng() & 0xF2);
    r.cgadsub = uint8_t(rng());
    r.coldata = uint16_t(rng() & 0x7FFF);
    for (int i = 0; i < 128; ++i) {
        const int y = i < 48 ? int(rng() % 224) : 240;
        p->oam_low[2 * i] = uint16_t(y << 8 | (rng() & 0xFF));
        p->oam_low[2 * i + 1] = uint16_t(rng());
    }
    for (uint8_t& b : p->oam_high) b = uint8_t(rng());
    p->vram_changes++;
}

std::vector<uint32_t> compose(int width, bool hud = false) {
    std::vector<uint32_t> out(size_t(width) * 224, 0xDEADBEEF);
    EXPECT_TRUE(widescreen_compose(out.data(), width, hud)) << width;
    return out;
}

}  // namespace

TEST(WidescreenCompose, RefusalsLeaveTheBufferUntouched) {
    WsFixture f;
    f.ppu_level_mode();
    f.fill_view();
    widescreen_set_enabled(true);
    std::vector<uint32_t> buf(1100 * 224, 0x12345678);
    // Not captured yet.
    EXPECT_FALSE(widescreen_compose(buf.data(), 456, false));
    ASSERT_NE(f.run_frame(), 0);
    for (int width : {257, 254, 1026, -2, 0, 255, 1025, -456}) {
        EXPECT_FALSE(widescreen_compose(buf.data(), width, false)) << width;
    }
    EXPECT_FALSE(widescreen_compose(nullptr, 456, false));
    for (uint32_t v : buf) ASSERT_EQ(v, 0x12345678u);
    EXPECT_TRUE(widescreen_compose(buf.data(), 256, false));
    EXPECT_TRUE(widescreen_compose(buf.data(), 1024, true));
}

// At 256 columns (w = 0) the level lines are drawn again by the wide line
// renderer over exactly the native columns: the same picture as the PPU's
// own line renderer, with sprites, windows and colour math.
TEST(WidescreenCompose, AtNativeWidthLevelLinesEqualThePpuFrame) {
    std::mt19937 rng(27);
    for (int scene = 0; scene < 40; ++scene) {
        SCOPED_TRACE(scene);
        WsFixture f;
        random_scene(f, rng);
        widescreen_set_enabled(true);
        ASSERT_NE(f.run_frame(), 0);
        ASSERT_EQ(ws_track().widen_level, 1);
        const std::vector<uint32_t> out = compose(256);
        WidescreenStats st{};
        widescreen_stats(&st);
        EXPECT_EQ(st.wide_lines, 224u);
        EXPECT_EQ(st.changed_pixels, 0u);
        int bad = 0;
        for (int i = 0; i < 256 * 224 && bad < 5; ++i)
            if (out[size_t(i)] != f.frame()[size_t(i)]) {
                ADD_FAILURE() << "row " << i / 256 << " column " << i % 256 << std::hex << " wide " << out[size_t(i)]
                              << " ppu " << f.frame()[size_t(i)];
                ++bad;
            }
    }
}

namespace {

// A level 1024 pixels wide, its camera limits given, the camera (and BG1's
// scroll) at camx; BG1 is the only layer. Captured and ready to compose.
struct Placed {
    WsLevelSpec spec;
    std::unique_ptr<WsFixture> f;
    Placed(int lo, int hi, int camx) {
        spec = tall();
        spec.stride = 128;
        f = std::make_unique<WsFixture>(spec);
        f->level_chars();
        f->ppu_level_mode();
        f->fill_view_at(camx, 0);
        f->set_limits(lo, hi);
        f->set_camera(camx, 0);
        f->ppu()->regs.bg_hofs[0] = uint16_t(camx & 0x3FF);
        widescreen_set_enabled(true);
        EXPECT_NE(f->run_frame(), 0);
        EXPECT_EQ(ws_track().widen_level, 1);
    }
};

}  // namespace

TEST(WidescreenCompose, PlacementTable) {
    struct Case {
        const char* why;
        int lo, hi, camx, width;
        int offset, left_limit, right_limit;
    } cases[] = {
        {"inverted limits: centred", 300, 200, 100, 456, 100, 0, 456},
        {"room on both sides: centred", 0, 768, 300, 456, 100, 0, 456},
        {"J - w below lo: the window starts at lo", 0, 768, 10, 456, 10, 0, 456},
        {"J - w above I: the window ends at hi + 256", 0, 500, 450, 456, 150, 0, 456},
        {"a level narrower than the window is centred on it", 0, 100, 50, 456, 100, 50, 406},
        {"offset clamped at 0", 100, 400, 50, 456, 0, 50, 456},
        {"offset clamped at width - 256", 100, 400, 600, 456, 200, 0, 256},
        {"width 256: nothing to place", 0, 768, 300, 256, 0, 0, 256},
        {"width 1024 at the level's end", 0, 768, 768, 1024, 768, 0, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Placed p(c.lo, c.hi, c.camx);
        compose(c.width);
        const WideCompose& s = ws_compose();
        EXPECT_EQ(s.offset, c.offset);
        EXPECT_EQ(s.left_limit, c.left_limit);
        EXPECT_EQ(s.right_limit, c.right_limit);
    }
}

// Outside the level's camera limits the row is black except for sprites.
TEST(WidescreenCompose, ColumnsOutsideTheLevelAreBlackButForSprites) {
    Placed p(0, 100, 50); // offset 100, level columns 50..405 of 456
    WideTrack& t = ws_track();
    // An object of the game's, outside the native picture and outside the
    // level: drawn in the black.
    t.render_count = 1;
    t.render[0] = WideObject{-85, 20, 0x0000, 1, 16, 0, 0, 0, 0};
    for (int y = 0; y < 16; ++y) {
        // OBJ name base 0 (OBSEL 0): tile 0 and its neighbours fully opaque.
        for (uint32_t tile : {0u, 1u, 16u, 17u}) {
            t.vram[0][tile * 16 + uint32_t(y % 8)] = 0xFFFF;
            t.vram[0][tile * 16 + uint32_t(y % 8) + 8] = 0x0000;
        }
    }
    for (int j = 0; j < 224; ++j) {
        t.lines[j].tm |= 0x10;
        t.lines[j].cgram[128 + 3] = 0x7FFF;
    }
    const std::vector<uint32_t> out = compose(456);
    for (int j : {0, 19, 20, 35, 36, 223}) {
        const uint32_t* row = out.data() + size_t(j) * 456;
        for (int x = 0; x < 456; ++x) {
            const bool sprite = j >= 20 && j < 36 && x >= 15 && x < 31;
            if (x < 50 || x >= 406) {
                if (sprite) EXPECT_EQ(row[x], 0xFFFFFFu & scene_rgb(0x7FFF, 15)) << j << " " << x;
                else EXPECT_EQ(row[x], 0u) << j << " " << x;
            }
        }
    }
}

// The level map is reflected at all four edges, pixel for pixel.
TEST(WidescreenCompose, LevelTileReflectionAtTheFourEdges) {
    WsFixture f; // 512 x 192
    f.level_chars();
    f.ppu_level_mode();
    f.fill_view();
    widescreen_set_enabled(true);
    ASSERT_NE(f.run_frame(), 0);
    struct Case {
        int x, y, mx, my;
    } cases[] = {
        {-1, 5, 0, 5}, {-9, 5, 8, 5}, {512, 5, 511, 5}, {517, 5, 506, 5},
        {5, -1, 5, 0}, {5, -5, 5, 4}, {5, 192, 5, 191}, {5, 200, 5, 183}, {5, 400, 5, 0},
    };
    for (const auto& c : cases) {
        int32_t x = c.x, y = c.y;
        uint16_t e = 0;
        ASSERT_TRUE(widescreen_level_tile(&x, &y, &e)) << c.x << " " << c.y;
        EXPECT_EQ(x, c.mx);
        EXPECT_EQ(y, c.my);
        EXPECT_EQ(e, f.level_entry(c.mx, c.my)) << c.x << " " << c.y;
    }
    const WideTrack& t = ws_track();
    const WideLine& l = t.lines[0];
    const uint16_t* vram = t.vram[0];
    for (int d = 0; d < 24; ++d) {
        // Left and right edges on a row inside the level.
        EXPECT_EQ(widescreen_bg_pixel(l, vram, 0, -1 - d, 0, true, 0, 37),
                  widescreen_bg_pixel(l, vram, 0, d, 0, true, 0, 37)) << d;
        EXPECT_EQ(widescreen_bg_pixel(l, vram, 0, 512 + d, 0, true, 0, 37),
                  widescreen_bg_pixel(l, vram, 0, 511 - d, 0, true, 0, 37)) << d;
        // Top and bottom edges.
        EXPECT_EQ(widescreen_bg_pixel(l, vram, 0, 77, 0, true, 0, -1 - d),
                  widescreen_bg_pixel(l, vram, 0, 77, 0, true, 0, d)) << d;
        EXPECT_EQ(widescreen_bg_pixel(l, vram, 0, 77, 0, true, 0, 192 + d),
                  widescreen_bg_pixel(l, vram, 0, 77, 0, true, 0, 191 - d)) << d;
    }
    // The pixels are the level's own, not all alike.
    EXPECT_NE(widescreen_bg_pixel(l, vram, 0, 0, 0, true, 0, 37), widescreen_bg_pixel(l, vram, 0, 1, 0, true, 0, 37));
    // Past the image: nothing.
    widescreen_set_rom(f.image().data(), f.spec().tile_table + 8);
    EXPECT_EQ(widescreen_bg_pixel(l, vram, 0, 77, 0, true, 0, 37), 0);
}

// A level line whose tilemap at the right edge disagrees with the level map
// clears right_ok for the frame: BG1 right of the native picture then comes
// from VRAM, or from the mirror when VRAM is empty there.
TEST(WidescreenCompose, RightEdgeMismatchClearsRightOk) {
    struct Case {
        const char* why;
        bool mismatch;
        int second_screen; // 0: the level, 1: other opaque tiles, 2: empty
        const char* source;
    } cases[] = {
        {"edges agree: the level map", false, 2, "level"},
        {"mismatch, VRAM opaque: VRAM", true, 1, "vram"},
        {"mismatch, VRAM empty: the mirror", true, 2, "mirror"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WsFixture f(tall());
        f.level_chars();
        f.ppu_level_mode();
        f.fill_view();
        f.set_limits(300, 200); // centred: offset = w
        Ppu* p = f.ppu();
        for (auto& col : p->cgram) col = uint16_t(&col - p->cgram) * 97 & 0x7FFF;
        for (int ty = 0; ty < 32; ++ty)
            for (int tx = 32; tx < 64; ++tx)
                if (c.second_screen) p->vram[WsFixture::map_word(tx, ty)] = c.second_screen == 1 ? 0x0105 : 0x0000;
        if (c.mismatch) p->vram[WsFixture::map_word(31, 12)] ^= 0x0400; // line index 100's row
        widescreen_set_enabled(true);
        ASSERT_NE(f.run_frame(), 0);
        const std::vector<uint32_t> out = compose(456);
        EXPECT_EQ(ws_compose().left_ok, 1);
        EXPECT_EQ(ws_compose().right_ok, c.mismatch ? 0 : 1);
        const WideTrack& t = ws_track();
        const int j = 60, w = 100;
        const uint32_t* row = out.data() + size_t(j) * 456;
        for (int k = 256; k < 356; k += 7) {
            uint32_t want = 0;
            if (std::string(c.source) == "mirror") {
                want = row[w + 511 - k];
            } else {
                const uint16_t e = widescreen_bg_pixel(t.lines[j], t.vram[0], 0, k, j,
                                                       std::string(c.source) == "level", 0, j + 1);
                want = scene_rgb(t.lines[j].cgram[e & 0xFF]);
            }
            EXPECT_EQ(row[w + k], want) << k;
        }
    }
}

// BG2 is mirrored when more than 57 of its 64 native samples are opaque and
// at most a tenth of the extra samples are.
TEST(WidescreenCompose, MirrorDecisionThresholds) {
    struct Case {
        int native_full, native_half, extra_full, extra_half, extra_one;
        bool mirrored;
    } cases[] = {
        {29, 0, 2, 1, 0, true},  // 58 native, 10 of 100 extra
        {28, 1, 2, 1, 0, false}, // 57 native
        {29, 0, 2, 1, 1, false}, // 11 extra
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.native_full * 2 + c.native_half);
        WsFixture f(tall());
        f.ppu_level_mode();
        f.fill_view();
        f.set_limits(300, 200);
        Ppu* p = f.ppu();
        p->regs.tm = 0x03;
        p->regs.bgsc[1] = uint8_t(k_bg2_map >> 8 | 1);
        p->regs.bg12nba = uint8_t(WS_FIX_NBA | 4 << 4);
        // Tiles at $4000: 1 all opaque, 2 opaque in columns 0-3, 3 in column 0.
        for (int y = 0; y < 8; ++y) {
            p->vram[0x4000 + 16 + y] = 0x00FF;
            p->vram[0x4000 + 32 + y] = 0x00F0;
            p->vram[0x4000 + 48 + y] = 0x0080;
        }
        p->cgram[1] = 0x7FFF;
        for (int ty = 0; ty < 32; ++ty) {
            auto put = [&](int tx, uint16_t e) {
                p->vram[k_bg2_map + uint32_t(ty) * 32 + uint32_t(tx & 31) + ((tx & 32) ? 1024 : 0)] = e;
            };
            int tx = 0;
            for (int k = 0; k < c.native_full; ++k) put(tx++, 1);
            for (int k = 0; k < c.native_half; ++k) put(tx++, 2);
            tx = 32;
            for (int k = 0; k < c.extra_full; ++k) put(tx++, 1);
            for (int k = 0; k < c.extra_half; ++k) put(tx++, 2);
            for (int k = 0; k < c.extra_one; ++k) put(tx++, 3);
        }
        p->vram_changes++;
        widescreen_set_enabled(true);
        ASSERT_NE(f.run_frame(), 0);
        const std::vector<uint32_t> out = compose(456);
        // Column 300 is empty in VRAM; mirrored it shows native column 211.
        const uint32_t px = out[size_t(60) * 456 + 100 + 300];
        EXPECT_EQ(px, c.mirrored ? 0xFFFFFFu : 0u);
    }
}

// With the HUD at the edges, a HUD sprite centred at x = 40 (88 left of the
// centre: pan -64) moves left by w = 107 from its centred position.
TEST(WidescreenCompose, HudSpriteMovesToTheEdge) {
    for (bool hud : {false, true}) {
        SCOPED_TRACE(hud);
        WsFixture f(tall());
        f.ppu_level_mode();
        f.fill_view();
        f.set_limits(300, 200);
        Ppu* p = f.ppu();
        p->regs.tm = 0x11;
        p->regs.obsel = 0x03; // 8 and 16 pixels, names at word $6000
        for (int y = 0; y < 8; ++y) p->vram[0x6000 + y] = 0x00FF;
        p->cgram[129] = 0x7FFF;
        for (int i = 1; i < 128; ++i) p->oam_low[2 * i] = 240 << 8;
        p->oam_low[0] = uint16_t(50 << 8 | 36);
        p->oam_low[1] = 0;
        widescreen_set_enabled(true);
        ASSERT_NE(f.run_frame(), 0);
        ws_track().hud_slots = 1;
        const std::vector<uint32_t> out = compose(470, hud);
        const uint32_t* row = out.data() + size_t(53) * 470;
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(row[36 + x], hud ? 0xFFFFFFu : 0u) << x;
            EXPECT_EQ(row[143 + x], hud ? 0u : 0xFFFFFFu) << x;
        }
    }
}

TEST(WidescreenCompose, WindowEdgesReachTheEndsOfTheRow) {
    struct Case {
        uint32_t wsel;
        uint8_t wh0, wh1, wh2, wh3, logic;
        int column;
        bool masked;
    } cases[] = {
        {0x02, 0, 255, 0, 0, 0, -100, true},   // left edge 0 reaches column -offset
        {0x02, 0, 255, 0, 0, 0, 355, true},    // right edge 255 reaches width - offset - 1
        {0x02, 1, 255, 0, 0, 0, -100, false},
        {0x02, 1, 255, 0, 0, 0, 1, true},
        {0x02, 0, 254, 0, 0, 0, 355, false},
        {0x03, 0, 255, 0, 0, 0, 355, false},   // inverted
        {0x08, 0, 0, 10, 20, 0, 15, true},     // window 2 alone
        {0x0A, 0, 100, 50, 255, 1, 300, false}, // AND: only window 2 covers 300
        {0x0A, 0, 100, 50, 255, 1, 75, true},
        {0x0A, 0, 100, 50, 255, 2, 75, false},  // XOR
        {0x0A, 0, 100, 50, 255, 3, 75, true},   // XNOR
        {0x0A, 0, 100, 50, 255, 0, -50, true},  // OR
        {0x00, 0, 255, 0, 255, 0, 10, false},   // no window enabled
    };
    WideLine l{};
    for (const auto& c : cases) {
        l.wsel = c.wsel;
        l.wh[0] = c.wh0, l.wh[1] = c.wh1, l.wh[2] = c.wh2, l.wh[3] = c.wh3;
        l.wbglog = c.logic;
        EXPECT_EQ(widescreen_window_mask(l, 0, c.column, 100, 456), c.masked) << std::hex << c.wsel << " " << std::dec
                                                                              << c.column;
    }
    // The OBJ and colour windows sit in WOBJSEL and WOBJLOG.
    l = WideLine{};
    l.wsel = 0x02u << 16 | 0x20u << 16;
    l.wh[0] = 0, l.wh[1] = 255;
    EXPECT_TRUE(widescreen_window_mask(l, 4, -100, 100, 456));
    EXPECT_TRUE(widescreen_window_mask(l, 5, 355, 100, 456));
    EXPECT_FALSE(widescreen_window_mask(l, 0, 10, 100, 456));
}

// A forced-blank level line is black at full width; objects of the game
// are drawn only beyond the native columns; the statistics count lines,
// objects and pixels.
TEST(WidescreenCompose, BlankLinesObjectsAndStatistics) {
    WsFixture f(tall());
    f.level_chars();
    f.ppu_level_mode();
    f.fill_view();
    f.set_limits(300, 200);
    Ppu* p = f.ppu();
    for (auto& col : p->cgram) col = uint16_t((&col - p->cgram) * 131) & 0x7FFF;
    p->cgram[131] = 0x001F;
    p->regs.tm = 0x11;
    widescreen_set_enabled(true);
    ASSERT_NE(f.run_frame([](Ppu* q, int line) {
        q->regs.inidisp = line == 50 ? 0x8F : 0x0F;
        q->regs.bgmode = line <= 16 ? 0 : 1; // a status bar that is no level line
        for (int i = 0; i < 128; ++i) q->oam_low[2 * i] = 240 << 8;
    }), 0);
    WideTrack& t = ws_track();
    ASSERT_EQ(t.widen_level, 1);
    // Two objects straddling the native picture's edges: only their parts
    // outside it are drawn, 10 columns of 16 rows each.
    t.render_count = 3;
    // Priority 3: in front of BG1.
    t.render[0] = WideObject{250, 100, 0x3000, 1, 16, 0, 1, 0, 0};
    t.render[1] = WideObject{-10, 120, 0x3000, 2, 16, 0, 1, 0, 0};
    // Anchored objects belong to the picture's own sprites: not drawn here.
    t.render[2] = WideObject{-40, 150, 0x3000, 3, 16, 0, 0, 1, 0};
    for (uint32_t tile : {0u, 1u, 16u, 17u})
        for (uint32_t y = 0; y < 8; ++y) {
            t.vram[0][tile * 16 + y] = 0xFFFF;
            t.vram[0][tile * 16 + y + 8] = 0;
        }
    t.frame[size_t(30) * 256 + 5] ^= 0x00010101; // one native pixel that differs
    const std::vector<uint32_t> out = compose(456);
    const int w = 100;
    for (int x = 0; x < 456; ++x) EXPECT_EQ(out[size_t(49) * 456 + size_t(x)], 0u) << x;
    const uint32_t red = scene_rgb(0x001F);
    for (int y = 100; y < 116; ++y) {
        const uint32_t* row = out.data() + size_t(y) * 456;
        for (int x = 250; x < 256; ++x) EXPECT_NE(row[w + x], red) << y << " " << x;
        for (int x = 256; x < 266; ++x) EXPECT_EQ(row[w + x], red) << y << " " << x;
        EXPECT_NE(row[w + 266], red);
    }
    for (int y = 120; y < 136; ++y) {
        const uint32_t* row = out.data() + size_t(y) * 456;
        for (int x = -10; x < 0; ++x) EXPECT_EQ(row[w + x], red) << y << " " << x;
        for (int x = 0; x < 6; ++x) EXPECT_NE(row[w + x], red) << y << " " << x;
    }
    for (int x = -40; x < -24; ++x) EXPECT_NE(out[size_t(155) * 456 + size_t(w + x)], red) << x;
    // The status bar's rows are the native rows, centred, black around.
    for (int x = 0; x < 256; ++x) EXPECT_EQ(out[size_t(3) * 456 + size_t(w + x)], t.frame[size_t(3) * 256 + size_t(x)]);
    EXPECT_EQ(out[size_t(3) * 456], 0u);
    WidescreenStats st{};
    widescreen_stats(&st);
    EXPECT_EQ(st.wide_lines, 224u - 16u);
    EXPECT_EQ(st.native_lines, 16u);
    EXPECT_EQ(st.objects, 3u);
    EXPECT_EQ(st.object_pixels, 2u * 16u * 10u);
    EXPECT_EQ(st.changed_pixels, 1u);
    EXPECT_EQ(st.offset, 100u);
    EXPECT_EQ(st.widen, 1u);
}
