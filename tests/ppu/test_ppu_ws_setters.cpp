// The widescreen setters: what each stores, the bounds it keeps and the
// lists it refuses; and ORVIK_WS_EXTRA as read in a child process each.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ppu/ppu_widescreen.h"
#include "ppu/ppu_internal.h"  // the PPU's own tests see its record

namespace {

// Calls the widescreen, sprite, plane and stretch setters on a real Ppu and reads the stored
// fields straight from its record. A new, reset Ppu is made for each test and freed after it, so
// nothing carries over between tests; within a test the calls share one record, and many checks
// depend on what an earlier call left there. Widths, Sprites, Layers and Planes are aliases of
// this one fixture that merely group the tests. The environment tests at the end need no Ppu: they
// fork, read the variable in the child and pass the result back through a pipe.
struct PpuFixture : ::testing::Test {
    Ppu* p = nullptr;
    void SetUp() override {
        p = ppu_create();
        ppu_reset(p);
    }
    void TearDown() override { ppu_free(p); }
};

using Widths = PpuFixture;

TEST_F(Widths, ConfigureClampsToTheLineBuffers) {
    struct Case { int width; int extra; const char* why; };
    const Case k_cases[] = {
        {400, 272, "above the 272 columns a side the line buffers hold"},
        {100, 100, "a width inside the range is kept"},
        {-5, 0, "a negative width would wrap to ~65,000 columns in the u16 fields"},
        {INT_MIN, 0, "the most negative int"},
    };
    // Both calls run on the same record. ppu_ws_configure opens both sides to the clamped width,
    // so when ppu_ws_configure_max follows, the sides hold 272 or 100 in the first two cases and
    // must drop to 0 while ws_extra stays.
    for (const Case& c : k_cases) {
        ppu_ws_configure(p, c.width);
        EXPECT_EQ(p->ws_extra, c.extra) << c.why;
        EXPECT_EQ(p->ws_left, c.extra) << c.why;
        EXPECT_EQ(p->ws_right, c.extra) << c.why;
        ppu_ws_configure_max(p, c.width);
        EXPECT_EQ(p->ws_extra, c.extra) << c.why;
        EXPECT_EQ(p->ws_left, 0) << c.why;
        EXPECT_EQ(p->ws_right, 0) << c.why;
    }
}

TEST_F(Widths, SidesStayWithinTheExtraColumns) {
    // Starting from ppu_ws_configure_max leaves both sides at 0, so the 100 and 40 below can't be
    // leftovers of the width call.
    ppu_ws_configure_max(p, 100);
    ppu_ws_set_sides(p, 300, 40);
    EXPECT_EQ(p->ws_left, 100); // capped by ws_extra
    EXPECT_EQ(p->ws_right, 40);
    // INT_MIN has no positive counterpart in an int, so a clamp that negated its argument would
    // fail here.
    ppu_ws_set_sides(p, -3, INT_MIN);
    EXPECT_EQ(p->ws_left, 0);
    EXPECT_EQ(p->ws_right, 0);
}

TEST_F(Widths, ConfigureClearsTheLayerTables) {
    ppu_ws_configure(p, 64);
    // Each table gets a valid entry first, so the zeros expected after the second ppu_ws_configure
    // show clearing and not just the state after a reset.
    ppu_ws_set_bg_mirror_mask(p, 3);
    ppu_ws_set_rows_wrap(p, 1, 10, 20);
    ppu_ws_set_edge_shift(p, 2, 4, 5);
    ppu_ws_set_hook_clip(p, 3, 6, 7);
    ppu_ws_set_strip(p, 0, 1, 30, 40, 200);
    ppu_ws_set_mirror(p, 0, 1, 30, 40, 200);
    // A rect is source start and end, then output start and end, with the ends exclusive: source
    // columns 0-255 are spread over output -64 to 319, 384 columns from 256.
    const PpuStretchRect r[1] = {{0, 256, -64, 320}};
    ppu_ws_set_stretch(p, 0, 1, 30, r, 1);
    ppu_ws_set_window_stretch(p, 0xFF, 0xFF);
    ppu_ws_set_bg3_wide_line(p, 9);
    ppu_ws_configure(p, 32);
    EXPECT_EQ(p->ws_bg_mirror_mask, 0);
    EXPECT_EQ(p->ws_rows_wrap[1][1], 0);
    EXPECT_EQ(p->ws_edge_shift[2][0], 0);
    EXPECT_EQ(p->ws_hook_clip[3][1], 0);
    EXPECT_EQ(p->ws_strip_left[0][0], 0);
    EXPECT_EQ(p->ws_mirror_x1[0][0], 0);
    EXPECT_EQ(p->ws_stretch_count[0][0], 0);
    EXPECT_EQ(p->ws_window_stretch_mask, 0);
    EXPECT_EQ(p->bg3_wide_line, 9); // not one of the tables a width invalidates
}

using Sprites = PpuFixture;

TEST_F(Sprites, RangesAnchorsAndSets) {
    // Sprites are numbered 0 to 127, so a range of 20 from 120 keeps 128 - 120 = 8.
    ppu_ws_set_obj_range_a(p, 120, 20);
    EXPECT_EQ(p->obj_range_a_first, 120);
    EXPECT_EQ(p->obj_range_a_count, 8); // cut at sprite 127
    // A first sprite outside 0-127 or a count of 0 gives an empty range, marked by a count of 0,
    // rather than a clipped one.
    ppu_ws_set_obj_range_b(p, 128, 5);
    EXPECT_EQ(p->obj_range_b_count, 0);
    ppu_ws_set_obj_range_b(p, 10, 0);
    EXPECT_EQ(p->obj_range_b_count, 0);
    ppu_ws_set_obj_range_b(p, -1, 5);
    EXPECT_EQ(p->obj_range_b_count, 0);
    // The count-only setter also moves the start back to 0, replacing the 120 stored above, and
    // cuts 500 to 128.
    ppu_ws_set_obj_range_a_count(p, 500);
    EXPECT_EQ(p->obj_range_a_first, 0);
    EXPECT_EQ(p->obj_range_a_count, 128);

    ppu_ws_set_hud_anchor_full(p, 1);
    ppu_ws_set_hud_anchor(p, 200, 10, 20);
    EXPECT_EQ(p->hud_obj_line, 200 & 127);
    EXPECT_EQ(p->hud_obj_flags, 0x80 | (200 & 127)); // bit 7 kept, bits 0-6 the line
    ppu_ws_set_hud_anchor(p, 40, 0, 20);             // left x 0: anchoring off
    EXPECT_EQ(p->hud_obj_line, 0);
    EXPECT_EQ(p->hud_obj_flags, 0x80);
    // The flags are 0x80 from the call before; had the raw setter merged its line as well, they
    // would read 0xC8.
    ppu_ws_set_hud_anchor_raw(p, 200, 10, 20);
    EXPECT_EQ(p->hud_obj_line, 200); // no mask, flags untouched
    EXPECT_EQ(p->hud_obj_flags, 0x80);

    uint8_t set[16];
    // The bytes run 0x00, 0x11 up to 0xFF, all different, so a short or misordered copy can't pass
    // the comparison.
    for (int i = 0; i < 16; i++) set[i] = uint8_t(i * 17);
    ppu_ws_set_obj_set_a(p, set);
    EXPECT_EQ(p->obj_set_a_on, 1);
    EXPECT_EQ(std::memcmp(p->obj_set_a, set, 16), 0);
    // A null set turns the selection off and also wipes the bytes: entry 5 held 0x55 until now.
    ppu_ws_set_obj_set_a(p, nullptr);
    EXPECT_EQ(p->obj_set_a_on, 0);
    EXPECT_EQ(p->obj_set_a[5], 0);
}

TEST_F(Sprites, PixelPlaneMode) {
    struct Case { int mode; int stored; bool plane_a; };
    // The mode is stored plus one, which leaves 0 for any mode other than 0 and 1; with 0 stored,
    // ppu_pixel_plane_a gives null. Plane B's pointer is returned in all four cases.
    const Case k_cases[] = {{0, 1, true}, {1, 2, true}, {2, 0, false}, {-1, 0, false}};
    for (const Case& c : k_cases) {
        ppu_set_pixel_plane_mode(p, c.mode);
        EXPECT_EQ(p->pixel_plane_mode, c.stored) << c.mode;
        EXPECT_EQ(ppu_pixel_plane_a(p) != nullptr, c.plane_a) << c.mode;
        EXPECT_EQ(ppu_pixel_plane_b(p), p->pixel_plane_b);
    }
}

using Layers = PpuFixture;

TEST_F(Layers, StripAndMirrorRulesZeroInvalidSets) {
    struct Case { uint16_t top, bottom; uint8_t left, right; bool kept; const char* why; };
    const Case k_cases[] = {
        {10, 20, 16, 240, true, "a valid strip"},
        {10, 20, 0, 240, false, "left 0 moves nothing"},
        {10, 20, 200, 200, false, "left = right"},
        {10, 20, 201, 200, false, "left > right"},
        {20, 20, 16, 240, false, "empty band"},
    };
    // The cases share one slot, and the valid strip comes first. The case after it therefore shows
    // that a refused strip erases the old one instead of leaving it in force.
    for (const Case& c : k_cases) {
        ppu_ws_set_strip_in(p, 1, 2, c.top, c.bottom, c.left, c.right);
        EXPECT_EQ(p->ws_strip_top[1][2], c.kept ? c.top : 0) << c.why;
        EXPECT_EQ(p->ws_strip_bottom[1][2], c.kept ? c.bottom : 0) << c.why;
        EXPECT_EQ(p->ws_strip_left[1][2], c.kept ? c.left : 0) << c.why;
        EXPECT_EQ(p->ws_strip_right[1][2], c.kept ? c.right : 0) << c.why;
    }
    // Mirror columns are kept beyond 255, unlike the strip's 8-bit ones. The equal pair that
    // follows is empty and clears the slot.
    ppu_ws_set_mirror_in(p, 1, 3, 5, 9, 300, 700);
    EXPECT_EQ(p->ws_mirror_x1[1][3], 700);
    ppu_ws_set_mirror_in(p, 1, 3, 5, 9, 700, 700);
    EXPECT_EQ(p->ws_mirror_top[1][3], 0);
    EXPECT_EQ(p->ws_mirror_x0[1][3], 0);
    // Out-of-range sets and layers change nothing.
    ppu_ws_set_strip_in(p, 2, 0, 1, 2, 3, 4);
    // Band 1-2 and columns 3-4 would be valid by themselves, so the bad index is what stops these
    // calls.
    ppu_ws_set_strip(p, 4, 1, 2, 3, 4);
    ppu_ws_set_mirror_in(p, -1, 0, 1, 2, 3, 4);
    ppu_ws_set_rows_native(p, 4, 1, 2);
    // The plain strip setter works on set 0, so all four of its layers are looked at: an index
    // masked into range would leave a 3 in one of them.
    for (int l = 0; l < 4; l++) EXPECT_EQ(p->ws_strip_left[0][l], 0);
    EXPECT_EQ(p->ws_mirror_x0[0][0], 0);
}

TEST_F(Layers, StretchListsAreCheckedWhole) {
    // Each half grows from 128 to 144 columns. The outputs meet at 128, which is allowed because
    // the ends are exclusive.
    const PpuStretchRect ok[2] = {{0, 128, -16, 128}, {128, 256, 128, 272}};
    ppu_ws_set_layer_stretch(p, 5, 1, 10, 50, ok, 2);
    EXPECT_EQ(p->ws_stretch_count[5][1], 2);
    EXPECT_EQ(p->ws_stretch_top[5][1], 10);
    EXPECT_EQ(p->ws_stretch_rects[5][1][1][3], 272);

    // Every case carries two rects, but count says how many belong to the list; the filler {0, 1,
    // 200, 256} is valid, so it can't cause the refusal. A count of 9 must be turned down before
    // the list is read, since the array holds two.
    struct Case { PpuStretchRect r[2]; int count; uint16_t top, bottom; const char* why; };
    const Case k_bad[] = {
        {{{0, 128, 0, 128}, {128, 256, 100, 256}}, 2, 10, 50, "second output starts inside the first"},
        {{{0, 0, 0, 128}, {0, 1, 200, 256}}, 1, 10, 50, "empty source"},
        {{{0, 10, 5, 5}, {0, 1, 200, 256}}, 1, 10, 50, "empty output"},
        {{{-1, 10, 0, 10}, {0, 1, 200, 256}}, 1, 10, 50, "source left of column 0"},
        {{{0, 257, 0, 10}, {0, 1, 200, 256}}, 1, 10, 50, "source past column 255"},
        {{{0, 10, 0, 10}, {0, 1, 200, 256}}, 1, 50, 50, "empty band"},
        {{{0, 10, 0, 10}, {0, 1, 200, 256}}, 0, 10, 50, "no rects"},
        {{{0, 10, 0, 10}, {0, 1, 200, 256}}, 9, 10, 50, "more than eight"},
    };
    for (const Case& c : k_bad) {
        // The good list is stored again before each bad one, so the zeros below prove that a
        // refusal clears the slot; its first source end was 128.
        ppu_ws_set_layer_stretch(p, 5, 1, 10, 50, ok, 2);
        ppu_ws_set_layer_stretch(p, 5, 1, c.top, c.bottom, c.r, c.count);
        EXPECT_EQ(p->ws_stretch_count[5][1], 0) << c.why;
        EXPECT_EQ(p->ws_stretch_top[5][1], 0) << c.why;
        EXPECT_EQ(p->ws_stretch_bottom[5][1], 0) << c.why;
        EXPECT_EQ(p->ws_stretch_rects[5][1][0][1], 0) << c.why << ": the slot is zeroed";
    }
    ppu_ws_set_stretch(p, 2, 1, 2, nullptr, 1);
    EXPECT_EQ(p->ws_stretch_count[0][2], 0);
}

TEST_F(Layers, EdgeListsFromFourColumns) {
    ppu_ws_configure(p, 32);
    // Unequal sides make a left and right mix-up visible: the output should run from -16 to 256 +
    // 24 = 280.
    ppu_ws_set_sides(p, 16, 24);
    // x0 = 0: no left HUD part; x3 = 256: no right one.
    ASSERT_EQ(ppu_ws_set_layer_edges(p, 2, 0, 0, 224, 0, 40, 200, 256), 1);
    // Without HUD parts, the outer pieces stretch to the picture's ends: source 0-39 covers 56
    // columns, source 200-255 covers 80, and the middle stays 1:1.
    ASSERT_EQ(p->ws_stretch_count[2][0], 3);
    const int16_t want3[3][4] = {{0, 40, -16, 40}, {40, 200, 40, 200}, {200, 256, 200, 280}};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 4; k++) EXPECT_EQ(p->ws_stretch_rects[2][0][i][k], want3[i][k]) << i << "," << k;

    ASSERT_EQ(ppu_ws_set_layer_edges(p, 3, 1, 8, 100, 16, 40, 200, 232), 1);
    // With HUD parts, the outermost pieces keep their size and move to the ends: 16 columns to
    // -16, 24 columns to 256. The pieces beside them stretch to fill the gap, 24 columns to 40 and
    // 32 to 56, so the output stays unbroken.
    ASSERT_EQ(p->ws_stretch_count[3][1], 5);
    const int16_t want5[5][4] = {
        {0, 16, -16, 0}, {16, 40, 0, 40}, {40, 200, 40, 200}, {200, 232, 200, 256}, {232, 256, 256, 280}};
    for (int i = 0; i < 5; i++)
        for (int k = 0; k < 4; k++) EXPECT_EQ(p->ws_stretch_rects[3][1][i][k], want5[i][k]) << i << "," << k;

    // Both pairs empty: the identity list.
    ASSERT_EQ(ppu_ws_set_layer_edges(p, 0, 2, 0, 224, 50, 50, 60, 60), 1);
    EXPECT_EQ(p->ws_stretch_count[0][2], 1);
    EXPECT_EQ(p->ws_stretch_rects[0][2][0][1], 256);
    // Out of order edges clear the list.
    EXPECT_EQ(ppu_ws_set_layer_edges(p, 0, 2, 0, 224, 10, 50, 40, 60), 0);
    EXPECT_EQ(p->ws_stretch_count[0][2], 0);
    // The last edge may reach 256 but not pass it, and the call after this is refused for its
    // layer index, 6.
    EXPECT_EQ(ppu_ws_set_layer_edges(p, 0, 2, 0, 224, 10, 50, 60, 300), 0);
    EXPECT_EQ(ppu_ws_set_layer_edges(p, 6, 0, 0, 224, 0, 40, 200, 256), 0);
}

using Planes = PpuFixture;

TEST_F(Planes, BindChecksTheStride) {
    // Room for 224 rows at the largest accepted stride, 3200 bytes, divided by 4 for 32-bit
    // pixels.
    std::vector<uint32_t> px(224 * 3200 / 4);
    struct Case { uint32_t stride; int ok; };
    // Strides are in bytes: from 1024, 256 pixels of 4 bytes, to 3200, which is 256 + 2 * 272 =
    // 800 pixels, and multiples of 4. So 1026 is in range yet refused.
    const Case k_cases[] = {{3204, 0}, {1022, 0}, {3200, 1}, {1024, 1}, {1026, 0}, {1020, 0}, {0, 0}};
    for (const Case& c : k_cases) EXPECT_EQ(ppu_bind_plane(p, 2, px.data(), c.stride), c.ok) << c.stride;
    // 1024 was the last stride accepted; the three refusals after it left the binding alone.
    EXPECT_EQ(p->plane_stride[2], 1024u);
    EXPECT_EQ(ppu_bind_plane(p, 5, px.data(), 1024), 0);
    ASSERT_EQ(ppu_set_plane_rect(p, 2, 0, 0, 10, 10, 1), 1);
    // Null pixels with stride 0 count as a successful unbind, which also drops the plane's
    // rectangle, set just above for this check.
    EXPECT_EQ(ppu_bind_plane(p, 2, nullptr, 0), 1);
    EXPECT_EQ(p->plane_pixels[2], nullptr);
    EXPECT_EQ(p->plane_stride[2], 0u);
    EXPECT_EQ(p->plane_rect[2].x1, 0);
    EXPECT_EQ(p->plane_rect[2].flags, 0);
}

TEST_F(Planes, RectanglesAreClippedWithoutOverflow) {
    struct Case {
        int index, x, y, w, h;
        int ok;
        int16_t x0, x1, y0, y1;
        uint8_t count;
        const char* why;
    };
    // Columns count from the native picture's left edge, so the buffer spans -272 to 256 + 272 =
    // 528, and rows 0 to 240; x1 and y1 are exclusive. For the first case -300 + 100 = -200,
    // leaving 72 columns. A new rectangle on plane 4 takes all 128 sprites, on plane 1 none.
    const Case k_cases[] = {
        {4, -300, 0, 100, 224, 1, -272, -200, 0, 224, 128, "left edge at the buffer's column -272"},
        {1, 500, -10, 100, 300, 1, 500, 528, 0, 240, 0, "right and bottom cut, top at 0"},
        {1, INT_MAX - 10, 0, 100, 10, 0, 0, 0, 0, 0, 0, "x + width past INT_MAX: nothing stored"},
        {1, INT_MIN, 0, INT_MAX, 10, 1, -272, -1, 0, 10, 0, "INT_MIN + INT_MAX = -1"},
        {1, 0, INT_MAX, 10, INT_MAX, 0, 0, 0, 0, 0, 0, "y + height past INT_MAX"},
        {1, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, "zero width"},
        {1, 600, 0, 10, 10, 0, 0, 0, 0, 0, 0, "wholly right of the buffer"},
        {5, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0, "no plane 5"},
    };
    for (const Case& c : k_cases) {
        // Without this, a refused case would find the previous case's rectangle where it expects
        // zeros.
        ppu_clear_plane_rects(p);
        // Index 5 would read outside the array, so plane 0 is checked in its place.
        const int idx = c.index < 5 ? c.index : 0;
        EXPECT_EQ(ppu_set_plane_rect(p, c.index, c.x, c.y, c.w, c.h, 3), c.ok) << c.why;
        const PpuPlaneRect& r = p->plane_rect[idx];
        EXPECT_EQ(r.x0, c.x0) << c.why;
        EXPECT_EQ(r.x1, c.x1) << c.why;
        EXPECT_EQ(r.y0, c.y0) << c.why;
        EXPECT_EQ(r.y1, c.y1) << c.why;
        EXPECT_EQ(r.obj_count, c.count) << c.why;
        if (c.ok) {
            EXPECT_EQ(r.flags, 1) << c.why << ": flags keep bit 0 only";
        }
    }
}

TEST_F(Planes, ObjRangeNeedsPlaneFoursRectangle) {
    EXPECT_EQ(ppu_set_plane_obj_range(p, 0, 4), 0);
    ASSERT_EQ(ppu_set_plane_rect(p, 4, 0, 0, 256, 224, 0), 1);
    // 120 + 9 = 129 is refused outright, where ppu_ws_set_obj_range_a would cut it; 120 + 8 = 128
    // just fits.
    EXPECT_EQ(ppu_set_plane_obj_range(p, 120, 9), 0); // past sprite 127
    EXPECT_EQ(ppu_set_plane_obj_range(p, 10, 0), 0);
    EXPECT_EQ(ppu_set_plane_obj_range(p, -1, 3), 0);
    EXPECT_EQ(ppu_set_plane_obj_range(p, 120, 8), 1);
    EXPECT_EQ(p->plane_rect[4].obj_first, 120);
    EXPECT_EQ(p->plane_rect[4].obj_count, 8);
    uint32_t px[256];
    ppu_bind_plane(p, 0, px, 1024);
    ppu_clear_planes(p);
    EXPECT_EQ(p->plane_pixels[0], nullptr);
    EXPECT_EQ(p->plane_rect[4].obj_count, 0);
}

// ORVIK_WS_EXTRA is read once per process, so each value is read in a child
// of its own; the child also checks that a second read ignores a new value.
int env_in_child(const char* value, bool* stable) {
    // The child works on a copy of the parent's memory, so its two results have to travel through
    // a pipe. INT_MIN reports a failure but is also a proper result for one value; the caller
    // tells them apart because *stable is written on success alone.
    int fd[2];
    if (pipe(fd) != 0) return INT_MIN;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        if (value) setenv("ORVIK_WS_EXTRA", value, 1);
        else unsetenv("ORVIK_WS_EXTRA");
        int out[2];
        out[0] = ws_extra_from_env();
        setenv("ORVIK_WS_EXTRA", "17", 1);
        out[1] = ws_extra_from_env();
        const ssize_t n = write(fd[1], out, sizeof out);
        // _exit skips the exit handlers and stdio flushing inherited from the test runner, which
        // would otherwise run in the child too.
        _exit(n == sizeof out ? 0 : 1);
    }
    // The parent must drop its own write end before reading, or a child that died without writing
    // would leave read() waiting for ever.
    close(fd[1]);
    int got[2] = {INT_MIN, INT_MIN};
    const ssize_t n = read(fd[0], got, sizeof got);
    close(fd[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (n != sizeof got || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return INT_MIN;
    *stable = got[0] == got[1];
    return got[0];
}

TEST(WsExtraEnv, ParsedOnceAsDecimal) {
    struct Case { const char* value; int want; const char* why; };
    const Case k_cases[] = {
        {nullptr, -1, "unset"},
        {"", -1, "empty"},
        {"300", 272, "capped at the line buffers' 272"},
        {"-5", -5, "negative values come back as parsed"},
        {"abc", 0, "no digits: strtol gives 0"},
        {"9999999999", 272, "beyond int, still capped"},
        {"-9999999999", INT_MIN, "below int: the most negative int"},
        {" 64px", 64, "leading blanks and trailing text, as strtol reads"},
    };
    for (const Case& c : k_cases) {
        // Reset for each value, so a child that failed is caught even where INT_MIN is the
        // expected answer.
        bool stable = false;
        EXPECT_EQ(env_in_child(c.value, &stable), c.want) << c.why;
        EXPECT_TRUE(stable) << c.why << ": read once";
    }
}

} // namespace
