// The run loop's pieces that need no window: the smoke-frame switch, event
// dispatch (logical mouse coordinates, quit and close requests, captures
// first, pad navigation), and the font build over good and damaged files.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <climits>
#include <memory>
#include <string>

#include "imgui_impl_sdl3.h"
#include "launcher/imgui_harness.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_test_util.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/netplay/lobby_mod_plan.h"
#include "launcher/ui/launch_prepare.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_ui.h"

namespace {

// Hands hand-built strings, SDL events and font files to the loop's helper functions and checks
// what they change: the event itself, the quit and close flags, ImGui's input state or the font
// atlas. The dispatch tests share a fixture that holds the platform, the model and the prepare
// state, and they steer an event by setting flags on those before sending it. The pad navigation
// flag and the launcher statics live outside the fixtures, so tests reset or restore them.
TEST(LoopSwitches, SmokeFrames) {
    // Leading blanks are skipped and parsing stops at the first character that is not a digit, so
    // "12abc" gives 12 and "abc" gives 0. Values too large for an int stop at its limits, and
    // negative ones pass through.
    struct Case {
        const char* value;
        int want;
    } cases[] = {{nullptr, 0},  {"", 0},     {"3", 3},         {"  7", 7},  {"12abc", 12},          {"abc", 0},
                 {"-5", -5},    {"0", 0},    {"99999999999999", INT_MAX}, {"-99999999999999", INT_MIN}};
    for (const Case& c : cases) EXPECT_EQ(backend_smoke_frames(c.value), c.want) << (c.value ? c.value : "(null)");
}

class Dispatch : public ::testing::Test {
protected:
    // Supplies the ImGui context that the input checks read from.
    ImguiHarness h;
    LauncherPlatform p{};
    std::unique_ptr<LauncherModel> m{new LauncherModel()};
    LaunchPrepareState s;
    void SetUp() override {
        // At ratio 1 mouse coordinates pass through unchanged, so only tests about scaling need to
        // set another value.
        p.pixel_ratio = 1.0f;
        // The flag is kept outside the fixture and would otherwise still be set from an earlier
        // test.
        backend_reset_nav_input();
    }
    // Takes the event by value, so the caller's copy is not rewritten. Tests that inspect the
    // rewritten coordinates call the dispatcher directly.
    void send(SDL_Event e) { backend_dispatch_event(&p, m.get(), s, e); }
    static SDL_Event of(SDL_EventType type) {
        SDL_Event e;
        // SDL_Event is a union, so all of it is cleared before the type is set. Fields a test does
        // not fill in are then zero.
        SDL_zero(e);
        e.type = type;
        return e;
    }
};

TEST_F(Dispatch, MouseCoordinatesBecomeLogical) {
    // Two pixels per logical unit, so positions and relative motion are halved: 200 becomes 100
    // and -4 becomes -2.
    p.pixel_ratio = 2.0f;
    SDL_Event e = of(SDL_EVENT_MOUSE_MOTION);
    e.motion.x = 200;
    e.motion.y = 100;
    e.motion.xrel = 8;
    e.motion.yrel = -4;
    backend_dispatch_event(&p, m.get(), s, e);
    EXPECT_FLOAT_EQ(e.motion.x, 100);
    EXPECT_FLOAT_EQ(e.motion.y, 50);
    EXPECT_FLOAT_EQ(e.motion.xrel, 4);
    EXPECT_FLOAT_EQ(e.motion.yrel, -2);
    SDL_Event b = of(SDL_EVENT_MOUSE_BUTTON_DOWN);
    b.button.x = 200;
    b.button.y = 100;
    backend_dispatch_event(&p, m.get(), s, b);
    EXPECT_FLOAT_EQ(b.button.x, 100);
    EXPECT_FLOAT_EQ(b.button.y, 50);
    SDL_Event w = of(SDL_EVENT_MOUSE_WHEEL);
    w.wheel.mouse_x = 200;
    w.wheel.mouse_y = 100;
    w.wheel.y = 1;
    backend_dispatch_event(&p, m.get(), s, w);
    EXPECT_FLOAT_EQ(w.wheel.mouse_x, 100);
    EXPECT_FLOAT_EQ(w.wheel.y, 1);  // the wheel's own amount is not a coordinate
    p.pixel_ratio = 1.0f;
    SDL_Event same = of(SDL_EVENT_MOUSE_MOTION);
    same.motion.x = 200;
    backend_dispatch_event(&p, m.get(), s, same);
    EXPECT_FLOAT_EQ(same.motion.x, 200);
}

TEST_F(Dispatch, QuitAndCloseRequests) {
    for (SDL_EventType t : {SDL_EVENT_QUIT, SDL_EVENT_WINDOW_CLOSE_REQUESTED}) {
        // The second pass starts with what the first one left, an active job and a requested
        // close, so all three are reset.
        p.quit_requested = false;
        s.job.active = false;
        s.close_requested = false;
        send(of(t));
        EXPECT_TRUE(p.quit_requested);
        EXPECT_FALSE(s.close_requested);
        // While the commit job runs, only a close is requested.
        p.quit_requested = false;
        // With the job active, the event must leave the platform's quit flag alone and set the
        // prepare state's close flag instead.
        s.job.active = true;
        send(of(t));
        EXPECT_FALSE(p.quit_requested);
        EXPECT_TRUE(s.close_requested);
    }
    s.job.active = false;
}

TEST_F(Dispatch, PadNavigationWaitsForAPressOutsideCaptures) {
    // Neither a key press nor stick movement counts as pad use. These checks come before any
    // accepted press, because the flag stays set once it has been seen.
    send(of(SDL_EVENT_KEY_DOWN));
    send(of(SDL_EVENT_GAMEPAD_AXIS_MOTION));
    EXPECT_FALSE(backend_nav_input_seen());
    struct Capture {
        uint8_t LauncherModel::*flag;
    } captures[] = {{&LauncherModel::capture_active}, {&LauncherModel::hotkey_capture}, {&LauncherModel::camera_capture}};
    for (const Capture& c : captures) {
        m.get()->*c.flag = 1;
        send(of(SDL_EVENT_GAMEPAD_BUTTON_DOWN));  // the capture takes it
        EXPECT_FALSE(backend_nav_input_seen());
        // Cleared again so that each pass tests one capture on its own.
        m.get()->*c.flag = 0;
    }
    // A running commit job blocks the press just as a capture does.
    s.job.active = true;
    send(of(SDL_EVENT_GAMEPAD_BUTTON_DOWN));
    EXPECT_FALSE(backend_nav_input_seen());
    s.job.active = false;
    // A plain joystick button is enough; the device need not be known to SDL as a gamepad.
    send(of(SDL_EVENT_JOYSTICK_BUTTON_DOWN));
    EXPECT_TRUE(backend_nav_input_seen());
}

// With ImGui's SDL back end attached (on SDL's window-less driver), a key
// that a running capture takes never reaches ImGui's key state, while the
// same key with no capture does.
TEST_F(Dispatch, CapturedKeysNeverReachImGui) {
    // SDL reads the driver hint when the video subsystem starts, so it has to be set first.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("capture", 64, 64, 0);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    ASSERT_TRUE(ImGui_ImplSDL3_InitForOther(w));
    auto press = [&](SDL_EventType type) {
        SDL_Event e = of(type);
        e.key.key = SDLK_F5;
        e.key.scancode = SDL_SCANCODE_F5;
        e.key.down = type == SDL_EVENT_KEY_DOWN;
        // Marks the event as belonging to the window the back end was attached to.
        e.key.windowID = SDL_GetWindowID(w);
        send(e);
        // ImGui queues input events and applies them at the start of a frame, so the key state can
        // be read only after one has run.
        h.frame([] {});
    };
    struct Capture {
        uint8_t LauncherModel::*flag;
    } captures[] = {{&LauncherModel::capture_active}, {&LauncherModel::hotkey_capture}, {&LauncherModel::camera_capture}};
    for (const Capture& c : captures) {
        m.get()->*c.flag = 1;
        press(SDL_EVENT_KEY_DOWN);
        EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_F5));
        // The capture ends before the release is sent, so the release goes through and the next
        // pass starts with the key up.
        m.get()->*c.flag = 0;
        press(SDL_EVENT_KEY_UP);
    }
    press(SDL_EVENT_KEY_DOWN);
    EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_F5));
    press(SDL_EVENT_KEY_UP);
    EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_F5));
    // Taken down in the reverse order of setup, since the back end refers to the window and the
    // window needs the video subsystem.
    ImGui_ImplSDL3_Shutdown();
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The objects that outlive every run exist, empty, before any test has
// touched them, and calling the initialiser again leaves their contents.
TEST(LauncherStatics, BuiltEmptyBeforeMain) {
    const BrowserState& b = browser_state();
    EXPECT_FALSE(b.open);
    EXPECT_STREQ(b.title, "Select file");
    EXPECT_STREQ(b.folder, "");
    EXPECT_TRUE(b.patterns.empty());
    EXPECT_TRUE(emoji_glyph_cache().entries.empty());
    EXPECT_TRUE(emoji_glyph_cache().index_of.empty());
    EXPECT_TRUE(files_needed_state()->signature.empty());
    // A marker value: if the initialiser built the object again, the text would be lost.
    files_needed_state()->signature = "kept";
    init_launcher_statics();
    EXPECT_EQ(files_needed_state()->signature, "kept");
    // Emptied because the object outlives this test.
    files_needed_state()->signature.clear();
}

// The loop's logical-coordinate override as ImGui itself sees it.
TEST_F(Dispatch, LogicalOverrideReachesImGui) {
    p.logical_width = 640;
    p.logical_height = 360;
    LogicalMouse mouse;
    mouse.feed = true;
    // Desktop coordinates. Subtracting the window's origin gives 250 - 50 = 200 and 130 - 30 =
    // 100, before the ratio is applied.
    mouse.global_x = 250;
    mouse.global_y = 130;
    mouse.window_x = 50;
    mouse.window_y = 30;
    ImGuiIO& io = ImGui::GetIO();
    struct Case {
        float ratio;
        bool minimized, feed;
        ImVec2 size, mouse;
    } cases[] = {
        // Scale 2: the window-relative (200, 100) becomes (100, 50).
        {2.0f, false, true, ImVec2(640, 360), ImVec2(100, 50)},
        {2.0f, false, false, ImVec2(640, 360), ImVec2(7, 7)},  // unfocused: the mouse stays put
        {2.0f, true, true, ImVec2(0, 0), ImVec2(7, 7)},        // minimized: nothing to draw on
        {1.0f, false, true, ImVec2(1280, 720), ImVec2(7, 7)},  // scale 1: untouched
    };
    for (const Case& c : cases) {
        // Each row starts from an unscaled 1280x720 display with the mouse parked at (7, 7). A
        // result that still shows these values means the override left that part alone. The frame
        // makes ImGui take in the parked position first.
        io.DisplaySize = ImVec2(1280, 720);
        io.DisplayFramebufferScale = ImVec2(1, 1);
        h.move_to(ImVec2(7, 7));
        h.frame([] {});
        p.pixel_ratio = c.ratio;
        mouse.feed = c.feed;
        backend_logical_override(&p, c.minimized, 2.0f, mouse);
        h.frame([] {});
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " minimized " << c.minimized << " feed " << c.feed);
        EXPECT_FLOAT_EQ(io.DisplaySize.x, c.size.x);
        EXPECT_FLOAT_EQ(io.DisplaySize.y, c.size.y);
        // The framebuffer scale passed in takes effect only when the ratio is not 1 and the window
        // is not minimized.
        EXPECT_FLOAT_EQ(io.DisplayFramebufferScale.x, c.ratio != 1.0f && !c.minimized ? 2.0f : 1.0f);
        EXPECT_FLOAT_EQ(io.MousePos.x, c.mouse.x);
        EXPECT_FLOAT_EQ(io.MousePos.y, c.mouse.y);
    }
    io.DisplaySize = ImVec2(1280, 720);
    io.DisplayFramebufferScale = ImVec2(1, 1);
    p.pixel_ratio = 1.0f;
}

// ---- fonts -----------------------------------------------------------------

class Fonts : public TempDirTest {
protected:
    // Built from the source directory fixed at compile time, so the tests do not depend on the
    // working directory.
    std::string lato() const { return std::string(ZEP_SOURCE_DIR) + "/assets/fonts/LatoLatin-Regular.ttf"; }
};

TEST_F(Fonts, TableDirectoryMustLieInsideTheFile) {
    const std::string good = slurp(lato());
    // Makes sure that the cuts at 11 and 40 bytes below really shorten the file.
    ASSERT_GT(good.size(), 1000u);
    auto valid = [](const std::string& b) {
        return launcher_font_data_valid(reinterpret_cast<const unsigned char*>(b.data()), b.size());
    };
    EXPECT_TRUE(valid(good));
    EXPECT_FALSE(valid(""));
    // A TrueType file opens with a 12-byte header, so this is one byte too few. The 40 bytes on
    // the next line hold the header, one 16-byte table record and part of a second.
    EXPECT_FALSE(valid(good.substr(0, 11)));
    EXPECT_FALSE(valid(good.substr(0, 40)));  // directory cut short
    EXPECT_FALSE(valid(good.substr(0, good.size() / 2)));  // a table past the end
    std::string bad_tag = good;
    bad_tag[0] = 'X';
    EXPECT_FALSE(valid(bad_tag));
    std::string no_tables = good;
    // Bytes 4 and 5 hold the number of tables, so this header announces none.
    no_tables[4] = no_tables[5] = 0;
    EXPECT_FALSE(valid(no_tables));
    EXPECT_FALSE(launcher_font_data_valid(nullptr, 100));
}

TEST_F(Fonts, BuildFallsBackAndMergesWhatChecksOut) {
    ImguiHarness h;
    LauncherTheme t = launcher_ui_theme();
    spit(path("empty.ttf"), "");
    // The 64 bytes cover the header, three table records and 4 bytes of a fourth, so the directory
    // is incomplete.
    spit(path("short.ttf"), slurp(lato()).substr(0, 64));
    // Extras merge into the same font, so they raise the source count and not the font count. An
    // unusable Latin file is replaced by a fallback that counts as one source: an empty path plus
    // a good extra gives 2, and an empty file plus a damaged extra gives 1.
    struct Case {
        const char* what;
        std::string latin, extra;
        float scale;
        int sources;  // font sources in the atlas
    } cases[] = {
        {"the Latin font", lato(), "", 1, 1},
        {"empty Latin path merges extras", "", lato(), 1, 2},
        {"missing Latin file", path("none.ttf"), "", 1, 1},
        {"empty Latin file", path("empty.ttf"), path("short.ttf"), 1, 1},
        {"damaged extra skipped", lato(), path("short.ttf"), 1, 1},
        {"scale 0 builds", lato(), lato(), 0, 2},
        {"scale 2", lato(), "", 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(launcher_fonts_build(t, c.latin.c_str(), c.extra.c_str(), nullptr, "", c.scale)) << c.what;
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        // All rows build into the same context, so a count of 1 also shows that fonts from earlier
        // rows do not pile up.
        ASSERT_EQ(atlas->Fonts.Size, 1) << c.what;
        EXPECT_EQ(atlas->Sources.Size, c.sources) << c.what;
        // The style values equal the theme's own numbers in every row, including those with scale
        // 0 and 2, so the scale must not be multiplied into them.
        EXPECT_EQ(ImGui::GetStyle().FontSizeBase, t.metric[3]);
        EXPECT_EQ(ImGui::GetStyle().FrameRounding, t.metric[0]);
        // Drawing text after each build shows that the new atlas can be used for a real frame,
        // beyond the build having returned true.
        h.frame([] { ImGui::TextUnformatted("Hello"); });
        EXPECT_TRUE(h.drew("Hello")) << c.what;
        EXPECT_TRUE(h.checks().empty()) << c.what;
    }
}

}  // namespace
