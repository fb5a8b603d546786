// The heads-up display on a clock of the test's own: frame-rate samples,
// the HUD line and box, toasts across the millisecond counter's wrap, the
// volume bar, the needs-clear flag, and presentation through SDL's software
// renderer.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <algorithm>
#include <string>
#include <vector>

#include "host/hud.h"
#include "host/overlay_draw.h"

namespace {

uint64_t s_counter = 0;
uint32_t s_ms = 0;

class Hud : public ::testing::Test {
public:
    void SetUp() override {
        s_counter = 0;
        s_ms = 0;
        HostHudClock c{};
        c.counter = [] { return s_counter; };
        c.frequency = [] { return uint64_t(1000); };  // counter in milliseconds
        c.ticks_ms = [] { return s_ms; };
        host_hud_set_clock(&c);
        host_hud_reset();
    }
    void TearDown() override {
        host_hud_reset();
        host_hud_set_clock(nullptr);
    }
    static void tick_after(uint64_t ms) {
        s_counter += ms;
        host_fps_tick();
    }
    struct Box {
        const uint32_t* px = nullptr;
        int32_t w = -1, h = -1;
        int32_t ok = -1;
    };
    static Box box() {
        Box b;
        b.ok = host_hud_surface(&b.px, &b.w, &b.h);
        return b;
    }
};

// The glyph rows a text draws at double size, as the box holds them.
bool box_shows(const Hud::Box& b, int32_t x, int32_t y, const char* text) {
    std::vector<uint32_t> want(size_t(b.w) * b.h, 0);
    host_hud_text(want.data(), b.w, b.h, x, y, text);
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] == 0xFFFFFFFF && b.px[i] != 0xFFFFFFFF) return false;
    return true;
}

TEST_F(Hud, FrameRateOverTheSampleRing) {
    host_fps_set_visible(1);
    tick_after(5);  // the first tick after a reset only takes the reading
    EXPECT_EQ(host_fps_value(), 0.0f);
    tick_after(10);
    EXPECT_NEAR(host_fps_value(), 100.0, 1e-3);
    Box b = box();
    EXPECT_EQ(b.w, 16 * 7 + 8);  // "100 FPS"
    EXPECT_TRUE(box_shows(b, 2, 2, "100 FPS"));
    tick_after(30);
    EXPECT_NEAR(host_fps_value(), (100.0 + 1000.0 / 30) / 2, 1e-3);
    b = box();
    EXPECT_TRUE(box_shows(b, 2, 2, "67 FPS"));
    EXPECT_EQ(b.w, 16 * 6 + 8);

    // Switching on again changes nothing; off and on resets the counter.
    host_fps_set_visible(1);
    EXPECT_NEAR(host_fps_value(), 66.67, 0.01);
    host_fps_toggle();
    EXPECT_EQ(host_fps_visible(), 0);
    host_fps_toggle();
    EXPECT_EQ(host_fps_value(), 0.0f);
    b = box();
    EXPECT_TRUE(box_shows(b, 2, 2, "0 FPS"));

    // After 64 samples the ring is full and the value is the plain mean.
    tick_after(10);
    for (int i = 0; i < 64; ++i) tick_after(20);
    EXPECT_NEAR(host_fps_value(), 50.0, 1e-3);
}

TEST_F(Hud, TurboAloneAndWithTheFrameRate) {
    host_set_turbo(1);
    EXPECT_EQ(host_turbo(), 1);
    Box b = box();
    EXPECT_EQ(b.ok, 1);
    EXPECT_EQ(b.w, 88);
    EXPECT_EQ(b.h, 24);
    EXPECT_EQ(b.px[0], HOST_HUD_BOX);
    EXPECT_TRUE(box_shows(b, 2, 2, "TURBO"));
    host_fps_set_visible(1);
    b = box();
    EXPECT_EQ(b.w, 16 * 12 + 8);  // "0 FPS  TURBO"
    host_fps_set_visible(0);
    host_set_turbo(0);
    b = box();
    EXPECT_EQ(b.ok, 0);
    EXPECT_EQ(b.px, nullptr);
    EXPECT_EQ(b.w, 0);
    EXPECT_EQ(host_overlay_active(), 1);  // the box just went: clear once
    host_overlay_clear_done();
    EXPECT_EQ(host_overlay_active(), 0);
}

TEST_F(Hud, ToastsExpireAndReplaceAcrossTheCounterWrap) {
    s_ms = 0xFFFFFF00u;  // 256 ms before the wrap
    host_toast("", 100);
    host_toast(nullptr, 100);
    EXPECT_EQ(host_overlay_active(), 0);
    host_toast("Hello", 0);  // 2000 ms, past the wrap
    EXPECT_EQ(host_overlay_active(), 1);
    s_ms += 1999;
    Box b = box();
    EXPECT_EQ(b.ok, 1);
    EXPECT_EQ(b.w, 16 * 5 + 8);
    EXPECT_TRUE(box_shows(b, 2, 2, "Hello"));  // lower case keeps its own glyphs
    s_ms += 1;
    b = box();
    EXPECT_EQ(b.ok, 0);
    EXPECT_EQ(host_overlay_active(), 1);  // needs clear
    host_overlay_clear_done();

    host_toast("first", 1000);
    s_ms += 900;
    host_toast_slot_saved(3);  // replaces and restarts its time
    s_ms += 1500;
    host_set_turbo(1);
    b = box();
    EXPECT_EQ(b.h, 42);
    EXPECT_EQ(b.w, 16 * 12 + 8);  // "Slot 3 saved"
    EXPECT_TRUE(box_shows(b, 2, 2, "TURBO"));
    EXPECT_TRUE(box_shows(b, 2, 11, "Slot 3 saved"));
    s_ms += 600;
    b = box();
    EXPECT_EQ(b.h, 24);
    host_toast(std::string(100, 'x').c_str(), 10);  // cut to 63 characters
    b = box();
    EXPECT_EQ(b.w, HOST_HUD_MAX_W);
    EXPECT_EQ(b.h, HOST_HUD_MAX_H);
    host_toast_slot_loaded(1);
    host_toast_slot_empty(12);
    b = box();
    EXPECT_EQ(b.w, 16 * 13 + 8);
}

TEST_F(Hud, VolumeBar) {
    const uint32_t* px = nullptr;
    int32_t w = -1, h = -1;
    EXPECT_EQ(host_volume_osd_surface(&px, &w, &h), 0);
    EXPECT_EQ(px, nullptr);
    host_volume_osd_show(150);
    ASSERT_EQ(host_volume_osd_surface(&px, &w, &h), 1);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 160);
    auto at = [&](int x, int y) { return px[y * 60 + x]; };
    EXPECT_EQ(at(0, 0), 0xC0202020u);
    EXPECT_EQ(at(22, 4), 0xFFFFFFFFu);   // 128 rows of level at 100
    EXPECT_EQ(at(37, 131), 0xFFFFFFFFu);
    EXPECT_EQ(at(21, 50), 0xC0202020u);
    EXPECT_EQ(at(20, 36), 0xFFC0C0C0u);
    EXPECT_EQ(at(39, 101), 0xFFC0C0C0u);
    // "100%" starts at pixel -2: its first glyph loses two columns.
    std::vector<uint32_t> text(60 * 160, 0);
    host_hud_text(text.data(), 60, 160, -1, 69, "100%");
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i]) {
            ASSERT_EQ(px[i], 0xFFFFFFFFu) << i;
        }

    host_volume_osd_show(0);
    ASSERT_EQ(host_volume_osd_surface(&px, &w, &h), 1);
    EXPECT_EQ(at(22, 131), 0xFF505050u);  // the track stays empty
    EXPECT_EQ(at(22, 4), 0xFF505050u);
    std::vector<uint32_t> zero(60 * 160, 0);
    host_hud_text(zero.data(), 60, 160, (30 - 16) >> 1, 69, "0%");
    for (size_t i = 0; i < zero.size(); ++i)
        if (zero[i]) {
            ASSERT_EQ(px[i], 0xFFFFFFFFu) << i;
        }

    host_volume_osd_show(50);  // q = 32: rows 68 to 131
    ASSERT_EQ(host_volume_osd_surface(&px, &w, &h), 1);
    EXPECT_EQ(at(30, 67), 0xFF505050u);
    EXPECT_EQ(at(30, 68), 0xFFFFFFFFu);
    s_ms += 1499;
    EXPECT_EQ(host_volume_osd_surface(&px, &w, &h), 1);
    s_ms += 1;
    EXPECT_EQ(host_volume_osd_surface(&px, &w, &h), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(host_overlay_active(), 1);
    host_overlay_clear_done();
    EXPECT_EQ(host_overlay_active(), 0);
}

TEST_F(Hud, HudTextClipsAndMapsUnknownCodes) {
    std::vector<uint32_t> a(40 * 20, 0), b(40 * 20, 0);
    host_hud_text(a.data(), 40, 20, 0, 0, "\x01");
    host_hud_text(b.data(), 40, 20, 0, 0, "?");
    EXPECT_EQ(a, b);
    std::vector<uint32_t> s(16 * 16, 0);
    host_hud_text(s.data(), 16, 16, INT32_MIN, INT32_MAX, "AAAA");
    host_hud_text(s.data(), 16, 16, INT32_MAX, 0, "AAAA");
    host_hud_text(s.data(), 16, 16, -8, -8, std::string(500, 'W').c_str());
    EXPECT_EQ(std::count(s.begin(), s.end(), 0u), 256);
    host_hud_text(nullptr, 16, 16, 0, 0, "A");
}

TEST_F(Hud, PresentDrawsTheBoxAtEightEightWithOneTexture) {
    SDL_Surface* target = SDL_CreateSurface(320, 120, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(target, nullptr) << SDL_GetError();
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(r, nullptr) << SDL_GetError();
    auto pixel = [&](int x, int y) {
        SDL_LockSurface(target);
        const uint32_t v = static_cast<const uint32_t*>(target->pixels)[y * (target->pitch / 4) + x];
        SDL_UnlockSurface(target);
        return v & 0xFFFFFF;
    };

    host_toast("gone", 1);
    s_ms += 5;
    EXPECT_EQ(host_hud_present(r), 0);  // nothing to show: clears needs-clear
    EXPECT_EQ(host_overlay_active(), 0);

    host_set_turbo(1);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    host_hud_present(r);
    SDL_RenderPresent(r);
    EXPECT_EQ(pixel(8, 8), 0x202020u);
    EXPECT_EQ(pixel(8 + 87, 8 + 23), 0x202020u);
    EXPECT_EQ(pixel(7, 8), 0u);
    EXPECT_EQ(pixel(8 + 88, 8), 0u);
    EXPECT_EQ(pixel(8, 8 + 24), 0u);
    SDL_Texture* first = host_hud_texture();
    ASSERT_NE(first, nullptr);
    host_hud_present(r);
    EXPECT_EQ(host_hud_texture(), first);  // same size: the texture is kept
    host_toast("x", 100);                  // two lines: a new size
    host_hud_present(r);
    EXPECT_NE(host_hud_texture(), nullptr);
    SDL_DestroyRenderer(r);
    SDL_DestroySurface(target);
    host_hud_reset();
}

}  // namespace
