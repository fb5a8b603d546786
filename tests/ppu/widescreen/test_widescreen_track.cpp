// The game's widescreen renderer, tracking side, on synthetic fixtures: the
// level decision (fresh and saved maps, sample thresholds, bad geometry),
// the VRAM slots and the order of lines, the margin split, the object hooks
// with a register fixture, object recording and the pan rule.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "widescreen_fixture.h"

namespace {

constexpr int k_probe[] = {8, 40, 72, 104, 136, 168, 200};

bool is_probe(int index) {
    for (int i : k_probe)
        if (i == index) return true;
    return false;
}

// Lines whose index is a probe line outside `used` are taken out of mode 1;
// `hofs` gives a probe line's BG1 scroll.
struct LinePlan {
    std::set<int> used;
    std::function<int(int)> hofs = [](int) { return 0; };
};

std::function<void(Ppu*, int)> plan_lines(const LinePlan& plan) {
    return [plan](Ppu* p, int line) {
        const int i = line - 1;
        p->regs.bgmode = (is_probe(i) && !plan.used.count(i)) ? 0 : 1;
        p->regs.bg_hofs[0] = uint16_t(is_probe(i) ? plan.hofs(i) : 0);
    };
}

LinePlan all_lines() { return LinePlan{{8, 40, 72, 104, 136, 168, 200}}; }

struct Enabled {
    WsFixture& f;
    explicit Enabled(WsFixture& fx) : f(fx) {
        f.ppu_level_mode();
        f.fill_view();
        widescreen_set_enabled(true);
    }
};

}  // namespace

// The default level is 512 x 192 pixels with the camera at 0, 0: probe
// lines 8-168 lie inside it (world y = line + 1), 8 columns each.
TEST(WidescreenTrack, FreshMapThatMatchesEverywhereIsSaved) {
    WsFixture f;
    Enabled on(f);
    ASSERT_NE(f.run_frame(plan_lines(all_lines())), 0);
    const WideTrack& t = ws_track();
    EXPECT_EQ(t.frame_ready, 1);
    EXPECT_EQ(t.widen_level, 1);
    EXPECT_EQ(t.tracking_valid, 1);
    const WsProbe p = ws_probe_now();
    EXPECT_EQ(p.samples, 48);
    EXPECT_EQ(p.matches, 48);
    EXPECT_EQ(0, std::memcmp(t.saved_map, f.wram() + WS_LEVEL_MAP, 64 * 12));
    EXPECT_EQ(t.saved_hi, 512 - 256);
    EXPECT_EQ(t.ref_bgsc, WS_FIX_BG1SC);
}

// n samples of which m match, with no saved map: save needs n >= 20 and
// m = n; widening alone needs n >= 20 and 2m >= n.
TEST(WidescreenTrack, SampleThresholdsOfTheFreshMap) {
    struct Case {
        const char* why;
        int third_hofs;   // line 72's scroll: 512 - hofs - 16 pixels are left
        int mismatches;   // on line 8, then line 40
        int samples, matches, widen, saved;
    } cases[] = {
        {"19 samples all matching never save", 400, 0, 19, 19, 0, 0},
        {"20 samples with 10 matching widen without saving", 384, 10, 20, 10, 1, 0},
        {"20 samples with 9 matching do not widen", 384, 11, 20, 9, 0, 0},
        {"20 samples all matching save", 384, 0, 20, 20, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WsFixture f;
        Enabled on(f);
        // The camera at x = 256 keeps every scroll within s9's reach.
        f.set_camera(256, 0);
        // Line 8 reads tile row 1, line 40 row 5 (tile columns 2, 6, ...).
        for (int k = 0; k < c.mismatches; ++k) {
            const int row = k < 8 ? 1 : 5, col = 2 + 4 * (k % 8);
            f.ppu()->vram[WsFixture::map_word(col, row)] ^= 0x2000;
        }
        LinePlan plan{{8, 40, 72}};
        const int h3 = c.third_hofs;
        plan.hofs = [h3](int i) { return i == 72 ? h3 : 0; };
        f.run_frame(plan_lines(plan));
        const WsProbe p = ws_probe_now();
        EXPECT_EQ(p.samples, c.samples);
        EXPECT_EQ(p.matches, c.matches);
        EXPECT_EQ(ws_track().widen_level, c.widen);
        EXPECT_EQ(ws_track().tracking_valid, c.saved);
    }
}

// Once a map is saved, a frame whose fresh geometry is unusable is checked
// against the saved one: with fewer than 20 samples, it fits only with more
// than 7, all matching.
TEST(WidescreenTrack, SavedMapFitsWithEightSamplesNotSeven) {
    struct Case {
        int hofs;
        int camx;
        int widen, valid;
    } cases[] = {
        {0, 0, 1, 1},     // 8 samples on line 8
        {280, 256, 0, 0}, // world x = 280 + column: 7 samples inside 512
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hofs);
        WsFixture f;
        Enabled on(f);
        ASSERT_NE(f.run_frame(plan_lines(all_lines())), 0);
        ASSERT_EQ(ws_track().tracking_valid, 1);
        f.wram16(WS_LEVEL_NUMBER, 16);
        f.set_camera(c.camx, 0);
        LinePlan plan{{8}};
        const int h = c.hofs;
        plan.hofs = [h](int) { return h; };
        f.run_frame(plan_lines(plan));
        EXPECT_EQ(ws_track().widen_level, c.widen);
        EXPECT_EQ(ws_track().tracking_valid, c.valid);
    }
}

// Level 16 or a header past the image's end make the fresh geometry
// unusable; a saved map still widens the picture, even with the live map
// gone, and its camera limits go back into the work-RAM copy.
TEST(WidescreenTrack, UnusableFreshGeometryKeepsTheSavedMap) {
    struct Case {
        const char* why;
        std::function<void(WsFixture&)> spoil;
    } cases[] = {
        {"level 16", [](WsFixture& f) { f.wram16(WS_LEVEL_NUMBER, 16); }},
        {"header outside the image",
         [](WsFixture& f) {
             uint8_t* t = f.image().data() + 855 + 3 * f.spec().level;
             const uint32_t h = uint32_t(f.image().size()) - 40;
             t[0] = uint8_t(h), t[1] = uint8_t(h >> 8), t[2] = uint8_t(h >> 16);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WsFixture f;
        Enabled on(f);
        ASSERT_NE(f.run_frame(plan_lines(all_lines())), 0);
        c.spoil(f);
        std::memset(f.wram() + WS_LEVEL_MAP, 0, 64 * 12);
        f.set_limits(7, 9);
        f.run_frame(plan_lines(all_lines()));
        const WideTrack& t = ws_track();
        EXPECT_EQ(t.widen_level, 1);
        EXPECT_EQ(t.current.map, t.saved_map);
        EXPECT_EQ(ws_wram16(t.wram, WS_CAMERA_HI), 256);
        EXPECT_EQ(ws_wram16(t.wram, WS_CAMERA_LO), 0);

        // Without a saved map the same frame is not widened.
        widescreen_reset_tracking();
        f.run_frame(plan_lines(all_lines()));
        EXPECT_EQ(ws_track().widen_level, 0);
    }
}

// Headers that make no sense are refused even where VRAM would match.
TEST(WidescreenTrack, BadLevelHeadersAreRefused) {
    struct Case {
        const char* why;
        uint32_t stride, rows, tile_table;
        int widen;
    } cases[] = {
        {"a good header widens", 64, 12, 0x4000, 1},
        {"odd stride", 63, 12, 0x4000, 0},
        {"zero stride", 0, 12, 0x4000, 0},
        {"zero rows", 64, 0, 0x4000, 0},
        {"stride x rows above 65536", 64, 1025, 0x4000, 0},
        {"tile table outside the image", 64, 12, 0x10000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WsFixture f;
        Enabled on(f);
        uint8_t* h = f.image().data() + f.spec().header;
        h[15] = uint8_t(c.tile_table), h[16] = uint8_t(c.tile_table >> 8), h[17] = uint8_t(c.tile_table >> 16);
        h[18] = uint8_t(c.stride), h[19] = uint8_t(c.stride >> 8);
        h[20] = uint8_t(c.rows), h[21] = uint8_t(c.rows >> 8);
        f.run_frame(plan_lines(all_lines()));
        EXPECT_EQ(ws_track().widen_level, c.widen);
    }
}

// The picture must be in mode 1 with BG1 on the main screen on the
// reference line (113, or the first displayed one when 113 is blank).
TEST(WidescreenTrack, ReferenceLineDecidesWhetherTheLevelCanShow) {
    WsFixture f;
    Enabled on(f);
    ASSERT_NE(f.run_frame(plan_lines(all_lines())), 0);
    ASSERT_EQ(ws_track().tracking_valid, 1);
    // Line 113 blank, lines 1-3 blank, line 4 the first displayed: BG1 off
    // the main screen there.
    const int r = f.run_frame([](Ppu* p, int line) {
        p->regs.inidisp = (line == 113 || line <= 3) ? 0x80 : 0x0F;
        p->regs.tm = line == 4 ? 0x02 : 0x01;
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(ws_track().frame_ready, 1);
    EXPECT_EQ(ws_track().widen_level, 0);
    EXPECT_EQ(ws_track().tracking_valid, 0);
}

// Every VRAM change between lines takes the next slot, 1 to 3; later ones
// overwrite slot 3. Slot 0 is kept across frames while VRAM is unchanged.
TEST(WidescreenTrack, VramChangesUseThreeSlotsThenOverwriteTheLast) {
    WsFixture f;
    Enabled on(f);
    Ppu* p = f.ppu();
    p->vram[0] = 0xAAAA;
    f.run_frame([](Ppu* q, int line) {
        if (line % 10 == 0 && line <= 50) {
            q->vram[0] = uint16_t(line);
            q->vram_changes++;
        }
    });
    const WideTrack& t = ws_track();
    EXPECT_EQ(t.lines[8].vram_slot, 0);
    EXPECT_EQ(t.lines[9].vram_slot, 1);
    EXPECT_EQ(t.lines[19].vram_slot, 2);
    EXPECT_EQ(t.lines[29].vram_slot, 3);
    EXPECT_EQ(t.lines[223].vram_slot, 3);
    EXPECT_EQ(t.vram[0][0], 0xAAAA);
    EXPECT_EQ(t.vram[1][0], 10);
    EXPECT_EQ(t.vram[2][0], 20);
    EXPECT_EQ(t.vram[3][0], 50);

    // No change: slot 0 holds the last copy; a write the counter did not see
    // would show only after a change.
    f.run_frame();
    EXPECT_EQ(t.vram[0][0], 50);
    p->vram[0] = 0x1234;
    f.run_frame();
    EXPECT_EQ(t.vram[0][0], 50);
    p->vram_changes++;
    f.run_frame();
    EXPECT_EQ(t.vram[0][0], 0x1234);
}

TEST(WidescreenTrack, LinesOutOfOrderStopRecording) {
    WsFixture f;
    Enabled on(f);
    FrameLineCallback cb = ws_fake().line_callback;
    ASSERT_NE(cb, nullptr);
    for (int line : {1, 2, 3, 5, 6, 0, 225}) cb(f.ppu(), line, nullptr);
    EXPECT_EQ(ws_track().lines_recorded, 3);
    EXPECT_EQ(widescreen_capture_frame(f.frame().data()), 0);
    EXPECT_EQ(ws_track().frame_ready, 0);
    // A whole frame in order is captured; none is when off or without a frame.
    EXPECT_EQ(f.run_frame(), 1);
    EXPECT_EQ(widescreen_capture_frame(nullptr), 0);
    widescreen_set_enabled(false);
    EXPECT_EQ(ws_fake().line_callback, nullptr);
    EXPECT_EQ(widescreen_capture_frame(f.frame().data()), 0);
}

// Registering happens once however often the renderer is switched or the
// margin set: nine PCs in bank $C0 and in bank $00, and the PC hook slot.
TEST(WidescreenTrack, ObjectHookRowsAreRegisteredOnce) {
    WsFixture f;
    widescreen_set_enemy_margin(40);
    widescreen_set_enabled(true);
    widescreen_set_enabled(false);
    widescreen_set_enabled(true);
    f.run_frame();
    const auto& rows = ws_fake().hooks;
    EXPECT_EQ(rows.size(), 18u);
    std::set<uint32_t> pcs;
    for (const WsHookRow& r : rows) {
        pcs.insert(r.pc);
        EXPECT_EQ(r.fn, widescreen_object_hook);
    }
    for (uint32_t pc : {0xA727u, 0xA7AEu, 0xA033u, 0xB915u, 0xA5C2u, 0xA5CFu, 0xB618u, 0xB69Fu, 0xBB98u}) {
        EXPECT_EQ(pcs.count(0xC00000 | pc), 1u) << std::hex << pc;
        EXPECT_EQ(pcs.count(pc), 1u) << std::hex << pc;
    }
    EXPECT_EQ(pc_hook, widescreen_object_hook) << "translated code calls the hook too";
}

// The margin split: lo > hi splits evenly; otherwise the widened view is
// placed inside lo..hi and the sides follow the camera.
TEST(WidescreenTrack, MarginSplitTable) {
    struct Case {
        int lo, hi, cam, margin, left, right;
    } cases[] = {
        {300, 200, 250, 50, 50, 50},   // inverted limits: even
        {0, 1000, 500, 50, 50, 50},    // room on both sides
        {0, 1000, 20, 50, 20, 80},     // view clamped to lo
        {0, 1000, 980, 50, 80, 20},    // view clamped to hi - d
        {100, 150, 120, 50, 45, 55},   // level narrower than the view: centred at 75
        {100, 150, 0, 50, 0, 100},     // left clamps at 0
        {100, 150, 500, 50, 100, 0},   // and at d
        {0, 1000, 500, 0, 0, 0},
    };
    WsFixture f;
    for (const auto& c : cases) {
        f.set_limits(c.lo, c.hi);
        f.set_camera(c.cam, 0);
        int l = -1, r = -1;
        widescreen_split_margin(c.margin, &l, &r);
        EXPECT_EQ(l, c.left) << c.lo << " " << c.hi << " " << c.cam;
        EXPECT_EQ(r, c.right) << c.lo << " " << c.hi << " " << c.cam;
    }
}


// Margin 0 turns the four widening hooks off; the two that settle a pending
// camera shift keep working.
TEST(WidescreenHooks, MarginZeroStopsTheWideningHooks) {
    for (int margin : {0, 40}) {
        SCOPED_TRACE(margin);
        WsFixture f;
        f.set_limits(300, 200); // even split: 40 / 40
        widescreen_set_enemy_margin(margin);
        CpuRegs r = ws_regs_for(f);
        r.A = 1000;
        f.wram16(0x0100 + 0x46, 100);
        f.wram16(0x0100 + 0x14, 50);
        f.wram16(0x0100 + 0xD0, 200);
        f.wram16(0x0114, 50);
        f.wram16(WS_SPAWN_GATE, 1);
        f.wram16(WS_SPAWN_X, 500);
        const bool on = margin > 0;
        widescreen_object_hook(&r, 0xC0B915);
        EXPECT_EQ(f.wram16(0x0146), on ? 94 : 100);  // 2 * ceil(40 / 16) = 6
        EXPECT_EQ(f.wram16(0x0114), on ? 56 : 50);
        widescreen_object_hook(&r, 0xC0A5CF);
        EXPECT_EQ(r.A, on ? 1040 : 1000);
        widescreen_object_hook(&r, 0x00A5C2);
        EXPECT_EQ(f.wram16(0x0114), on ? 96 : 50);
        widescreen_object_hook(&r, 0xC0B618);
        EXPECT_EQ(widescreen_camera_shift(), on ? 48 : 0); // 40 up to a multiple of 16
        EXPECT_EQ(f.wram16(WS_SPAWN_X), on ? 548 : 500);

        widescreen_set_enemy_margin(0);
        widescreen_set_camera_shift(16);
        f.wram16(0x0188, 7);
        widescreen_object_hook(&r, 0xC0BB98);
        EXPECT_EQ(f.wram16(0x0188), 23);
        widescreen_object_hook(&r, 0x80B69F);  // bank $80 mirrors $00
        EXPECT_EQ(f.wram16(WS_SPAWN_X), (on ? 548 : 500) - 16);
        EXPECT_EQ(widescreen_camera_shift(), 0);
    }
}

TEST(WidescreenHooks, GatesOfTheWideningHooks) {
    WsFixture f;
    f.set_limits(300, 200);
    widescreen_set_enemy_margin(40);
    // An 8-bit accumulator blocks both accumulator hooks.
    CpuRegs r = ws_regs_for(f);
    r.m = 1;
    r.A = 1000;
    f.wram16(0x0114, 50);
    widescreen_object_hook(&r, 0xC0A5CF);
    widescreen_object_hook(&r, 0xC0A5C2);
    EXPECT_EQ(r.A, 1000);
    EXPECT_EQ(f.wram16(0x0114), 50);

    // D + $D1 in $2000-$FFFF blocks the spawn bounds; with D = $FF40 it
    // wraps into bank 0's low RAM and the hook works. With D = $FFF0 every
    // field wraps into bank 0's low RAM.
    for (uint16_t d : {uint16_t(0x1F40), uint16_t(0x8000), uint16_t(0xFFF0)}) {
        CpuRegs q = ws_regs_for(f, d);
        const uint32_t b46 = (d + 0x46u) & 0xFFFF;
        const bool low = ((d + 0xD1u) & 0xFFFF) < 0x2000;
        if (b46 < 0x2000) f.wram16(b46, 100);
        widescreen_object_hook(&q, 0xC0B915);
        if (b46 < 0x2000) {
            EXPECT_EQ(f.wram16(b46), low ? 94 : 100) << std::hex << d;
        }
    }

    // The spawn-bound clamps: not below 0, up to (D+$D0) - 2, and an old
    // value at the limit stays.
    struct Bound {
        int v46, v14, vd0, out46, out14;
    } bounds[] = {
        {4, 50, 200, 0, 56},
        {100, 195, 200, 94, 198},
        {100, 199, 200, 94, 199},
        {100, 10, 1, 94, 10},
    };
    for (const Bound& b : bounds) {
        CpuRegs q = ws_regs_for(f);
        f.wram16(0x0146, uint32_t(b.v46));
        f.wram16(0x0114, uint32_t(b.v14));
        f.wram16(0x01D0, uint32_t(b.vd0));
        widescreen_object_hook(&q, 0xC0B915);
        EXPECT_EQ(f.wram16(0x0146), b.out46);
        EXPECT_EQ(f.wram16(0x0114), b.out14);
    }

    // The camera shift needs DB = $7E and a non-zero $7E:0A56, and only one
    // at a time.
    f.wram16(WS_SPAWN_X, 500);
    f.wram16(WS_SPAWN_GATE, 0);
    CpuRegs s = ws_regs_for(f);
    widescreen_object_hook(&s, 0xC0B618);
    EXPECT_EQ(widescreen_camera_shift(), 0);
    f.wram16(WS_SPAWN_GATE, 1);
    s.DB = 0x7F;
    widescreen_object_hook(&s, 0xC0B618);
    EXPECT_EQ(widescreen_camera_shift(), 0);
    s.DB = 0x7E;
    widescreen_object_hook(&s, 0xC0B618);
    widescreen_object_hook(&s, 0xC0B618);
    EXPECT_EQ(widescreen_camera_shift(), 48);
    EXPECT_EQ(f.wram16(WS_SPAWN_X), 548);
    // Resetting the tracking does not forget what the game was given.
    widescreen_reset_tracking();
    EXPECT_EQ(widescreen_camera_shift(), 48);
    widescreen_object_hook(&s, 0xC0B69F);
    EXPECT_EQ(f.wram16(WS_SPAWN_X), 500);
}


TEST(WidescreenObjects, RecordingFlipsAndSizes) {
    struct Case {
        const char* why;
        int large, hflip, vflip;
        int x, y;
        uint16_t tile;
    } cases[] = {
        {"8 px", 0, 0, 0, 105, 51, 0x3011},
        {"8 px flipped", 0, 1, 1, 87, 36, 0xB011},   // 100 - 5 - 8; 50 - 3 - 9 - 2
        {"16 px", 1, 0, 0, 105, 51, 0x3022},
        {"16 px flipped", 1, 1, 1, 79, 28, 0xB022},  // 100 - 5 - 16; 50 - 3 - 17 - 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WsFixture f;
        widescreen_set_enabled(true);
        WsObjectSpec o;
        o.hflip = c.hflip;
        o.vflip = c.vflip;
        o.anchored = c.large;
        ws_place_object(f, o);
        CpuRegs r = ws_regs_for(f);
        widescreen_object_hook(&r, c.large ? 0xC0A727 : 0xC0A7AE);
        const WideTrack& t = ws_track();
        ASSERT_EQ(t.pending_count, 1u);
        const WideObject& w = t.pending[0];
        EXPECT_EQ(w.x, c.x);
        EXPECT_EQ(w.y, c.y);
        EXPECT_EQ(w.tile, c.tile);
        EXPECT_EQ(w.size, c.large ? 16 : 8);
        EXPECT_EQ(w.id, 0x0400);
        EXPECT_EQ(w.oam_slot, 4);
        EXPECT_EQ(w.on_screen, 1);
        EXPECT_EQ(w.anchored, c.large);
    }
}

TEST(WidescreenObjects, OnScreenEdges) {
    struct Case {
        int large, x, y, on;
    } cases[] = {
        {0, -12, 50, 1}, {0, -13, 50, 0}, {0, 250, 218, 1}, {0, 251, 50, 0}, {0, 100, 221, 0},
        {1, -20, 50, 1}, {1, -21, 50, 0}, {1, 100, 235, 1}, {1, 100, 236, 0},
    };
    for (const auto& c : cases) {
        WsFixture f;
        widescreen_set_enabled(true);
        WsObjectSpec o;
        o.x = c.x;
        o.y = c.y;
        ws_place_object(f, o);
        CpuRegs r = ws_regs_for(f);
        widescreen_object_hook(&r, c.large ? 0xC0A727 : 0xC0A7AE);
        ASSERT_EQ(ws_track().pending_count, 1u);
        EXPECT_EQ(ws_track().pending[0].on_screen, c.on) << c.large << " " << c.x << " " << c.y;
    }
}

TEST(WidescreenObjects, RefusedRecords) {
    WsFixture f;
    widescreen_set_enabled(true);
    struct Case {
        const char* why;
        std::function<void(WsObjectSpec&, CpuRegs&)> change;
    } cases[] = {
        {"frame record in I/O space", [](WsObjectSpec& o, CpuRegs&) { o.frame_bank = 0x00, o.frame_ptr = 0x2100; }},
        {"frame record past the image", [](WsObjectSpec& o, CpuRegs&) { o.frame_bank = 0xFF, o.frame_ptr = 0xFFFE; }},
        {"8-bit accumulator", [](WsObjectSpec&, CpuRegs& r) { r.m = 1; }},
        {"16-bit index registers", [](WsObjectSpec&, CpuRegs& r) { r.x = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WsObjectSpec o;
        CpuRegs r = ws_regs_for(f);
        c.change(o, r);
        ws_place_object(f, o);
        widescreen_object_hook(&r, 0xC0A727);
        EXPECT_EQ(ws_track().pending_count, 0u);
    }
    // Off: nothing recorded, nothing published.
    widescreen_set_enabled(false);
    WsObjectSpec o;
    ws_place_object(f, o);
    CpuRegs r = ws_regs_for(f);
    widescreen_object_hook(&r, 0xC0A727);
    EXPECT_EQ(ws_track().pending_count, 0u);
}

TEST(WidescreenObjects, TheFiveHundredThirteenthObjectIsDropped) {
    WsFixture f;
    widescreen_set_enabled(true);
    ws_place_object(f, WsObjectSpec{});
    CpuRegs r = ws_regs_for(f);
    for (int i = 0; i < 513; ++i) widescreen_object_hook(&r, 0xC0A7AE);
    EXPECT_EQ(ws_track().pending_count, 512u);
    widescreen_object_hook(&r, 0xC0A033);
    EXPECT_EQ(ws_track().pending_count, 0u);
    EXPECT_EQ(ws_track().published_count, 512u);
    // The published list reaches the render list at the next frame's line 1.
    f.run_frame();
    EXPECT_EQ(ws_track().render_count, 512u);
    EXPECT_EQ(ws_track().hud_slots, 4u);
}

TEST(WidescreenObjects, PanRule) {
    struct Case {
        int centre, pan;
    } cases[] = {
        {128, 0}, {144, 0}, {112, 0}, {145, 1}, {168, 32}, {88, -32}, {191, 62}, {192, 64}, {0, -64}, {400, 64},
    };
    for (const auto& c : cases) EXPECT_EQ(widescreen_pan(c.centre), c.pan) << c.centre;

    // At the end of the object pass a run of anchored objects with the same
    // id gets the pan of its on-screen extent: 150..186 centres at 168.
    WsFixture f;
    widescreen_set_enabled(true);
    WsObjectSpec o;
    o.anchored = 1;
    o.fx = 0;
    CpuRegs r = ws_regs_for(f);
    for (int x : {150, 170}) {
        o.x = x;
        ws_place_object(f, o);
        widescreen_object_hook(&r, 0xC0A727);
    }
    o.anchored = 0;
    o.x = 10;
    ws_place_object(f, o);
    widescreen_object_hook(&r, 0xC0A727);
    widescreen_object_hook(&r, 0xC0A033);
    const WideTrack& t = ws_track();
    ASSERT_EQ(t.published_count, 3u);
    EXPECT_EQ(t.published[0].pan, 32);
    EXPECT_EQ(t.published[1].pan, 32);
    EXPECT_EQ(t.published[2].pan, 0);
}

TEST(WidescreenObjects, Peek16) {
    WsFixture f;
    f.wram16(0x1FFE, 0xBEEF);
    f.wram16(0x1FFFE, 0x1234);
    f.wram()[0] = 0x56;
    f.image()[0x8000] = 0x11, f.image()[0x8001] = 0x22;
    f.image()[0xFFFF] = 0x33;
    struct Case {
        uint32_t address;
        int32_t value;
    } cases[] = {
        {0x001FFE, 0xBEEF}, {0x801FFE, 0xBEEF},  // low RAM in banks $00 and $80
        {0x001FFF, -1},                          // second byte in I/O space
        {0x002100, -1}, {0x3F7FFE, -1},
        {0x7FFFFE, 0x1234}, {0x7FFFFF, -2}, // wraps within the bank
        {0x008000, 0x2211}, {0x408000, 0x2211}, {0xC08000, 0x2211},
        {0x00FFFF, 0x33 | 0x56 << 8},           // the image's last byte, then $00:0000 of low RAM
        {0xC1FFFF, -1},                          // past the image's end
    };
    cases[6].value = 0x12 | f.wram()[0x10000] << 8; // $7F:FFFF, then $7F:0000
    for (const auto& c : cases) EXPECT_EQ(widescreen_peek16(c.address), c.value) << std::hex << c.address;
}
