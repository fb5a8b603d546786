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
