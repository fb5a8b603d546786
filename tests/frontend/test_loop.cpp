// The frame loop's own rules: pacing against an injected clock, the audio
// amount per video frame, the --hash-at list, and key and event handling.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/input.h"
#include "frontend/menu_items.h"
#include "frontend/settings.h"
#include "ppu/widescreen/widescreen.h"
#include "settings_edit.h"

namespace {
// A clock that only moves when a test moves it; delays move it too.
struct FakeClock {
    uint64_t now = 0;
    std::vector<uint64_t> delays;
};
FakeClock s_clock;
uint64_t fake_now() { return s_clock.now; }
void fake_delay(uint64_t ns) {
    s_clock.delays.push_back(ns);
    s_clock.now += ns;
}
const LoopClock k_fake = {fake_now, fake_delay};
}  // namespace

TEST(Pacing, DeadlineScheduleWithInjectedClock) {
    // Each row: how long the frame's work took; what the pacer must do.
    struct Row { uint64_t work_ns; uint64_t delay; uint64_t resyncs; };
    const Row k_rows[] = {
        {1000000, FRAME_NS - 1000000, 0},           // quick frame: sleep the rest of it
        {FRAME_NS, 0, 0},                           // exactly a frame: no sleep
        {FRAME_NS + 2000000, 0, 0},                 // 2 ms late: kept, the next frame catches up
        {1000000, FRAME_NS - 1000000 - 2000000, 0}, // ... by sleeping 2 ms less
        {FRAME_NS + LATE_RESYNC_NS - 1, 0, 0},      // just under five frames late: still kept
        {FRAME_NS + 1, 0, 1},                       // one more slow frame: five behind, restart from now
        {1000000, FRAME_NS - 1000000, 1},           // and pace normally again
    };
    s_clock = {};
    s_clock.now = 5000;
    Pacer p;
    pacer_start(&p, s_clock.now);
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.work_ns);
        s_clock.delays.clear();
        s_clock.now += r.work_ns;
        pacer_frame(&p, &k_fake);
        if (r.delay) {
            ASSERT_EQ(s_clock.delays.size(), 1u);
            EXPECT_EQ(s_clock.delays[0], r.delay);
        } else {
            EXPECT_TRUE(s_clock.delays.empty());
        }
        EXPECT_EQ(p.late_resyncs, r.resyncs);
    }
}

TEST(Pacing, LongRunKeepsTheConsoleRate) {
    s_clock = {};
    Pacer p;
    pacer_start(&p, 0);
    for (int i = 0; i < 600; ++i) {
        s_clock.now += 3000000 + (i % 7) * 1000000;  // uneven work, always under a frame
        pacer_frame(&p, &k_fake);
    }
    // No drift: 600 frames end exactly 600 frame periods after the start.
    EXPECT_EQ(s_clock.now, 600 * FRAME_NS);
}

TEST(AudioFeed, FramesPerVideoFrame) {
    const double per = 48000 / VIDEO_FRAME_RATE;  // 798.68...
    const int target = static_cast<int>(per * 3);
    struct Row { const char* why; bool stream; int queued; double carry_in; int frames; };
    const Row k_rows[] = {
        {"no stream: the plain share", false, 0, 0.0, 798},
        {"carry completes a frame", false, 0, 0.4, 799},
        {"queue on target: no steering", true, target, 0.0, 798},
        {"empty queue: 0.5 % more", true, 0, 0.0, static_cast<int>(1.005 * per)},
        {"double the target: 0.5 % less", true, 2 * target, 0.0, static_cast<int>(0.995 * per)},
        {"far above: still 0.5 % less", true, 50 * target, 0.0, static_cast<int>(0.995 * per)},
    };
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.why);
        double carry = r.carry_in;
        EXPECT_EQ(audio_feed_frames(per, target, r.stream, r.queued, &carry), r.frames);
        EXPECT_GE(carry, 0.0);
        EXPECT_LT(carry, 1.0);
    }
    // The carry keeps the long-run total exact.
    double carry = 0;
    long total = 0;
    for (int i = 0; i < 6000; ++i) total += audio_feed_frames(per, target, false, 0, &carry);
    EXPECT_EQ(total, static_cast<long>(6000 * per));
}

TEST(HashList, TextualMatch) {
    struct Row { const char* wrapped; long frame; bool match; };
    const Row k_rows[] = {
        {",3,", 3, true},
        {",3,", 30, false},      // no prefix matches
        {",13,", 3, false},      // no suffix matches
        {",1,2,3,", 2, true},
        {", 3,", 3, false},      // a space is not ignored
        {",03,", 3, false},      // plain decimal only
        {",-1,", -1, true},
    };
    for (const Row& r : k_rows) EXPECT_EQ(hash_list_match(r.wrapped, r.frame), r.match) << r.wrapped << " " << r.frame;
}

class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
        settings_reset_defaults(SettingsEdit().get());
        input_clear_keyboard();
        loop_state()->menu_open = 0;
        loop_state()->running = 1;
    }
    void TearDown() override { SDL_Quit(); }
    static void key(SDL_Keycode k, bool down, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
        SDL_KeyboardEvent e = {};
        e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        e.key = k;
        e.mod = mod;
        e.down = down;
        e.repeat = repeat;
        key_event(&e);
    }
};

TEST_F(Keys, BindingsSetAndClearControllerBits) {
    key(SDLK_Z, true);   // B
    key(SDLK_X, true);   // A
    EXPECT_EQ(input_keyboard_word(), 0x101);
    key(SDLK_Z, true, SDL_KMOD_NONE, true);  // repeats keep it set
    key(SDLK_Z, false);
    EXPECT_EQ(input_keyboard_word(), 0x100);
    key(SDLK_GRAVE, true);
    EXPECT_EQ(turbo_held(), 1);
    key(SDLK_GRAVE, false);
    EXPECT_EQ(turbo_held(), 0);
}

TEST_F(Keys, AltReturnNeverReachesStart) {
    const bool was_fullscreen = settings_current()->fullscreen != 0;
    key(SDLK_RETURN, true, SDL_KMOD_LALT);
    key(SDLK_RETURN, true, SDL_KMOD_LALT, true);  // held: toggles once
    EXPECT_EQ(input_keyboard_word(), 0);
    EXPECT_NE(settings_current()->fullscreen != 0, was_fullscreen);
    key(SDLK_RETURN, false, SDL_KMOD_LALT);
    key(SDLK_RETURN, true);  // without Alt it is Start
    EXPECT_EQ(input_keyboard_word(), 1u << 3);
    key(SDLK_RETURN, false, SDL_KMOD_LALT);  // a release with Alt does not reach it either
    EXPECT_EQ(input_keyboard_word(), 1u << 3);
}

TEST_F(Keys, MenuOpenIgnoresReleasesAndOpeningClearsHeldKeys) {
    key(SDLK_LEFT, true);
    port_menu_open_changed(nullptr, 1);
    EXPECT_EQ(input_keyboard_word(), 0);
    key(SDLK_RIGHT, true);  // goes to the menu, not the game
    EXPECT_EQ(input_keyboard_word(), 0);
    port_menu_open_changed(nullptr, 0);
}

TEST_F(Keys, QuitAndKeyInOneDrain) {
    SDL_Event e = {};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.key = SDLK_Z;
    e.key.down = true;
    SDL_PushEvent(&e);
    SDL_Event q = {};
    q.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&q);
    SDL_Event f = {};
    f.type = SDL_EVENT_KEY_DOWN;
    f.key.key = SDLK_X;
    f.key.down = true;
    SDL_PushEvent(&f);
    events_pump();
    EXPECT_EQ(loop_state()->running, 0);
    EXPECT_EQ(input_keyboard_word(), 0x101) << "keys around the quit are still handled";
    SDL_Event lost = {};
    lost.type = SDL_EVENT_WINDOW_FOCUS_LOST;
    frame_loop_event(&lost);
    EXPECT_EQ(input_keyboard_word(), 0);
}

// The enemy margin is handed over only when all four conditions hold.
TEST(EnemyMargin, RuleOverItsFourConditions) {
    struct Case {
        int enemies, widescreen;
        bool renderer;
        int wide_width, extra, margin;
    } cases[] = {
        {1, 1, true, 342, 43, 43},   // out of view, 16:9, renderer on, widened
        {0, 1, true, 342, 43, 0},    // as the game
        {1, 0, true, 342, 43, 0},    // widescreen off
        {1, 1, false, 342, 43, 0},   // renderer off
        {1, 3, true, 0, 43, 0},      // the window's shape gives no extra columns
        {1, 2, true, 448, 96, 96},   // 21:9
        {2, 1, true, 342, 43, 0},    // only exactly "out of view" (1) counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(enemy_margin_rule(c.enemies, c.widescreen, c.renderer, c.wide_width, c.extra), c.margin)
            << c.enemies << " " << c.widescreen << " " << c.renderer << " " << c.wide_width;

    // Over the settings and the renderer's switch; without a window, 16:9
    // at 4:3 gives 43 columns per side.
    settings_reset_defaults(SettingsEdit().get());
    SettingsEdit()->widescreen = 1;
    SettingsEdit()->widescreen_enemies = 1;
    SettingsEdit()->aspect = 0;
    widescreen_set_enabled(true);
    EXPECT_EQ(frame_enemy_margin(), 43);
    widescreen_set_enabled(false);
    EXPECT_EQ(frame_enemy_margin(), 0);
    widescreen_set_enabled(true);
    SettingsEdit()->widescreen_enemies = 0;
    EXPECT_EQ(frame_enemy_margin(), 0);
    settings_reset_defaults(SettingsEdit().get());
    widescreen_set_enabled(false);
}
