// Window composition without a GL context: the fit rules, the widescreen
// width, the markings drawn into the overlay frame, and the pictures handed
// to a presenter for the plain, widened and HD Mode 7 cases. The PPU's
// widescreen and HD entry points are a recording fake.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_ppu_picture.h"
#include "frontend/settings.h"
#include "frontend/window_compose.h"
#include "settings_edit.h"

namespace {

// --- fit rules -------------------------------------------------------------------

struct FitCase {
    // The picture is fw x fh and the area to fit it into is dw x dh. As the rows show, aspect 0
    // gives a 4:3 picture, 1 gives 8:7 and 2 gives 1:1.
    int fw, fh, dw, dh, aspect;
    ViewportRect expect;
    const char* why;
};
// With aspect 1 a drawable 672 rows high scales the picture by 3, to 768 columns. At 772 columns 4
// are spare, equal to ceil(772/256), so the picture stretches. At 773 columns 5 are spare against
// the same limit of 4, so the width stays 768 and the left bar is 5 / 2 = 2, rounded down.
const FitCase k_fit[] = {
    {256, 224, 1000, 700, 1, {100, 0, 800, 700}, "8:7 at 3.125x: 200 spare columns are bars, rows fill"},
    {256, 224, 772, 672, 1, {0, 0, 772, 672}, "spare of exactly ceil(772/256) = 4 stretches to the full width"},
    {256, 224, 773, 672, 1, {2, 0, 768, 672}, "one spare pixel more than ceil(773/256) leaves bars"},
    {256, 224, 1024, 768, 0, {0, 0, 1024, 768}, "4:3 fills a 4:3 drawable exactly"},
    {256, 224, 1024, 1024, 0, {0, 128, 1024, 768}, "4:3 in a square: bars above and below"},
    {256, 224, 672, 672, 2, {0, 0, 672, 672}, "1:1 pictures are 224 columns per 224 rows"},
    {256, 224, 1024, 768, 7, {0, 0, 1024, 768}, "an out-of-range aspect counts as 4:3"},
    {256, 224, 256, 224, 1, {0, 0, 256, 224}, "1x, nothing spare"},
};

TEST(WindowCompose, FitRectTable) {
    for (const FitCase& c : k_fit) {
        ViewportRect r = fit_rect(c.fw, c.fh, c.dw, c.dh, c.aspect);
        EXPECT_EQ(r.x, c.expect.x) << c.why;
        EXPECT_EQ(r.y, c.expect.y) << c.why;
        EXPECT_EQ(r.w, c.expect.w) << c.why;
        EXPECT_EQ(r.h, c.expect.h) << c.why;
    }
}

struct AspectCase {
    int fw, fh, dw, dh, aspect;
    // Asks for a whole multiple of the picture's rows. It gives way once the window is smaller
    // than the picture, where the whole multiple would be 0: 150 rows scale by 150 / 224, and 256
    // columns become 171.
    bool integer;
    // Width over height of the displayed picture. 0 leaves the shape to aspect; a positive value
    // takes over from it, as in the widescreen rows.
    double ratio;
    ViewportRect expect;
    const char* why;
};
const double k_16_9 = 16.0 / 9.0;
// In the wide integer row 1080 / 224 = 4.82 floors to 4, giving 896 rows. The width then follows
// from the ratio rather than from 4 x 398: 896 x 16 / 9 = 1592.9, rounded to 1593. The margins are
// (1920 - 1593) / 2 = 163 and (1080 - 896) / 2 = 92. The two empty-drawable rows differ on
// purpose: the native fit keeps 1 x 1, while the wide fit yields an empty rectangle.
const AspectCase k_aspect[] = {
    {256, 224, 1280, 720, 1, true, 0, {256, 24, 768, 672}, "integer scale floors 3.21 to 3 and centres"},
    {256, 224, 1000, 700, 1, false, 0, {100, 0, 800, 700}, "without integer scale it is the presenter's fit"},
    {256, 224, 200, 150, 1, true, 0, {14, 0, 171, 150}, "a window smaller than the picture keeps the fraction"},
    {512, 448, 768, 672, 1, false, 0, {0, 0, 768, 672}, "an HD Mode 7 picture fits as 256 x 224"},
    {256, 224, 0, 0, 1, false, 0, {0, 0, 1, 1}, "a minimised window keeps a 1 x 1 rectangle"},
    {398, 224, 2000, 1080, 1, false, k_16_9, {40, 0, 1920, 1080}, "wide picture limited by height"},
    {398, 224, 1920, 1200, 1, false, k_16_9, {0, 60, 1920, 1080}, "wide picture limited by width"},
    {398, 224, 1920, 1080, 1, true, k_16_9, {163, 92, 1593, 896}, "wide integer scale: 4 x 224 rows"},
    {398, 224, 0, 500, 1, false, k_16_9, {0, 0, 0, 0}, "wide picture in an empty drawable"},
};

TEST(WindowCompose, AspectFitTable) {
    for (const AspectCase& c : k_aspect) {
        ViewportRect r{};
        aspect_fit_rule(c.fw, c.fh, c.dw, c.dh, c.aspect, c.integer, c.ratio, &r);
        EXPECT_EQ(r.x, c.expect.x) << c.why;
        EXPECT_EQ(r.y, c.expect.y) << c.why;
        EXPECT_EQ(r.w, c.expect.w) << c.why;
        EXPECT_EQ(r.h, c.expect.h) << c.why;
    }
}

struct WideCase {
    // The window size ww x wh matters in mode 3, which takes its shape from the window. The rows
    // for the other modes pass 0 x 0.
    int mode, aspect, ww, wh;
    int expect_w, expect_extra;
    const char* why;
};
// The expected widths follow from 256 x display ratio / picture aspect. For 16:9 over 8:7 that is
// 398.2, or 71.1 extra columns per side, so 71 and a total of 398. Over square pixels it is 455.1,
// or 99.6 per side, so 100 and a total of 456. Both sides get the same whole number of columns, so
// the total is always even here.
const WideCase k_wide[] = {
    {1, 1, 0, 0, 398, 71, "16:9 over 8:7 pixels"},
    {3, 1, 2560, 1080, 530, 137, "the window's own shape"},
    {1, 2, 0, 0, 456, 100, "16:9 over square pixels"},
    {2, 0, 0, 0, 448, 96, "21:9 over 4:3 pixels"},
    {3, 1, 0, 0, 398, 71, "adaptive without a window size falls back to 16:9"},
    {3, 1, 10000, 100, 1024, 384, "a very wide window is capped at 1024 columns"},
    {3, 1, 100, 1000, 0, 0, "a tall window is not widened at all"},
    {9, 0, 0, 0, 448, 96, "an unknown mode counts as 21:9"},
};

TEST(WindowCompose, WidescreenColumnsTable) {
    for (const WideCase& c : k_wide) {
        // Neither -1 can be a real result, so a value left unwritten shows up in the checks below.
        int extra = -1;
        double ratio = -1;
        int W = widescreen_columns_rule(c.mode, c.aspect, c.ww, c.wh, &extra, &ratio);
        EXPECT_EQ(W, c.expect_w) << c.why;
        if (c.expect_w) {
            EXPECT_EQ(extra, c.expect_extra) << c.why;
            EXPECT_EQ(W, 2 * extra + 256) << c.why;
            EXPECT_GT(ratio, 0.0) << c.why;
        } else {
            EXPECT_EQ(extra, -1) << "nothing stored when not widened";
        }
    }
}

// --- composition -------------------------------------------------------------------

constexpr uint32_t WHITE = 0xFFFFFF;

// The expected colour under a dark box: each channel is multiplied by 25 / 255 and rounded down,
// and the top byte is kept. For example 0x00406080 becomes 0x0006090C, since 64, 96 and 128 give
// 6, 9 and 12. Black stays black, which the practice panel tests rely on.
uint32_t darkened(uint32_t p) {
    uint32_t r = ((p >> 16) & 0xFF) * 25 / 255, g = ((p >> 8) & 0xFF) * 25 / 255, b = (p & 0xFF) * 25 / 255;
    return (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// A presenter stand-in that lends a buffer and keeps what was presented.
struct FakePresenter {
    std::vector<uint32_t> buf;
    // The size comes from the latest begin call. pic() needs w as its row stride, and presents
    // shows that a picture was finished as well as started.
    int w = 0, h = 0, presents = 0;
};
FakePresenter s_fake;
void fake_begin(int w, int h, uint32_t** px, int* pitch) {
    // Every picture starts from a filler colour that no test expects, so a pixel the composition
    // fails to write cannot pass for a correct one. The lent pointer holds until the next begin
    // call, which may reallocate the buffer.
    s_fake.buf.assign(static_cast<size_t>(w) * h, 0xDEADBEEF);
    s_fake.w = w;
    s_fake.h = h;
    *px = s_fake.buf.data();
    *pitch = 4 * w;
}
void fake_present() { ++s_fake.presents; }
// Composition needs the begin and present entries in these tests; the other entries stay null, so
// a call through one of them would crash the test.
const GlRendererOps k_fake_ops = {nullptr, nullptr, nullptr, fake_begin, fake_present, nullptr};

// Gives each test default settings, a fresh fake PPU, a fresh compose state and a patterned frame.
// Tests change settings or state, call frame_present(), then read the overlay through ov() and the
// presented picture through pic(). The state is global, so whatever SetUp does not reset would
// leak into the next test.
class Compose : public ::testing::Test {
protected:
    std::vector<uint32_t> frame = std::vector<uint32_t>(256 * 224);
    // Only the address is used, as a non-null handle; there is no real PPU behind it.
    uint8_t ppu_token = 0;

    void SetUp() override {
        settings_reset_defaults(SettingsEdit().get());
        g_fake_ppu_picture = FakePpuPicture{};
        *compose_state() = FrameCompose{};
        // This must follow the reset of the compose state above, which would clear the pointer,
        // and come before the bind below.
        compose_state()->ppu = reinterpret_cast<Ppu*>(&ppu_token);
        hd_mode7_bind();  // hd_mode7 0: unbinds anything a previous test left
        // The colour changes from pixel to pixel, and because 256 % 7 is 4 it also changes from
        // row to row. A picture shifted by one column or one row therefore fails the comparisons,
        // which a flat colour would let through.
        for (int i = 0; i < 256 * 224; ++i) frame[i] = 0x00406080u + static_cast<uint32_t>(i % 7);
        compose_state()->frame = frame.data();
        compose_state()->gl = &k_fake_ops;
        s_fake = FakePresenter{};
    }
    // Reads the 256 x 224 overlay, which frame_present() refills from the frame before drawing the
    // markings. An unmarked pixel therefore equals fr() at the same place.
    uint32_t ov(int x, int y) const { return overlay_frame()[y * 256 + x]; }
    uint32_t fr(int x, int y) const { return frame[y * 256 + x]; }
    uint32_t pic(int x, int y) const { return s_fake.buf[static_cast<size_t>(y) * s_fake.w + x]; }
};

TEST_F(Compose, PlainPictureIsTheFrameWhenNothingIsMarked) {
    frame_present();
    ASSERT_EQ(s_fake.presents, 1);
    ASSERT_EQ(s_fake.w, 256);
    ASSERT_EQ(s_fake.h, 224);
    EXPECT_EQ(0, memcmp(s_fake.buf.data(), frame.data(), frame.size() * 4));
}

TEST_F(Compose, TextClipsAtTheRightEdgeWithoutWrapping) {
    // Presenting first puts the frame into the overlay, so the text below lands on known pixels.
    frame_present();
    overlay_set_text_color(WHITE);
    overlay_draw_text(250, 0, "AB");
    // 'A' rows: 0C 1E 33 33 3F 33 33 00; columns 250..255 take bits 0..5.
    const uint8_t a_rows[8] = {0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00};
    // Bit 0 of a glyph row is its leftmost pixel. Bits 6 and 7 of 'A' would fall on columns 256
    // and 257 and 'B' on 258 to 265, which without clipping are columns 0 to 9 of the next row.
    for (int r = 0; r < 8; ++r) {
        for (int b = 0; b < 6; ++b) {
            bool set = (a_rows[r] >> b) & 1;
            EXPECT_EQ(ov(250 + b, r), set ? WHITE : fr(250 + b, r)) << "row " << r << " bit " << b;
        }
        // Nothing of 'A' bits 6-7 or of 'B' may land on the next row's start.
        for (int x = 0; x < 16; ++x) EXPECT_EQ(ov(x, r + 1), fr(x, r + 1)) << "wrapped at row " << r + 1;
    }
}

TEST_F(Compose, NoticeDarkensItsBoxAndMovesBelowThePracticePanel) {
    strcpy(compose_state()->notice, "HI");
    // The largest possible deadline, so the notice cannot expire while the test runs.
    compose_state()->notice_deadline_ns = ~0ull;
    frame_present();
    // Box x 4..11+8*2 = 27, rows 4..19; the text starts at (8, 8).
    EXPECT_EQ(ov(4, 4), darkened(fr(4, 4)));
    EXPECT_EQ(ov(27, 19), darkened(fr(27, 19)));
    EXPECT_EQ(ov(28, 10), fr(28, 10)) << "right of the box";
    EXPECT_EQ(ov(10, 20), fr(10, 20)) << "below the box";
    // 'H' row 0 is 33: bits 0, 1, 4, 5.
    EXPECT_EQ(ov(8, 8), WHITE);
    EXPECT_EQ(ov(10, 8), darkened(fr(10, 8)));

    compose_state()->practice.on = true;
    frame_present();
    EXPECT_EQ(ov(8, 28), WHITE) << "the notice moves to rows 24..39";
    EXPECT_EQ(ov(4, 39), darkened(fr(4, 39)));

    compose_state()->practice.on = false;
    compose_state()->notice_deadline_ns = 0;  // long past
    frame_present();
    EXPECT_EQ(ov(8, 8), fr(8, 8)) << "an expired notice is not drawn";
}

// The box covers columns 208 to 251 and rows 4 to 19, with its text starting at (212, 8). The
// second present with the menu open also shows that the earlier marker does not linger in the
// overlay.
TEST_F(Compose, TurboMarkerOnlyWhileHeldAndMenuClosed) {
    compose_state()->turbo_held = true;
    SettingsEdit()->turbo_speed = 6;
    frame_present();
    EXPECT_EQ(ov(208, 4), darkened(fr(208, 4)));
    EXPECT_EQ(ov(251, 19), darkened(fr(251, 19)));
    EXPECT_EQ(ov(252, 10), fr(252, 10));
    // '>' row 0 is 06: the first glyph's bits 1 and 2 at x 213, 214 of row 8.
    EXPECT_EQ(ov(213, 8), WHITE);
    EXPECT_EQ(ov(212, 8), darkened(fr(212, 8)));

    compose_state()->menu_open = true;
    frame_present();
    EXPECT_EQ(ov(208, 4), fr(208, 4));
}

// The panel's layout against the same strings drawn by hand where the panel
// puts them, both over a black frame (darkening leaves black as it is).
TEST_F(Compose, PracticePanelLayout) {
    std::fill(frame.begin(), frame.end(), 0u);
    PracticePanel& p = compose_state()->practice;
    p.on = true;
    p.timer_state = 4;
    p.run_frames = 3606;  // 60.0017 s
    p.level = 2;          // reference 4240 frames = 70.55 s
    p.second_set = true;
    p.second_star = true;
    p.second_frames = 601;  // 10.0002 s
    p.counter = 12;
    compose_state()->last_pad = 1u << 8 | 1u << 6;  // A and Left
    frame_present();
    // A copy is needed because the next present and the hand-drawn text overwrite the same overlay
    // buffer.
    std::vector<uint32_t> got(overlay_frame(), overlay_frame() + 256 * 224);

    compose_state()->practice.on = false;
    frame_present();
    struct Text {
        int x, y;
        uint32_t color;
        const char* s;
    };
    const uint32_t label = 0x969696, value = 0xC8C8C8;
    const Text texts[] = {
        {60, 4, 0xFF7878, "x1:00.00"}, {132, 4, label, "T"}, {140, 4, value, "1:10.55"}, {60, 13, label, "R"},
        {68, 13, value, "0:10.00*"},   {156, 13, label, "L"}, {164, 13, value, "12"},
    };
    for (const Text& t : texts) {
        overlay_set_text_color(t.color);
        overlay_draw_text(t.x, t.y, t.s);
    }
    // The order on screen is not the order of the pad bits: Left is bit 6 but shows first, and A
    // is bit 8 but shows sixth, at x = 156 + 8 * 5 = 196.
    const char keys[] = "<^v>BAYXLRsS";
    for (int i = 0; i < 12; ++i) {
        bool down = i == 0 || i == 5;  // Left, A
        char s[2] = {keys[i], 0};
        overlay_set_text_color(down ? 0xFFD250 : 0x464646);
        overlay_draw_text(156 + 8 * i, 212, s);
    }
    EXPECT_EQ(0, memcmp(got.data(), overlay_frame(), got.size() * 4));
}

TEST_F(Compose, PracticeTimerStates) {
    std::fill(frame.begin(), frame.end(), 0u);
    struct Row {
        uint8_t state;
        uint32_t color;
        const char* text;
    };
    const Row rows[] = {
        {0, WHITE, "-:--.--"},     // idle: no time
        {1, WHITE, "0:00.00"},     // a zero time whatever the run count
        {3, 0x78FF78, "1:00.00"},  // green
    };
    for (const Row& r : rows) {
        compose_state()->practice = PracticePanel{};
        compose_state()->practice.on = true;
        compose_state()->practice.timer_state = r.state;
        compose_state()->practice.run_frames = 3606;
        compose_state()->practice.level = 12;  // no reference time past level 9
        frame_present();
        // Only rows 4 to 11, the height of the timer's line of text, are compared. The line below,
        // from row 13, still shows the lag count and would differ from the hand-drawn overlay.
        std::vector<uint32_t> got(overlay_frame() + 4 * 256, overlay_frame() + 12 * 256);
        compose_state()->practice.on = false;
        frame_present();
        overlay_set_text_color(r.color);
        overlay_draw_text(60, 4, r.text);
        EXPECT_EQ(0, memcmp(got.data(), overlay_frame() + 4 * 256, got.size() * 4)) << "state " << int(r.state);
    }
}

// Each label shows with its value only: a "T" without a target time or an
// "R" without a run total says nothing. The lag count always has one.
TEST_F(Compose, PracticeLabelsShowOnlyWithTheirValues) {
    std::fill(frame.begin(), frame.end(), 0u);
    struct Row {
        const char* why;
        uint8_t state;
        int32_t level;
        bool second;
        bool t_shown, r_shown;
    };
    const Row rows[] = {
        {"idle: no attempt, no run total", 0, 2, false, false, false},
        {"armed on level 3: its target", 1, 2, false, true, false},
        {"a bonus stage has no target", 2, 12, false, false, false},
        {"idle with a run total running", 0, 2, true, false, true},
        {"running with both", 2, 9, true, true, true},
    };
    // Whether anything is drawn in the label's 8 x 8 cell.
    auto drawn = [&](int x, int y) {
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx)
                if (ov(x + dx, y + dy) != 0) return true;
        return false;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        compose_state()->practice = PracticePanel{};
        compose_state()->practice.on = true;
        compose_state()->practice.timer_state = r.state;
        compose_state()->practice.level = r.level;
        compose_state()->practice.second_set = r.second;
        // Set in every row, even where second_set is false, so the test proves that the flag
        // decides and not a zero total.
        compose_state()->practice.second_frames = 601;
        frame_present();
        EXPECT_EQ(drawn(132, 4), r.t_shown) << "the T label";
        EXPECT_EQ(drawn(140, 4), r.t_shown) << "the target time";
        EXPECT_EQ(drawn(60, 13), r.r_shown) << "the R label";
        EXPECT_EQ(drawn(68, 13), r.r_shown) << "the run total";
        EXPECT_TRUE(drawn(156, 13)) << "the L label";
        EXPECT_TRUE(drawn(164, 13)) << "the lag count";
    }
    compose_state()->practice.on = false;
}

void draw_menu_marks(uint32_t* px, int, int, int pitch) {
    // The pitch is in bytes, so it is divided by 4 to step in pixels.
    uint32_t* row = px + 100 * (pitch / 4);
    // (100, 100) is redrawn with the colour it already has; (101, 100) changes.
    row[100] = row[100];
    row[101] = 0x00112233;
}

// The overlay has no mask: a pixel belongs to it when its colour differs from the frame's. Those
// pixels are copied over the PPU's wide picture at an offset of 398 / 2 - 128 = 71 columns, and
// all others keep the wide picture's colour.
TEST_F(Compose, WidePictureTakesOnlyOverlayPixels) {
    SettingsEdit()->widescreen = 1;  // 16:9 over 8:7: W = 398, columns 71 each side
    g_fake_ppu_picture.wide_enabled = true;
    g_fake_ppu_picture.wide_accept = true;
    g_fake_ppu_picture.wide_fill = 0x000A0B0C;
    compose_state()->menu_open = true;
    compose_state()->draw_menu = draw_menu_marks;
    frame_present();
    ASSERT_EQ(s_fake.w, 398);
    ASSERT_EQ(s_fake.h, 224);
    EXPECT_EQ(widescreen_extra_per_side(), 71);
    EXPECT_NEAR(widescreen_display_ratio(), 16.0 / 9.0, 1e-12);
    EXPECT_EQ(g_fake_ppu_picture.wide_last_width, 398);
    EXPECT_TRUE(g_fake_ppu_picture.wide_last_hud);
    const int off = 398 / 2 - 128;
    EXPECT_EQ(pic(off + 100, 100), 0x000A0B0Cu) << "same colour as the frame: not an overlay pixel";
    EXPECT_EQ(pic(off + 101, 100), 0x00112233u);
    EXPECT_EQ(pic(0, 0), 0x000A0B0Cu);
    EXPECT_EQ(pic(397, 223), 0x000A0B0Cu);
}

TEST_F(Compose, DeclinedWidePictureCentresTheFrameOnBlack) {
    SettingsEdit()->widescreen = 2;
    SettingsEdit()->aspect = 0;  // 21:9 over 4:3: W = 448
    // wide_accept stays false from SetUp, so the PPU offers the wide renderer but declines this
    // picture. The width remains 448 and the plain frame fills columns 96 to 351.
    g_fake_ppu_picture.wide_enabled = true;
    frame_present();
    ASSERT_EQ(s_fake.w, 448);
    const int off = 448 / 2 - 128;
    for (int y : {0, 111, 223}) {
        EXPECT_EQ(pic(0, y), 0u);
        EXPECT_EQ(pic(off - 1, y), 0u);
        EXPECT_EQ(pic(off, y), fr(0, y));
        EXPECT_EQ(pic(off + 255, y), fr(255, y));
        EXPECT_EQ(pic(off + 256, y), 0u);
    }
}

TEST_F(Compose, WidescreenSettingWithoutTheRendererStaysPlain) {
    SettingsEdit()->widescreen = 1;
    g_fake_ppu_picture.wide_enabled = false;
    frame_present();
    EXPECT_EQ(s_fake.w, 256);
    EXPECT_EQ(widescreen_extra_per_side(), 0);
    // A ratio of 0 is the value the aspect fit table uses for a native picture, so window fitting
    // falls back to the aspect setting.
    EXPECT_EQ(widescreen_display_ratio(), 0.0);
}

TEST_F(Compose, HdMode7BindAndPicture) {
    SettingsEdit()->hd_mode7 = 2;
    g_fake_ppu_picture.hd_accept = true;
    hd_mode7_bind();
    const FakePpuPicture& f = g_fake_ppu_picture;
    // SetUp has already called hd_mode7_bind() with the factor at 0, so a count of 1 also shows
    // that unbinding is not recorded as a bind.
    ASSERT_EQ(f.hd_binds, 1);
    EXPECT_EQ(f.hd_width, 256u);
    EXPECT_EQ(f.hd_height, 224u);
    EXPECT_EQ(f.hd_factor, 2u);
    // The pitch is 256 x 2 pixels of 4 bytes, or 2048. The size below is that pitch times 448
    // rows.
    EXPECT_EQ(f.hd_pitch, 2048u);
    EXPECT_EQ(f.hd_size, 2u * 2048u * 224u);
    EXPECT_EQ(hd_mode7_factor(), 2);
    // The PPU fills the surface; stand in for it.
    for (int i = 0; i < 512 * 448; ++i) f.hd_pixels[i] = 0x00010000u + static_cast<uint32_t>(i);

    compose_state()->turbo_held = true;
    frame_present();
    ASSERT_EQ(s_fake.w, 512);
    ASSERT_EQ(s_fake.h, 448);
    EXPECT_EQ(pic(0, 0), 0x00010000u);
    EXPECT_EQ(pic(511, 447), 0x00010000u + 512u * 448u - 1u);
    // An overlay pixel of the turbo box fills its 2 x 2 block.
    const uint32_t marked = darkened(fr(208, 4));
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) EXPECT_EQ(pic(416 + dx, 8 + dy), marked);
    // Surface column 414 is native column 207, the last one before the box.
    EXPECT_EQ(pic(414, 8), 0x00010000u + 8u * 512u + 414u) << "left of the box: the surface";
}

TEST_F(Compose, HdMode7RefusedBindTurnsItOff) {
    struct Row {
        int factor;
        bool ppu_accepts;
        const char* why;
    };
    const Row rows[] = {
        {5, true, "a factor above 4 is never offered to the PPU"},
        {3, false, "the PPU refusing the surface"},
    };
    // Either refusal must leave the same state: a message, the setting back at 0, a factor of 1
    // and a plain 256-column picture. The setting is written again for each row because the
    // previous refusal cleared it.
    for (const Row& r : rows) {
        SettingsEdit()->hd_mode7 = r.factor;
        g_fake_ppu_picture = FakePpuPicture{};
        g_fake_ppu_picture.hd_accept = r.ppu_accepts;
        testing::internal::CaptureStderr();
        hd_mode7_bind();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("HD Mode 7: cannot bind a " + std::to_string(r.factor) + "x surface"), std::string::npos)
            << r.why;
        EXPECT_EQ(settings_current()->hd_mode7, 0) << r.why;
        EXPECT_EQ(hd_mode7_factor(), 1) << r.why;
        frame_present();
        EXPECT_EQ(s_fake.w, 256) << r.why;
    }
}

}  // namespace
