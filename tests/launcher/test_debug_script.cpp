// The HUX_SCRIPT runner without a window: parsing, frame timing, commands
// held for the model, and the SDL events it pushes.
#include <SDL3/SDL.h>

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "launcher/launcher_debug_script.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"

namespace {

// Steps the script runner one frame at a time and checks the model, the SDL event queue and what
// was printed to stderr. load() replaces the current script, tick() runs a frame with a model, and
// debug_script_tick_early runs one without. The script and the host events are global to the
// runner, so teardown clears both before the next test.
class Script : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
        // Empties the queue over the full range of event types, so that a test finds only the
        // events its script pushed.
        SDL_FlushEvents(0, 0xFFFFFFFF);
        m_ = std::make_unique<LauncherModel>();
        p_ = LauncherPlatform{};
    }
    void TearDown() override {
        debug_script_load_text(nullptr);
        // The runner was given a pointer to a struct local to a test, so it must not keep it past
        // that test.
        debug_script_set_events(nullptr);
        SDL_Quit();
    }
    // Loading prints a summary to stderr; it is captured here so that Parsing can compare it.
    void load(const std::string& text) {
        testing::internal::CaptureStderr();
        debug_script_load_text(text.c_str());
        loaded_ = testing::internal::GetCapturedStderr();
    }
    std::string tick() {
        testing::internal::CaptureStderr();
        debug_script_tick(&p_, m_.get());
        return testing::internal::GetCapturedStderr();
    }
    std::unique_ptr<LauncherModel> m_;
    LauncherPlatform p_;
    std::string loaded_;
};

TEST_F(Script, Parsing) {
    // Empty pieces between semicolons do not count. The long run of x is one command, because
    // names are not checked until a command runs.
    struct Case {
        std::string text;
        int count;
    } cases[] = {
        {"", 0},
        {";;  ; ", 0},
        {"  view:settings;;  quit", 2},
        {std::string(70 * 5, 'x'), 1},
    };
    for (const Case& c : cases) {
        load(c.text);
        EXPECT_EQ(debug_script_count(), c.count) << c.text.substr(0, 30);
        EXPECT_EQ(debug_script_active(), c.count > 0);
        EXPECT_EQ(loaded_, c.count ? "[dbg] script: " + std::to_string(c.count) + " commands\n" : "");
    }
    std::string seventy;
    for (int i = 0; i < 70; ++i) seventy += "wait:0;";
    load(seventy);
    // At most 64 commands are kept; the other six are dropped.
    EXPECT_EQ(debug_script_count(), 64);
    // The copy holds 2047 characters: a command beyond them is gone.
    load(std::string(2043, ' ') + "quit;view:settings");
    // 2043 blanks plus the four letters of quit fill the 2047 characters exactly, so the cut falls
    // just before the semicolon.
    EXPECT_EQ(debug_script_count(), 1);
}

TEST_F(Script, ThreeCommandsOverSixFrames) {
    load("view:settings; wait:2;shot:a.png");
    // A shot without a positive size is refused, so one is set here.
    p_.pixel_width = 4;
    p_.pixel_height = 4;
    m_->page = 0;
    const std::string f1 = tick();
    EXPECT_EQ(m_->page, 1);
    EXPECT_EQ(debug_script_next(), 1);
    tick();
    EXPECT_EQ(debug_script_next(), 2);
    // The frame that read wait:2 has passed; this frame and the next are the two it waits, and the
    // shot runs on the fifth.
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(debug_script_next(), 2);
    const std::string f5 = tick();  // no GL context here: the shot fails, on time
    EXPECT_EQ(f5, "[dbg] shot FAILED -> a.png\n");
    EXPECT_EQ(m_->launch_state, 0);
    tick();
    // Running out of commands ends the launcher just as quit does, with launch state 2.
    EXPECT_EQ(m_->launch_state, 2);
    tick();  // a set launch state stops the script
    EXPECT_EQ(m_->launch_state, 2);
}

TEST_F(Script, CommandsThatNeedTheModelWait) {
    load("wait:1;player:3;player:12;view:mods;view:netplay;capbtn:2;caphk:4;quit");
    // The early tick returns true only once quit is reached; until then the caller goes on.
    EXPECT_FALSE(debug_script_tick_early(&p_));  // wait:1 runs without a model
    EXPECT_EQ(debug_script_next(), 1);
    EXPECT_FALSE(debug_script_tick_early(&p_));  // counts the wait down
    EXPECT_FALSE(debug_script_tick_early(&p_));  // player:3 is held
    EXPECT_EQ(debug_script_next(), 1);
    tick();
    EXPECT_EQ(m_->configured_player, 3);
    tick();
    // 12 is clamped to 7, the highest player index.
    EXPECT_EQ(m_->configured_player, 7);
    m_->page = 2;
    tick();
    EXPECT_EQ(m_->page, 2);  // view:mods is consumed and changes nothing
    EXPECT_EQ(debug_script_next(), 4);
    // Set beforehand so that the clearing done by view:netplay can be seen.
    m_->lobby_connecting = 1;
    tick();
    EXPECT_EQ(m_->lobby_connecting, 0);
    tick();
    EXPECT_EQ(m_->capture_active, 1);
    EXPECT_EQ(m_->capture_input, 2);
    tick();
    EXPECT_EQ(m_->hotkey_capture, 1);
    EXPECT_EQ(m_->hotkey_action, 4);
    tick();
    EXPECT_EQ(m_->launch_state, 2);
}

// "wait:<event>" holds the script until the host says the event happened,
// however many frames that takes; "signal:<event>" tells the host.
TEST_F(Script, HostEventsHoldTheScript) {
    struct Host {
        bool started = false;
        int asked = 0;
        std::string signals;
    } host;
    // The callbacks are plain function pointers without captures, so the host travels through
    // user.
    DebugScriptEvents events;
    events.user = &host;
    events.happened = [](void* u, const char* e) {
        Host& h = *static_cast<Host*>(u);
        ++h.asked;
        return !std::strcmp(e, "job-started") && h.started;
    };
    events.signal = [](void* u, const char* e) { static_cast<Host*>(u)->signals += std::string(e) + ";"; };
    debug_script_set_events(&events);
    load("wait:job-started;signal:release;quit");
    for (int frame = 0; frame < 50; ++frame) EXPECT_FALSE(debug_script_tick_early(&p_));
    EXPECT_EQ(debug_script_next(), 0);
    EXPECT_EQ(host.asked, 50);  // once per frame
    EXPECT_EQ(host.signals, "");
    host.started = true;
    // Ending the wait uses up this frame; the signal goes out only on the next one.
    EXPECT_FALSE(debug_script_tick_early(&p_));  // the wait ends
    EXPECT_FALSE(debug_script_tick_early(&p_));  // signal:release runs without a model
    EXPECT_EQ(host.signals, "release;");
    EXPECT_TRUE(debug_script_tick_early(&p_));
    // A wait for an event nobody answers holds the script; "wait:0" does not.
    debug_script_set_events(nullptr);
    load("wait:never;quit");
    // With no host events set, a named wait has nobody to answer it and never ends.
    for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(debug_script_tick_early(&p_));
    EXPECT_EQ(debug_script_next(), 0);
    load("wait:0;quit");
    EXPECT_FALSE(debug_script_tick_early(&p_));
    EXPECT_TRUE(debug_script_tick_early(&p_));
}

TEST_F(Script, EventsAndUnknowns) {
    load("key:NoSuchKey;key:a;key:escape;click:10.5,20.25;text:hello;bogus:1;size:0x5");
    EXPECT_EQ(tick(), "[dbg] unknown key: NoSuchKey\n");
    tick();
    tick();
    tick();
    tick();
    EXPECT_EQ(tick(), "[dbg] unknown command: bogus:1\n");
    // size:0x5 is consumed without a message, and the count below shows that it pushes no event
    // either.
    EXPECT_EQ(tick(), "");
    SDL_PumpEvents();
    SDL_Event e;
    std::vector<SDL_Event> got;
    while (SDL_PollEvent(&e)) got.push_back(e);
    // Two keys with down and up each, then motion, press and release for the click, then one text
    // event. The unknown key and unknown command add nothing.
    ASSERT_EQ(got.size(), 2u + 2u + 3u + 1u);
    EXPECT_EQ(got[0].type, SDL_EVENT_KEY_DOWN);
    EXPECT_EQ(got[0].key.key, SDLK_A);
    EXPECT_EQ(got[0].key.scancode, SDL_SCANCODE_A);
    EXPECT_TRUE(got[0].key.down);
    EXPECT_EQ(got[1].type, SDL_EVENT_KEY_UP);
    EXPECT_EQ(got[2].key.key, SDLK_ESCAPE);
    // The motion comes before the press, so the pointer is already at the click position.
    EXPECT_EQ(got[4].type, SDL_EVENT_MOUSE_MOTION);
    EXPECT_FLOAT_EQ(got[4].motion.x, 10.5f);
    EXPECT_EQ(got[5].type, SDL_EVENT_MOUSE_BUTTON_DOWN);
    EXPECT_EQ(got[5].button.button, SDL_BUTTON_LEFT);
    EXPECT_EQ(got[5].button.clicks, 1);
    EXPECT_FLOAT_EQ(got[5].button.y, 20.25f);
    EXPECT_EQ(got[6].type, SDL_EVENT_MOUSE_BUTTON_UP);
    EXPECT_EQ(got[7].type, SDL_EVENT_TEXT_INPUT);
    EXPECT_STREQ(got[7].text.text, "hello");
}

TEST_F(Script, ShotNeedsASize) {
    // Both dimensions must be above zero; a zero width and a negative height are each refused.
    EXPECT_FALSE(debug_save_shot("x.png", 0, 10));
    EXPECT_FALSE(debug_save_shot("x.png", 10, -1));
}

}  // namespace
