// The widescreen world map: the VRAM feed's mapping, the put rules, the
// per-frame capture and the world-map tiles in rendered scenes. The records
// are process-wide, so every test starts from and leaves a cleared map.
#include <gtest/gtest.h>

#include <random>

#include "ppu_scene.h"

namespace {

// Index of screen column 0 in the PPU's line buffer. The widescreen tests read columns from -32
// up, so x must be offset by this before indexing.
constexpr int O = PPU_LINE_ORIGIN;

// Puts both layers' settings back as well as the tiles, because a test may have changed either.
// The hit counters are not part of this: they keep running, so tests compare them with a reading
// taken beforehand.
void reset_world() {
    ws_world_clear_all();
    for (int l = 0; l < 2; l++) {
        ws_world_set_fixed_rows(l, 0);
        // One past the largest 16-bit tilemap entry, which selects no fallback. The layer keeps
        // the setting as entry + 1 with 0 for none, as SettersClampAndRefuseBadLayers checks.
        ws_world_set_fallback_tile(l, 0x10000);
        ws_world_set_min_columns(l, 0);
        ws_world_set_forget_margin(l, 0);
        ws_world_set_extra_columns(l, 0);
        ws_world_set_capture_fixed(l, 0);
        ws_world_set_stamp_window(l, 0);
    }
}

// Fixture for the world map tests. A test writes the PPU registers, calls activate to scroll and
// capture, then feeds or puts tiles and reads them back through get, hit or a rendered line.
// GoogleTest builds a new fixture object per test, so the Scene is fresh, while the map is shared
// by the process and has to be reset on both sides. TearDown also drops the system link, which in
// some tests points at a frame counter local to the test body.
class World : public ::testing::Test {
protected:
    void SetUp() override { reset_world(); }
    void TearDown() override {
        reset_world();
        ppu_set_system_link(nullptr);
    }
    // Scroll the layer, then run the frame capture so it is active with the
    // PPU's tilemap base and tile size.
    void activate(int layer, uint32_t x, uint32_t y) {
        // The tilemap base and tile size are taken from the PPU by the capture, so a test must
        // write registers $05 and $07 before calling this. The scroll goes first because the
        // capture places its window by it.
        ws_world_set_scroll(layer, x, y);
        ws_ylog(s.ppu());
    }
    // Returns the stored word for both confirmed and stale entries, and 0xDEAD for an unknown one.
    // A test that stores 0xDEAD itself could not tell the two apart.
    uint16_t get(int col, int row, int layer = 0) {
        uint16_t v = 0xDEAD;
        return ws_world_get(layer, col, row, &v) ? v : uint16_t(0xDEAD);
    }
    // Returns a running total, not a count for this test. Take a reading before the action and
    // check the difference.
    uint64_t hit(int counter, int layer = 0) {
        WsWorldHits h;
        ws_world_hits(layer, &h);
        return h.n[counter];
    }
    // How many known tiles of the layer hold `v`.
    size_t count_value(uint16_t v, int layer = 0) {
        const WsWorldLayer* l = ws_world_layer(layer);
        size_t n = 0;
        // The known flags are packed eight to a byte: tile i is bit i & 7 of byte i >> 3. A
        // matching word counts only when its bit is set, so what an unknown tile holds does not
        // matter.
        for (size_t i = 0; i < size_t(WS_WORLD_COLUMNS) * WS_WORLD_ROWS; i++)
            n += l->tiles[i] == v && ((l->known[i >> 3] >> (i & 7)) & 1);
        return n;
    }
    Scene s;
};

// --- the VRAM feed -------------------------------------------------------------

TEST_F(World, FeedMapsTilemapWordsToWorldTiles) {
    struct Case {
        uint8_t bgsc, bgmode;
        uint32_t from_x, x, y; // scroll from_x first, then x, so direction is set
        uint32_t offset;       // word offset into the tilemap
        int col, row;
        const char* why;
    };
    // The expected column is screen * 32 plus the column within the screen. For offset 0x005 with
    // two screens at x = 256, the current screen is 256 >> 8 = 1, and the offset lies in the other
    // half. Scrolling right makes that screen 2, so 2 * 32 + 5 = 69; scrolling left makes it
    // screen 0, so column 5.
    const Case k_cases[] = {
        {0x10, 0x01, 0, 320, 0, 33, 33, 1, "one screen, scroll column 40: screen 1 >> 8 is 1, column 1"},
        {0x11, 0x01, 0, 256, 0, 0x405, 37, 0, "two screens: written half is the current screen"},
        {0x11, 0x01, 0, 256, 0, 0x005, 69, 0, "two screens, scrolling right: the next screen"},
        {0x11, 0x01, 512, 256, 0, 0x005, 5, 0, "two screens, scrolling left: the previous screen"},
        {0x11, 0x01, 512, 256, 0, 0x405, 37, 0, "two screens, scrolling left, current half"},
        {0x10, 0x01, 0, 0, 320, 3 * 32, 0, 67, "row 40 + ((3 - 40) & 31): the first row at or below showing 3"},
        {0x10, 0x11, 0, 560, 80, 7, 39, 32, "16-pixel tiles: 560 >> 9 = 1; row 5 + ((0 - 5) & 31)"},
    };
    // The map remembers tiles from earlier cases, so without a reset here the count of exactly one
    // 0xBEEF would fail from the second case on.
    for (const Case& c : k_cases) {
        reset_world();
        s.regs({{0x05, c.bgmode}, {0x07, c.bgsc}});
        // The first scroll only sets a starting point. The second, inside activate, then moves
        // right or left from it, and with two screens that direction decides which neighbour the
        // other half belongs to.
        ws_world_set_scroll(0, c.from_x, c.y);
        activate(0, c.x, c.y);
        ws_world_vram_write(uint16_t(0x1000 + c.offset), 0xBEEF);
        EXPECT_EQ(get(c.col, c.row), 0xBEEF) << c.why;
        EXPECT_EQ(count_value(0xBEEF), 1u) << c.why;
        // ws_world_get answers 0 for an unknown tile, 1 for a confirmed one and 2 for a stale one.
        // A null pointer asks for the state alone.
        EXPECT_EQ(ws_world_get(0, c.col, c.row, nullptr), 1) << c.why << ": confirmed, not stale";
    }
}

TEST_F(World, FeedIgnoresWordsOutsideTheMapAndInactiveLayers) {
    s.regs({{0x05, 0x01}, {0x07, 0x10}});
    activate(0, 0, 0);
    ws_world_vram_write(0x0FFF, 0xBEEF); // below the base: the difference wraps
    ws_world_vram_write(0x1400, 0xBEEF); // one-screen map ends at 1024 words
    EXPECT_EQ(count_value(0xBEEF), 0u);
    ws_world_vram_write(0x9000, 0xBEEF); // index masked to 15 bits: $1000
    EXPECT_EQ(get(0, 0), 0xBEEF);
    ws_world_clear_all(); // no layer active
    ws_world_vram_write(0x1001, 0xCAFE);
    // Sets the VRAM address to $1001 and then writes 0xCAFE low byte first, the same word as the
    // direct call above. With the layer active it would land in column 1, row 0, which is the tile
    // checked below.
    s.reg(0x16, 0x01); s.reg(0x17, 0x10); s.reg(0x18, 0xFE); s.reg(0x19, 0xCA); // the port path too
    EXPECT_EQ(count_value(0xCAFE), 0u);
    EXPECT_EQ(ws_world_get(0, 1, 0, nullptr), 0);
}

// --- put rules -------------------------------------------------------------------

TEST_F(World, PutCheckedKeepsConfirmedEntriesAndReplacesStaleOnes) {
    s.regs({{0x05, 0x01}, {0x07, 0x10}});
    // Scroll 8000 puts the captured window at column 1000, well away from the tiles used here.
    // Otherwise the capture could have filled them already, and the first put would not count as
    // new.
    activate(0, 8000, 0);
    const uint64_t n0 = hit(WS_WRITE_NEW), c0 = hit(WS_WRITE_CHANGED);
    ws_world_put_checked(0, 100, 100, 0x1111);
    EXPECT_EQ(ws_world_get(0, 100, 100, nullptr), 2) << "new entries are known and stale";
    EXPECT_EQ(hit(WS_WRITE_NEW), n0 + 1);
    ws_world_put_checked(0, 100, 100, 0x2222);
    EXPECT_EQ(get(100, 100), 0x2222) << "a stale entry is replaced";
    EXPECT_EQ(hit(WS_WRITE_CHANGED), c0 + 1);
    ws_world_put_checked(0, 100, 100, 0x2222);
    EXPECT_EQ(hit(WS_WRITE_CHANGED), c0 + 1) << "the same value changes nothing";

    // An aged put stores a confirmed entry at once, unlike the checked put above, which leaves it
    // stale. That is why the following checked put cannot replace it.
    ws_world_put_aged(0, 200, 50, 0x3333); // confirmed
    ws_world_put_checked(0, 200, 50, 0x4444);
    EXPECT_EQ(get(200, 50), 0x3333);
    EXPECT_EQ(ws_world_get(0, 200, 50, nullptr), 1);

    const uint64_t n1 = hit(WS_WRITE_NEW);
    // The four positions lie just outside the map's 4096 columns and 512 rows, one past each edge.
    for (auto [c, r] : {std::pair{4096, 0}, {-1, 0}, {0, 512}, {0, -1}}) ws_world_put_checked(0, c, r, 1);
    EXPECT_EQ(hit(WS_WRITE_NEW), n1 + 4) << "out-of-range calls are counted";

    WsWorldHits h;
    // A non-zero start value shows that the call really writes 0 for a layer it does not have,
    // rather than leaving the struct alone.
    h.n[0] = 99;
    ws_world_hits(2, &h);
    EXPECT_EQ(h.n[0], 0u) << "layer 2 has no counters";
}

TEST_F(World, PutAgedRefusesWhatVramWroteWithinTheWindow) {
    int32_t frame = 100;
    {
        // The link carries the address of frame, so the plain assignments to it below move the
        // clock that stamps are compared with.
        const PpuSystemLink link_{s.ppu(), nullptr, nullptr, &frame};
        ppu_set_system_link(&link_);
    }
    s.regs({{0x05, 0x01}, {0x07, 0x10}});
    ws_world_set_stamp_window(0, 10);
    activate(0, 0, 0);
    ws_world_vram_write(0x1000 + 5, 0x0AAA); // column 5, row 0, stamped 100
    EXPECT_EQ(ws_world_layer(0)->stamps[5], 100);
    frame = 103;
    ws_world_put_aged(0, 5, 0, 0x0BBB);
    EXPECT_EQ(get(5, 0), 0x0AAA) << "3 frames ago is within 10";
    frame = 111;
    ws_world_put_aged(0, 5, 0, 0x0BBB);
    EXPECT_EQ(get(5, 0), 0x0BBB) << "11 frames ago is not";
    EXPECT_EQ(ws_world_get(0, 5, 0, nullptr), 1);
    // The window is capped at 250 frames, so a request for 1000 is stored as 250.
    ws_world_set_stamp_window(0, 1000);
    EXPECT_EQ(ws_world_layer(0)->stamp_window, 250u);
}

TEST_F(World, PutScreenLimitsAndEachPutsMode) {
    s.regs({{0x05, 0x01}, {0x07, 0x10}});
    ws_world_set_fixed_rows(0, 1);
    activate(0, 800, 0); // screen starts at world column 100
    struct Case { int col, row; bool stored; };
    // Screen puts are for columns left of the visible screen: 800 >> 3 = 100, so 99 is the last
    // one accepted and 100 is refused. With 8-pixel tiles the fixed rows run from 0 to 28.
    const Case k_cases[] = {{99, 28, true}, {100, 0, false}, {0, 29, false}, {-1, 0, false}, {0, 0, true}};
    for (const Case& c : k_cases) {
        ws_world_put_screen(0, c.col, c.row, 0x0777);
        EXPECT_EQ(get(c.col, c.row) == 0x0777, c.stored) << c.col << "," << c.row;
    }
    ws_world_put_screen_once(0, 99, 28, 0x0888);
    EXPECT_EQ(get(99, 28), 0x0777) << "once: the known entry stays";
    ws_world_put_screen_once(0, 98, 28, 0x0888);
    EXPECT_EQ(get(98, 28), 0x0888);
    ws_world_put_checked(0, 50, 3, 0x0999);
    ws_world_put_aged(0, 51, 3, 0x0999);
    EXPECT_EQ(ws_world_get(0, 50, 3, nullptr) + ws_world_get(0, 51, 3, nullptr), 0) << "fixed rows: no checked/aged";
    ws_world_forget(0, 99, 28);
    EXPECT_EQ(ws_world_get(0, 99, 28, nullptr), 0);
    uint16_t v = 0;
    EXPECT_EQ(ws_world_get_known(0, 98, 28, &v), 1);
    EXPECT_EQ(v, 0x0888);
    EXPECT_EQ(ws_world_get_known(0, 99, 28, &v), 0);

    // 16-pixel tiles: 16 rows.
    reset_world();
    // reset_world does not touch the PPU, so the tilemap base from above still holds and only the
    // tile size changes. Scroll 1600 is then 1600 >> 4 = 100 columns, which keeps column 10 left
    // of the screen.
    s.regs({{0x05, 0x11}});
    ws_world_set_fixed_rows(0, 1);
    activate(0, 1600, 0);
    ws_world_put_screen(0, 10, 15, 0x0123);
    ws_world_put_screen(0, 10, 16, 0x0123);
    EXPECT_EQ(get(10, 15), 0x0123);
    EXPECT_EQ(ws_world_get(0, 10, 16, nullptr), 0);

    // Fixed rows 0: no screen puts.
    reset_world();
    activate(0, 1600, 0);
    ws_world_put_screen(0, 10, 5, 0x0123);
    EXPECT_EQ(ws_world_get(0, 10, 5, nullptr), 0);
}

TEST_F(World, SettersClampAndRefuseBadLayers) {
    // Out-of-range settings are clamped, not rejected: 99 becomes 32 and -5 becomes 0. The
    // fallback entry 0xFFFF is kept as 0x10000, so the field must be wider than 16 bits. Layers
    // other than 0 and 1 get null, 0 or false from the queries below.
    ws_world_set_forget_margin(0, 99);
    ws_world_set_extra_columns(0, -5);
    ws_world_set_fallback_tile(0, 0xFFFF);
    EXPECT_EQ(ws_world_layer(0)->forget_margin, 32u);
    EXPECT_EQ(ws_world_layer(0)->capture_extra_columns, 0u);
    EXPECT_EQ(ws_world_layer(0)->fallback_tile, 0x10000);
    ws_world_set_fallback_tile(0, 0x10000);
    EXPECT_EQ(ws_world_layer(0)->fallback_tile, 0);
    EXPECT_EQ(ws_world_layer(2), nullptr);
    ws_world_enable(2);
    ws_world_set_scroll(-1, 1, 1);
    EXPECT_EQ(ws_world_get(2, 0, 0, nullptr), 0);
    EXPECT_EQ(ws_world_x_origin(5), 0);
    EXPECT_FALSE(ws_world_source(3));
}

// --- the frame capture --------------------------------------------------------------

// Tilemap at $1000 whose entry at (column, row) is row * 32 + column + 1.
void numbered_map(Scene& s) {
    // The values run from 1 to 1024 without repeats, so a capture that takes the wrong row or
    // column shows up as a wrong number. None is 0, the value of a blank map word.
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++) s.map_entry(0x1000, c, r, uint16_t(r * 32 + c + 1));
}

TEST_F(World, CaptureWritesTheWindowStraightIntoTheMap) {
    s.regs({{0x05, 0x01}, {0x07, 0x10}});
    numbered_map(s);
    // World position and tilemap position are set apart here, so activate cannot be used: the
    // origin has to be in place before the capture runs. World tile (100, 10) then takes its word
    // from tilemap tile (2, 1).
    ws_world_set_scroll(0, 800, 80); // world tile (100, 10)
    ws_world_set_origin(0, 16, 8);   // tilemap tile (2, 1)
    ws_ylog(s.ppu());
    struct Case { int col, row; int entry; };
    const Case k_cases[] = {
        {100, 10, 1 * 32 + 2 + 1},   // window (0, 0) = tilemap (2, 1)
        {129, 38, 29 * 32 + 31 + 1}, // window (29, 28) = tilemap (31, 29)
        {130, 10, 1 * 32 + 0 + 1},   // tilemap columns wrap at 32
        {131, 10, 1 * 32 + 1 + 1},   // 32 columns: 256 pixels, aligned
        {132, 10, -1}, {99, 10, -1}, {100, 39, -1}, {100, 9, -1},
    };
    for (const Case& c : k_cases) {
        if (c.entry < 0) EXPECT_EQ(ws_world_get(0, c.col, c.row, nullptr), 0) << c.col << "," << c.row;
        else EXPECT_EQ(get(c.col, c.row), c.entry) << c.col << "," << c.row;
    }
    // With fixed rows off the capture writes into the map directly and keeps no snapshot. The next
    // test covers the mode that does.
    EXPECT_EQ(ws_world_layer(0)->snapshot_valid, 0);
}

TEST_F(World, FixedRowsKeepsASnapshotAndABaseChangeClearsTheMap) {
    int32_t frame = 7;
    {
        const PpuSystemLink link_{s.ppu(), nullptr, nullptr, &frame};
        ppu_set_system_link(&link_);
    }
    s.regs({{0x05, 0x01}, {0x07, 0x10}});
    numbered_map(s);
    // Fixed rows 0 first: a stamped VRAM word and a stale put outside the window.
    ws_world_set_stamp_window(0, 5);
    activate(0, 8000, 0);
    ws_world_vram_write(0x1000 + 3, 0x0ABC); // screen 8000 >> 8 = 31: column 995, row 0
    ws_world_put_checked(0, 10, 10, 0x0DEF);   // stale
    // Flat tile indexes, row * 4096 + column. The VRAM word at offset 3 belongs to screen 31, so
    // its column is 31 * 32 + 3 = 995, left of the window that starts at 1000.
    const uint32_t ia = 995, ib = 10 * 4096 + 10;
    const WsWorldLayer* l = ws_world_layer(0);
    ASSERT_EQ(l->stamps[ia], 7);
    ASSERT_EQ(ws_world_get(0, 10, 10, nullptr), 2);
    // The switch to fixed rows restarts the capture.
    ws_world_set_fixed_rows(0, 1);
    activate(0, 8000, 0);
    EXPECT_EQ(l->stamps[ia], 0);
    EXPECT_EQ((l->stale[ib >> 3] >> (ib & 7)) & 1, 0);
    EXPECT_EQ(ws_world_get(0, 10, 10, nullptr), 0);
    EXPECT_EQ(l->snapshot_valid, 1);
    EXPECT_EQ(l->snap[1][2], 1 * 32 + 10 + 1) << "tilemap column (1000 + 2) & 31";
    EXPECT_EQ(get(1000, 0), 8 + 1) << "the snapshot is placed at the world position";
    // Same base: what was put stays; a new base clears it.
    ws_world_put_screen(0, 5, 5, 0x0555);
    activate(0, 8000, 0);
    EXPECT_EQ(get(5, 5), 0x0555);
    s.reg(0x07, 0x14);
    activate(0, 8000, 0);
    EXPECT_EQ(ws_world_get(0, 5, 5, nullptr), 0);
}

TEST_F(World, ForgetBandsClearTheColumnsBesideTheWindow) {
    s.regs({{0x05, 0x01}, {0x07, 0x10}});
    numbered_map(s);
    ws_world_set_fixed_rows(0, 1);
    ws_world_set_capture_fixed(0, 1);
    ws_world_set_forget_margin(0, 4);
    ws_world_set_extra_columns(0, 2);
    activate(0, 800, 0); // window: world columns 100-131, rows 0-28
    // Screen puts stop at the screen's first column, so the scroll moves to 2000 >> 3 = 250 for
    // the puts right of the window. No capture runs until the scroll is back at 800, so the bands
    // are cleared around the original window.
    ws_world_set_scroll(0, 2000, 0); // lets put_screen reach columns up to 249
    // The columns come in pairs around each band edge: 80, 95, 134 and 141 are the first and last
    // cleared, and 79, 96, 133 and 142 are their neighbours that must stay.
    const int cols[] = {79, 80, 95, 96, 133, 134, 141, 142};
    for (int c : cols)
        for (int r : {0, 28}) ws_world_put_screen(0, c, r, 0x0321);
    ws_world_set_scroll(0, 800, 0);
    ws_ylog(s.ppu());
    // Left band: 100 - 4 - 16 .. 100 - 4 (80-95); right band: from
    // 132 + 2 up to 8 beyond (134-141).
    for (int c : cols) {
        const bool kept = c == 79 || c == 96 || c == 133 || c == 142;
        for (int r : {0, 28}) EXPECT_EQ(ws_world_get(0, c, r, nullptr) != 0, kept) << c << "," << r;
    }
}

// --- world tiles in rendered scenes ----------------------------------------------------

// Mode 1, BG1 4bpp, map at `map` (bgsc value), characters at 0; tile n
// (1-15) is solid CGRAM index n, tile $100 solid index 7.
void tile_scene(Scene& s, uint8_t bgsc) {
    s.regs({{0x05, 0x01}, {0x07, bgsc}, {0x0B, 0x00}, {0x2C, 0x01}});
    for (int n = 1; n < 16; n++) {
        s.solid_tile(0, uint32_t(n), 4, n);
        s.solid_tile(0, uint32_t(n + 16), 4, n); // the lower half of a 16x16 tile
    }
    s.solid_tile(0, 0x100, 4, 7);
    for (int i = 0; i < 256; i++) s.color(i, uint16_t(i));
}
// Reads the main screen line left by the last rendered line and keeps the low byte, the palette
// index. x may be negative or above 255 as long as it is inside the configured extra columns.
int index_at(Scene& s, int x) { return s.ppu()->main_line[x + O] & 0xFF; }

TEST_F(World, KnownEntriesFillTheExtraColumnsAndTheCutEdgeTiles) {
    tile_scene(s, 0x04); // map at $0400
    s.fill_map(0x0400, 0x0001);
    s.reg16(0x0D, 3); // hofs 3: tiles start at -3, 5, .., 253
    ppu_ws_configure(s.ppu(), 16);
    // The low three bits of the world scroll must match the layer's own scroll, here 803 & 7 = 3,
    // or world tiles would not line up with the VRAM tiles beside them.
    activate(0, 803, 0); // world x = screen x + 803: the tile at -3 is column 100
    // These puts come after the capture so that they replace what it stored from VRAM at the
    // window's edge. The stamp window is 0 after the reset, so no recent write holds them back.
    for (int r = 0; r < 29; r++) {
        ws_world_put_aged(0, 98, r, 3);
        ws_world_put_aged(0, 99, r, 2);
        ws_world_put_aged(0, 100, r, 5);
        ws_world_put_aged(0, 132, r, 4);
        ws_world_put_aged(0, 133, r, 2);
    }
    ws_world_forget(0, 134, 1);
    const uint64_t hl = hit(WS_HIT_WORLD_LEFT), hr = hit(WS_HIT_WORLD_RIGHT), mr = hit(WS_MISS_WORLD_RIGHT);
    s.render_lines(10, 10); // layer row 10: world row 1
    auto want = [](int x) {
        if (x < -11) return 3;   // tile at -19: column 98
        if (x < -3) return 2;    // -11: 99
        if (x < 5) return 5;     // -3: 100, its native part included
        if (x < 253) return 1;   // VRAM
        if (x < 261) return 4;   // 253: 132, cut at 255
        if (x < 269) return 2;   // 261: 133
        return 1;                // 269: 134 unknown, no probe, no fallback: VRAM
    };
    for (int x = -16; x < 272; x++) EXPECT_EQ(index_at(s, x), want(x)) << "x=" << x;
    // Lookups are counted per tile, not per pixel: the tiles at -19, -11 and -3 are hits on the
    // left, those at 253 and 261 on the right, and 269 is the one miss.
    EXPECT_EQ(hit(WS_HIT_WORLD_LEFT), hl + 3);
    EXPECT_EQ(hit(WS_HIT_WORLD_RIGHT), hr + 2);
    EXPECT_EQ(hit(WS_MISS_WORLD_RIGHT), mr + 1);
}

TEST_F(World, MosaicAndSixteenPixelPathsTakeWorldTiles) {
    // Mosaic (size 2: the block left of column 0 samples column -32) and
    // 16x16 tiles (fine column 0 at the checked columns) both reach the world.
    for (bool big : {false, true}) {
        reset_world();
        Scene sc;
        tile_scene(sc, 0x04);
        sc.fill_map(0x0400, 0x0001);
        sc.reg(0x05, big ? 0x11 : 0x01);
        if (!big) sc.reg(0x06, 0x11); // mosaic on BG1, size 2
        ppu_ws_configure(sc.ppu(), 32);
        ws_world_set_scroll(0, 1600, 0);
        ws_ylog(sc.ppu());
        // World columns depend on the tile size. With 8-pixel tiles the extra columns begin at
        // 1568 >> 3 = 196 and the right side at 1856 >> 3 = 232; with 16-pixel tiles they are 98
        // and 116.
        const int shift = big ? 4 : 3;
        const int left = (1600 - 32) >> shift, right = (1600 + 256) >> shift;
        for (int r = 0; r < 29; r++) {
            ws_world_put_aged(0, left, r, 6);
            ws_world_put_aged(0, right, r, 9);
        }
        sc.render_lines(10, 10);
        // In a 16x16 tile the right half comes from the next character, which has another colour.
        // Columns -32, 100 and 256 all fall in the left half, and row 10 in the lower half, so
        // tile_scene's n + 16 characters give index n.
        EXPECT_EQ(index_at(sc, -32), 6) << big;
        EXPECT_EQ(index_at(sc, 100), 1) << big;
        EXPECT_EQ(index_at(sc, 256), 9) << big;
    }
}

TEST_F(World, FallbackEntryWithoutKnownTilesOrProbe) {
    tile_scene(s, 0x04);
    s.fill_map(0x0400, 0x0001);
    ppu_ws_configure(s.ppu(), 16);
    ws_world_set_fallback_tile(0, 0x0100);
    ASSERT_EQ(ws_world_layer(0)->fallback_tile, 0x0101) << "kept as entry + 1";
    activate(0, 8000, 0); // window 1000-1031; the extra columns are unknown
    const uint64_t fl = hit(WS_FALLBACK_LEFT), fr = hit(WS_FALLBACK_RIGHT);
    s.render_lines(20, 20);
    for (int x = -16; x < 272; x++) EXPECT_EQ(index_at(s, x), x < 0 || x > 255 ? 7 : 1) << "x=" << x;
    // The scroll is a multiple of 8, so no tile is cut at the screen edge and 16 extra pixels are
    // exactly two tiles on each side.
    EXPECT_EQ(hit(WS_FALLBACK_LEFT), fl + 2);
    EXPECT_EQ(hit(WS_FALLBACK_RIGHT), fr + 2);
}

TEST_F(World, PeriodProbeRepeatsTheRowPastTheScreen) {
    tile_scene(s, 0x05); // two screens at $0400 and $0800
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++) {
            // The entry is (column & 7) + 1, so column 36 past the screen should continue as 4 + 1
            // = 5. The second screen holds 9 throughout, which would appear if the renderer read
            // VRAM there instead of repeating the row.
            s.map_entry(0x0400, c, r, uint16_t((c & 7) + 1)); // period 8 from column 0
            s.map_entry(0x0800, c, r, 0x0009);               // what VRAM holds right of it
        }
    ppu_ws_configure(s.ppu(), 80);
    // The known-entry and fallback scenes above draw without this call, and there no probe answers
    // for an unknown tile.
    ws_world_enable(0);
    activate(0, 8000, 0);
    const uint64_t pr = hit(WS_HIT_PERIOD_RIGHT);
    s.render_lines(10, 10);
    EXPECT_EQ(index_at(s, 320), 1) << "40 columns on: 40 mod 8 = 0, the period's start";
    EXPECT_EQ(index_at(s, 288), 5) << "36 mod 8 = 4";
    EXPECT_EQ(index_at(s, 256), 1) << "32 mod 8 = 0, not the right screen's own entry";
    EXPECT_GT(hit(WS_HIT_PERIOD_RIGHT), pr);
    EXPECT_EQ(ws_world_layer(0)->row_cache[1].valid, 1);
    EXPECT_EQ(ws_world_layer(0)->row_cache[1].period, 8);
}

// --- random operations -------------------------------------------------------------------

// A digest of everything the operations answer and draw: the same seed from
// the same reset state must give the same one (a read of a stale or
// unset value shows as a difference, an out-of-bounds one under the
// sanitizers).
static uint64_t random_world_run(uint32_t seed) {
    reset_world();
    Scene s;
    uint64_t digest = 1469598103934665603ull;
    // Multiplying after each XOR makes the digest depend on order, so the same answers given in a
    // different sequence also change it.
    auto fold = [&digest](uint64_t v) { digest = (digest ^ v) * 1099511628211ull; };
    // The hit counters run on across resets: only this run's share counts.
    WsWorldHits before[4] = {};
    // Layers -1 to 2 are shifted to slots 0 to 3. This matches the layers drawn in the loop, which
    // include one invalid number on each side of the real 0 and 1.
    for (int l = -1; l < 3; l++) ws_world_hits(l, &before[l + 1]);
    std::mt19937 rng(seed);
    auto any = [&rng]() { return int(rng()); };
    // Gives 0 to n - 1 and needs n above 0. The arithmetic is unsigned, so the result is never
    // negative.
    auto small = [&rng](int n) { return int(rng() % uint32_t(n)); };
    s.regs({{0x05, 0x01}, {0x07, 0x10}, {0x2C, 0x03}, {0x08, 0x15}});
    for (uint16_t& w : s.ppu()->vram) w = uint16_t(rng());
    int32_t frame = 0;
    {
        const PpuSystemLink link_{s.ppu(), nullptr, nullptr, &frame};
        ppu_set_system_link(&link_);
    }
    for (int step = 0; step < 20000; step++) {
        const int layer = small(4) - 1;
        // One draw in eight is an arbitrary int. The rest give columns -50 to 4149 and rows -40 to
        // 559, which straddle the edges of the 4096 by 512 map so that both valid and refused
        // positions come up often.
        const int col = small(8) == 0 ? any() : small(4200) - 50, row = small(8) == 0 ? any() : small(600) - 40;
        const uint32_t x = small(4) == 0 ? uint32_t(any()) : uint32_t(small(40000));
        const uint32_t y = small(4) == 0 ? uint32_t(any()) : uint32_t(small(5000));
        switch (small(24)) {
        case 0: ws_world_enable(layer); break;
        case 1: ws_world_set_scroll(layer, x, y); break;
        case 2: ws_world_set_origin(layer, x, y); break;
        case 3: ws_world_set_fallback_tile(layer, uint32_t(any()) % 0x20000); break;
        case 4: ws_world_set_fixed_rows(layer, small(2)); break;
        case 5: ws_world_set_min_columns(layer, uint32_t(any())); break;
        case 6: ws_world_set_forget_margin(layer, any()); break;
        case 7: ws_world_set_extra_columns(layer, any()); break;
        case 8: ws_world_set_capture_fixed(layer, small(2)); break;
        case 9: ws_world_set_stamp_window(layer, any()); break;
        case 10: fold(ws_world_get(layer, col, row, nullptr)); break;
        case 11: {
            uint16_t v = 0;
            const bool known = ws_world_get_known(layer, col, row, &v);
            fold(known ? v | 0x10000u : 0);
            break;
        }
        case 12: ws_world_put_checked(layer, col, row, uint16_t(any())); break;
        case 13: ws_world_put_aged(layer, col, row, uint16_t(any())); break;
        case 14: ws_world_put_screen(layer, col, row, uint16_t(any())); break;
        case 15: ws_world_put_screen_once(layer, col, row, uint16_t(any())); break;
        case 16: ws_world_forget(layer, col, row); break;
        // Clears on one draw in fifty. At every draw the map would be emptied about once in 24
        // steps and would hardly fill up.
        case 17: if (small(50) == 0) ws_world_clear_all(); break;
        case 18: {
            WsWorldHits h{};
            ws_world_hits(layer, &h);
            for (size_t i = 0; i < 12; i++) fold(h.n[i] - before[layer + 1].n[i]);
            break;
        }
        case 19:
            // Picks mode 0 or 1 and, separately, 8- or 16-pixel tiles for BG1 and BG2. The bases
            // change too, so the capture that follows often meets a new tilemap.
            s.reg(0x05, uint8_t(small(2) | (small(4) << 4)));
            s.reg(0x07, uint8_t(any()));
            s.reg(0x08, uint8_t(any()));
            ws_ylog(s.ppu());
            // The clock advances once per capture, as in a real frame, so stamps grow older while
            // the operations in between share a frame number.
            frame++;
            break;
        case 20:
            for (int k = 0; k < 16; k++) ws_world_vram_write(uint16_t(any()), uint16_t(any()));
            break;
        case 21:
            s.reg(0x16, uint8_t(any())); s.reg(0x17, uint8_t(any()));
            s.reg(0x18, uint8_t(any())); s.reg(0x19, uint8_t(any()));
            break;
        case 22:
            // Drawing up to 224 lines is far slower than the other operations, so it runs on one
            // draw in twenty. The extra width, mosaic and scrolls are chosen anew just before it.
            if (small(20) == 0) {
                ppu_ws_configure(s.ppu(), small(273));
                s.reg(0x06, uint8_t(small(2) ? 0x03 | (small(16) << 4) : 0));
                s.reg16(0x0D, uint16_t(any()));
                s.reg16(0x0E, uint16_t(any()));
                s.reg16(0x0F, uint16_t(any()));
                s.render_lines(1 + small(224), 224);
                for (uint32_t px : s.frame()) fold(px);
            }
            break;
        // The language does not fix the order in which these arguments draw from the generator. A
        // digest is therefore comparable only within one build, and the test compares two runs,
        // never a stored number.
        default: ws_world_tile(layer, small(1200) - 600, uint32_t(any()), uint32_t(any()), uint32_t(any()),
                               uint16_t(any()));
            break;
        }
    }
    // The link points at this function's frame counter, so it must be dropped before returning.
    ppu_set_system_link(nullptr);
    reset_world();
    return digest;
}

TEST_F(World, RandomOperationsStayInsideTheirBuffers) {
    for (uint32_t seed : {2025u, 7u}) {
        // The second run starts after the first has filled the map, so anything that outlives
        // reset_world and affects an answer gives a different digest.
        const uint64_t first = random_world_run(seed);
        EXPECT_EQ(random_world_run(seed), first) << "seed " << seed << ": the same operations answered differently";
    }
}

} // namespace
