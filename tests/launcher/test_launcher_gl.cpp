// The launcher window, its textures and gamepads, and run_window with a
// test run loop, under a real display (the test command's Xvfb).
#include <SDL3/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display_util.h"
#include "frontend/gl_loader.h"
#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_image.h"
#include "launcher/launcher_internal.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_settings.h"
#include "launcher_test_util.h"
#include "virtual_pad.h"

namespace {

// ---- colour key (no window needed) ---------------------------------------------

TEST(LauncherImage, ColourKeyTolerance) {
    // Top-left (10, 20, 30); the others differ from it by 0, 3, 4 and 200.
    const uint8_t src[5][4] = {{10, 20, 30, 255}, {10, 20, 30, 255}, {13, 18, 30, 255}, {10, 20, 34, 255},
                               {210, 20, 30, 255}};
    // Pixel 2 differs by 3 in red and 2 in green. Tolerance 3 clears it though the sum is 5, so
    // each channel is held against the tolerance by itself. Pixel 3 differs by 4 in blue: kept at
    // 3, cleared at 4, so the limit is inclusive. A negative tolerance keys nothing, not even an
    // exact match.
    struct Case {
        int tolerance;
        uint8_t alpha[5];
    } cases[] = {
        {-1, {255, 255, 255, 255, 255}},
        {0, {0, 0, 255, 255, 255}},
        {3, {0, 0, 0, 255, 255}},
        {4, {0, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        // The key rewrites alpha in place, so each case starts from a fresh copy of the 5 x 1
        // picture.
        uint8_t px[5][4];
        memcpy(px, src, sizeof px);
        image_color_key(&px[0][0], 5, 1, c.tolerance);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(px[i][3], c.alpha[i]) << c.tolerance << " pixel " << i;
    }
}

TEST(LauncherImage, BadFilesGiveNothing) {
    // The paths cover null, empty, missing, a file without content and a directory. The test opens
    // no window, so texture_load has to turn them down without needing one.
    const char* bad[] = {nullptr, "", "/nonexistent/x.png", "/dev/null", "/"};
    for (const char* p : bad) {
        // The -1 shows that a failed load leaves the caller's width as it was.
        int w = -1, h = -1;
        EXPECT_EQ(image_load_rgba(p, &w, &h), nullptr) << (p ? p : "(null)");
        EXPECT_EQ(w, -1);
        const LauncherTexture t = texture_load(p);
        EXPECT_EQ(t.name, 0u);
        EXPECT_EQ(t.width, 0);
    }
}

class LauncherGl : public TempDirTest {
protected:
    // Values inherited from the caller's environment would change the scale or visibility the
    // tests expect, so they are cleared before a window opens.
    void SetUp() override {
        TempDirTest::SetUp();
        unsetenv("HUX_FORCE_SCALE");
        unsetenv("HUX_FORCE_USABLE_BOUNDS");
        unsetenv("HUX_SCRIPT");
        unsetenv("HUX_TEST_HIDDEN");
    }
    // Runs also after a failed ASSERT, and after tests that closed p_ themselves or never opened
    // it, so platform_close has to accept a platform that is not open.
    void TearDown() override {
        platform_close(&p_);
        unsetenv("HUX_FORCE_SCALE");
        unsetenv("HUX_SCRIPT");
        unsetenv("HUX_TEST_HIDDEN");
        TempDirTest::TearDown();
    }
    // A small RGB picture: a red top-left pixel, the rest grey.
    std::string picture(int w, int h) {
        // Three bytes a pixel with no padding between rows: 4 x 2 gives 24 bytes, of which the
        // first three are the red pixel. The picture needs at least one pixel.
        std::string rgb(static_cast<size_t>(w * h * 3), '\x80');
        rgb[0] = '\xFF';
        rgb[1] = rgb[2] = 0;
        const std::string file = path("pic.png");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in
        // a function that returns a string.
        EXPECT_TRUE(launcher_png_write(file.c_str(), reinterpret_cast<const uint8_t*>(rgb.data()), w, h));
        return file;
    }
    // Zeroed from the start, so that TearDown can close it even when a test opened nothing.
    LauncherPlatform p_ = {};
};

TEST_F(LauncherGl, OpensACoreContextAndCloses) {
    LAUNCHER_NEEDS_DISPLAY();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(platform_open(&p_, nullptr, 640, 480));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[launcher] SDL runtime 3."), std::string::npos);
    EXPECT_STREQ(SDL_GetWindowTitle(p_.window), "Launcher");
    // The calls through g_gl below need the loaded function table. The load is tried only if
    // opening the window has not already done it.
    ASSERT_TRUE(gl_loader_ready() || gl_loader_load());
    int major = 0, minor = 0;
    ASSERT_TRUE(gl_version_parse(reinterpret_cast<const char*>(g_gl.GetString(GL_VERSION)), &major, &minor));
    // Folds the version into one number, so 3.3 gives 33 and 4.6 gives 46, and 33 is the lowest
    // accepted.
    EXPECT_GE(major * 10 + minor, 33);
    GLint mask = 0;
    g_gl.GetIntegerv(0x9126 /* GL_CONTEXT_PROFILE_MASK */, &mask);
    EXPECT_TRUE(mask & 0x1) << "core profile";
    EXPECT_GT(p_.logical_width, 0);
    EXPECT_GT(p_.pixel_width, 0);
    EXPECT_EQ(p_.ui_scale, 1.0f);
    EXPECT_EQ(p_.pixel_ratio, 1.0f);
    EXPECT_FALSE(SDL_GetWindowFlags(p_.window) & SDL_WINDOW_HIDDEN);

    const std::string pic = picture(4, 2);
    // Nothing is asserted for the icons: a readable picture and a missing file must both simply
    // return.
    platform_set_icon(&p_, pic.c_str());
    platform_set_icon(&p_, "/nonexistent.png");
    // The negative tolerance switches the colour key off, and the file still has to load as a 4 x
    // 2 texture.
    LauncherTexture t = texture_load_colorkey(pic.c_str(), -5);
    EXPECT_NE(t.name, 0u);
    EXPECT_EQ(t.width, 4);
    EXPECT_EQ(t.height, 2);
    texture_delete(&t);
    EXPECT_EQ(t.name, 0u);
    texture_delete(&t);  // harmless twice
    platform_swap(&p_);
    platform_close(&p_);
    EXPECT_EQ(p_.window, nullptr);
    EXPECT_EQ(p_.gl, nullptr);
}

TEST_F(LauncherGl, ForcedScaleAndHiddenWindow) {
    LAUNCHER_NEEDS_DISPLAY();
    // A forced scale of 6 is not taken and comes out as 1, not as some upper limit; 1.5 and 2 are
    // used as given.
    struct Case {
        const char* scale;
        float ui;
    } cases[] = {{"6", 1.0f}, {"1.5", 1.5f}, {"1.0", 1.0f}, {"2", 2.0f}};
    setenv("HUX_SCRIPT", "quit", 1);
    // The value is empty and the window is still expected to be hidden: being set is what counts.
    setenv("HUX_TEST_HIDDEN", "", 1);
    // SDL stays up between the windows, as under a host that keeps it: on a
    // loaded display, starting SDL's video again at once in the same
    // process now and then finds no display ("No available video device"),
    // which is not what this test is about.
    platform_set_quits_sdl(false);
    // As a destructor this also runs when an ASSERT leaves the test early. It puts the normal
    // closing behaviour back and shuts SDL down, which platform_close was told not to do here.
    struct Restore {
        ~Restore() {
            platform_set_quits_sdl(true);
            SDL_Quit();
        }
    } restore;
    for (const Case& c : cases) {
        setenv("HUX_FORCE_SCALE", c.scale, 1);
        testing::internal::CaptureStderr();
        const bool opened = platform_open(&p_, "t", 600, 400);
        // The capture ends before the ASSERT, so that a failure can print what the platform said.
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened) << c.scale << ": " << err;
        EXPECT_TRUE(SDL_GetWindowFlags(p_.window) & SDL_WINDOW_HIDDEN);
        EXPECT_EQ(p_.ui_scale, c.ui) << c.scale;
        // The division drops the fraction: 901 pixels at scale 1.5 are 600 logical units.
        if (c.ui > 1.0f) {
            // The window system does not scale: logical units are pixels / scale.
            EXPECT_EQ(p_.logical_width, static_cast<int>(static_cast<float>(p_.pixel_width) / c.ui));
            int ww = 0, wh = 0;
            SDL_GetWindowSize(p_.window, &ww, &wh);
            // Window units for each logical unit: a window 900 wide showing 600 logical units has
            // a ratio of 1.5.
            EXPECT_FLOAT_EQ(p_.pixel_ratio, static_cast<float>(ww) / static_cast<float>(p_.logical_width));
        }
        platform_close(&p_);
    }
}

// ---- gamepads as SDL virtual pads ------------------------------------------------------

class LauncherPads : public ::testing::Test {
protected:
    // Virtual pads can be attached only while SDL's gamepad subsystem runs. The matching quit is
    // the last step of TearDown.
    void SetUp() override {
        LAUNCHER_NEEDS_DISPLAY();
        ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD));
    }
    // The order matters: the pad table and the test's own handles let go first, then the devices
    // are detached, and the subsystem they all depend on stops last.
    void TearDown() override {
        gamepads_close_all();
        for (SDL_Joystick* j : held_) SDL_CloseJoystick(j);
        for (SDL_JoystickID id : ids_) SDL_DetachVirtualJoystick(id);
        SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
    }
    // Ids are recorded in the order of attaching, so ids_[i] is the pad attached as number i until
    // a test erases an entry. TearDown detaches whatever is still listed.
    SDL_JoystickID attach(const char* name, bool gyro = false) {
        const SDL_JoystickID id = virtual_pad_attach(name, gyro);
        EXPECT_NE(id, 0u) << SDL_GetError();
        ids_.push_back(id);
        return id;
    }
    // A handle through which a test moves the pad's axes and buttons. SDL counts opens, so it is
    // separate from the launcher's own hold on the pad; TearDown closes it, not the caller.
    SDL_Joystick* joystick(SDL_JoystickID id) {
        SDL_Joystick* j = SDL_OpenJoystick(id);
        held_.push_back(j);
        return j;
    }
    std::vector<SDL_JoystickID> ids_;
    std::vector<SDL_Joystick*> held_;
};

TEST_F(LauncherPads, TableKeepsTheListedPadsOpen) {
    // Two pads more than the table can hold, so that some are left waiting for a slot.
    for (int i = 0; i < 10; ++i) attach(("Pad " + std::to_string(i)).c_str());
    GamepadInfo rows[10];
    testing::internal::CaptureStderr();
    // The array has room for all ten, so the 8 comes from the table's own limit and not from the
    // size passed in.
    EXPECT_EQ(gamepads_open_all(rows, 10, false), 8);  // at most 8 rows
    std::string err = testing::internal::GetCapturedStderr();
    size_t opened = 0;
    // Counts the messages by searching on from one past the last hit, until find reports npos.
    for (size_t at = err.find("gamepad opened"); at != std::string::npos; at = err.find("gamepad opened", at + 1)) ++opened;
    EXPECT_EQ(opened, 8u);
    EXPECT_NE(err.find("[launcher] gamepad opened: id=" + std::to_string(ids_[0]) + " name=\"Pad 0\" guid="),
              std::string::npos);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rows[i].instance, ids_[static_cast<size_t>(i)]);
        EXPECT_EQ(std::string(rows[i].name), "Pad " + std::to_string(i));
        // SDL writes a 16-byte GUID as 32 hex digits.
        EXPECT_EQ(strlen(rows[i].guid), 32u);
    }
    // The same pads are still open from the first call, so listing them again must not open, or
    // report, any of them.
    testing::internal::CaptureStderr();
    EXPECT_EQ(gamepads_open_all(rows, 8, false), 8);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("gamepad opened"), std::string::npos);

    // Pad 0 goes away: pad 8 moves into the list, but its slot frees only
    // once the call has closed pad 0, so it opens on the next call.
    SDL_DetachVirtualJoystick(ids_[0]);
    // The id is kept for the idle check below. Erasing it keeps TearDown from detaching the pad a
    // second time and shifts the list, so that ids_[7] is now Pad 8.
    const SDL_JoystickID gone = ids_[0];
    ids_.erase(ids_.begin());
    testing::internal::CaptureStderr();
    EXPECT_EQ(gamepads_open_all(rows, 8, false), 8);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rows[7].instance, ids_[7]);
    EXPECT_EQ(err.find("gamepad opened"), std::string::npos);
    // The slot of pad 0 was freed at the end of the previous call, so now Pad 8 is opened and
    // reported.
    testing::internal::CaptureStderr();
    EXPECT_EQ(gamepads_open_all(rows, 8, false), 8);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("name=\"Pad 8\""), std::string::npos);
    // A pad that has left the table reads as idle, so a lost device cannot look like held input.
    EXPECT_TRUE(gamepad_idle(gone));
    // Null rows or a capacity of zero give a count of 0.
    EXPECT_EQ(gamepads_open_all(nullptr, 8, false), 0);
    EXPECT_EQ(gamepads_open_all(rows, 0, false), 0);
}

TEST_F(LauncherPads, IdleAndButtons) {
    const SDL_JoystickID id = attach("Pad");
    SDL_Joystick* j = joystick(id);
    GamepadInfo rows[8];
    testing::internal::CaptureStderr();
    ASSERT_EQ(gamepads_open_all(rows, 8, false), 1);
    testing::internal::GetCapturedStderr();
    // The rest zone ends just below 8000 in both directions: 7999 and -7999 are idle, 8000 and
    // -8000 are not. A stick outside it ends idleness but sets no bit in the button mask; a button
    // does both, its bit being its SDL number.
    struct Case {
        int axis;
        int16_t value;
        int button;  // -1 none
        bool idle;
        uint32_t mask;
    } cases[] = {
        {SDL_GAMEPAD_AXIS_LEFTX, 0, -1, true, 0},
        {SDL_GAMEPAD_AXIS_LEFTX, -8000, -1, false, 0},
        {SDL_GAMEPAD_AXIS_LEFTX, 7999, -1, true, 0},
        {SDL_GAMEPAD_AXIS_RIGHTY, 8000, -1, false, 0},
        {SDL_GAMEPAD_AXIS_LEFTY, -7999, -1, true, 0},
        {SDL_GAMEPAD_AXIS_LEFTX, 0, SDL_GAMEPAD_BUTTON_DPAD_UP, false, 1u << SDL_GAMEPAD_BUTTON_DPAD_UP},
        {SDL_GAMEPAD_AXIS_LEFTX, 0, SDL_GAMEPAD_BUTTON_SOUTH, false, 1u << SDL_GAMEPAD_BUTTON_SOUTH},
    };
    for (const Case& c : cases) {
        // Every button is written in each case, which also releases the one held by the case
        // before.
        for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; ++b) SDL_SetJoystickVirtualButton(j, b, b == c.button);
        // A virtual pad's triggers read the full raw range as 0..32767: the
        // raw minimum is a released trigger.
        for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; ++a) {
            const bool trigger = a == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || a == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
            SDL_SetJoystickVirtualAxis(j, a, a == c.axis ? c.value : trigger ? SDL_JOYSTICK_AXIS_MIN : 0);
        }
        // The values set on a virtual pad show up only after this update; reading earlier would
        // see the previous case.
        SDL_UpdateJoysticks();
        EXPECT_EQ(gamepad_idle(id), c.idle) << c.axis << "=" << c.value << " button " << c.button;
        EXPECT_EQ(gamepad_button_mask(id), c.mask);
    }
    // An id that was never attached counts as idle with no buttons held.
    EXPECT_TRUE(gamepad_idle(id + 1000));
    EXPECT_EQ(gamepad_button_mask(id + 1000), 0u);
    gamepads_close_all();
    // The pad is still attached, but no longer in the table, and that alone makes it idle.
    EXPECT_TRUE(gamepad_idle(id));
}

TEST_F(LauncherPads, GyroSamples) {
    const SDL_JoystickID id = attach("Gyro pad", true);
    const SDL_JoystickID plain = attach("Plain pad");
    SDL_Joystick* j = joystick(id);
    GamepadInfo rows[8];
    testing::internal::CaptureStderr();
    // Asking for gyro values switches the sensor on. The sample is sent after that, and the second
    // listing below reads it.
    ASSERT_EQ(gamepads_open_all(rows, 8, true), 2);
    testing::internal::GetCapturedStderr();
    SDL_Gamepad* pad = SDL_GetGamepadFromID(id);
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(SDL_GamepadSensorEnabled(pad, SDL_SENSOR_GYRO));
    // Three different rates, so that the check on gyro_sample shows which one is used: the third,
    // 2.25.
    const float rate[3] = {0.5f, -1.0f, 2.25f};
    ASSERT_TRUE(SDL_SendJoystickVirtualSensorData(j, SDL_SENSOR_GYRO, SDL_GetTicksNS(), rate, 3));
    SDL_UpdateJoysticks();
    ASSERT_EQ(gamepads_open_all(rows, 8, true), 2);
    EXPECT_EQ(rows[0].gyro_present, 1u);
    EXPECT_FLOAT_EQ(rows[0].gyro_sample, 2.25f);
    EXPECT_EQ(rows[1].instance, plain);
    EXPECT_EQ(rows[1].gyro_present, 0u);
    // Without gyro reading the sensor is switched off again.
    ASSERT_EQ(gamepads_open_all(rows, 8, false), 2);
    EXPECT_EQ(rows[0].gyro_present, 0u);
    EXPECT_FALSE(SDL_GamepadSensorEnabled(pad, SDL_SENSOR_GYRO));
}

// ---- run_window with a test run loop ----------------------------------------------------

struct LoopPlan {
    // What the loop returns and stores as the model's launch_state: 1 plays, 2 quits, 3 restarts.
    int result = 2;
    // A width of 0 leaves the window at the size it opened with.
    int resize_w = 0, resize_h = 0;
    // The path a finished job would leave in the model, or null for none. The text is not copied
    // here, so it must outlive the visit.
    const char* job_result = nullptr;
    // From here on the fields are written by the loop, for the test to check after the visit.
    int calls = 0;
    LauncherTheme theme = {};
    char media[512] = {};
    uint8_t notice = 0;
};
// Global because the hook is a plain function with no argument to carry a test's own data.
// RunWindow's SetUp resets it, so nothing passes from one test to the next.
LoopPlan g_plan;

// Takes the place of the real run loop: it notes what run_window handed over, makes the changes
// the plan asks for and ends the visit at once, without drawing a frame.
int test_loop(LauncherPlatform* p, LauncherModel* m, const LauncherTheme& theme) {
    ++g_plan.calls;
    g_plan.theme = theme;
    g_plan.notice = m->saved_on_exit_notice;
    snprintf(g_plan.media, sizeof g_plan.media, "%s", launcher_media_path(m));
    if (g_plan.resize_w) {
        SDL_SetWindowSize(p->window, g_plan.resize_w, g_plan.resize_h);
        // A resize is only a request to the window system. Waiting for it, and then refreshing the
        // platform's sizes, makes the new size the one in force when the visit ends.
        SDL_SyncWindow(p->window);
        platform_update_scale(p);
    }
    if (g_plan.job_result) snprintf(m->job_result_path, sizeof m->job_result_path, "%s", g_plan.job_result);
    m->launch_state = g_plan.result;
    return g_plan.result;
}

// Each test is a whole visit through run_window in the temp folder, with test_loop as the loop.
// run_window opens and closes its own window, so the inherited p_ stays unused.
class RunWindow : public LauncherGl {
protected:
    void SetUp() override {
        LauncherGl::SetUp();
        LAUNCHER_NEEDS_DISPLAY();
        // The visit writes its files (keybinds.ini, rom.cfg) where it runs.
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        // rom.cfg lives beside the executable: each test keeps its own.
        launcher_exe_dir_override(dir_.c_str());
        // Inherited values must not steer the visit; the one test that needs a variable sets it
        // itself.
        unsetenv("VARN_NETPLAY_LAUNCH");
        unsetenv("VARN_UI_PICKER_SELFTEST");
        g_plan = LoopPlan{};
        launcher_set_backend_run_hook(test_loop);
        config_ = path("config.ini");
        d_ = LauncherDescriptor{};
        d_.platform_name = "Super Nintendo";
        d_.family_tag = "psx";
        // The descriptor holds only a pointer into config_, so config_ must not be changed or
        // moved while d_ is in use.
        d_.config_path = config_.c_str();
        game_ = path("game.sfc");
        spit(game_, std::string(1024, 'g'));
        settings_ = LauncherSettings{};
        // Any value but zero will do: it lets a test see that the visit clears the match block.
        settings_.netplay_match.match_number = 77;
    }
    void TearDown() override {
        launcher_set_backend_run_hook(nullptr);
        launcher_exe_dir_override(std::getenv("TMPDIR"));  // the run's own folder, as the test main set it
        // The old folder is empty when SetUp ended before reading it, and then there is nothing to
        // go back to. The negation is there because GCC does not accept a bare void cast for an
        // ignored result it warns about. Leaving the temp folder comes before the base class tears
        // down.
        if (!old_cwd_.empty()) (void)!chdir(old_cwd_.c_str());
        LauncherGl::TearDown();
    }
    // One visit with the fixture's settings and descriptor, starting from game_ unless another
    // path is given. What the visit wrote on standard error stays in err_ until the next run.
    int run(char* out, size_t size, const char* initial = nullptr) {
        testing::internal::CaptureStderr();
        const int r = run_window("Test", &settings_, &d_, initial ? initial : game_.c_str(), out, size);
        err_ = testing::internal::GetCapturedStderr();
        // A window that did not open says why on stderr; show it, so that a
        // display dropped by the server reads as such in the test's output.
        if (r == LAUNCHER_NO_WINDOW) std::fputs(err_.c_str(), stderr);
        return r;
    }
    std::string config_, game_, err_, old_cwd_;
    LauncherDescriptor d_;
    LauncherSettings settings_;
};

TEST_F(RunWindow, ResultsOfTheVisit) {
    char out[512];
    // Quit: the match block is zeroed; nothing in the out path.
    out[0] = 'x';
    // The buffer is given a known text, so that the check after quitting proves it was left
    // untouched.
    out[1] = 0;
    g_plan.result = 2;
    EXPECT_EQ(run(out, sizeof out), LAUNCHER_QUIT);
    EXPECT_EQ(g_plan.calls, 1);
    EXPECT_EQ(settings_.netplay_match.match_number, 0u);
    EXPECT_STREQ(out, "x");
    EXPECT_EQ(g_plan.theme.accent.r, 0.18f);  // the PS palette for "psx"
    // The notice is on here, where a descriptor is given, and off in WithoutDescriptor.
    EXPECT_EQ(g_plan.notice, 1);
    EXPECT_STREQ(g_plan.media, game_.c_str());

    // Play: the launch path.
    settings_.volume = 33;
    g_plan.result = 1;
    EXPECT_EQ(run(out, sizeof out), LAUNCHER_PLAY);
    EXPECT_EQ(settings_.volume, 33);  // the live settings came back
    char resume[512];
    // This visit had no job result, so there is nothing to resume.
    EXPECT_FALSE(launcher_resume_path(resume, sizeof resume));

    // Restart: the job's result becomes the resume path until the next visit.
    g_plan.result = 3;
    // A restart reports two paths: the out buffer gets the path the visit was launched with, while
    // the job's result is available only through launcher_resume_path.
    g_plan.job_result = "/rebuilt/game.sfc";
    EXPECT_EQ(run(out, sizeof out), LAUNCHER_RESTART);
    EXPECT_STREQ(out, game_.c_str());
    EXPECT_TRUE(launcher_resume_path(resume, sizeof resume));
    EXPECT_STREQ(resume, "/rebuilt/game.sfc");
    // The resume path has 17 characters and needs 18 bytes with its end. Eight are too few, so the
    // call fails, says so and leaves an empty string rather than a cut path.
    char small[8];
    testing::internal::CaptureStderr();
    EXPECT_FALSE(launcher_resume_path(small, sizeof small));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[launcher]"), std::string::npos);
    EXPECT_STREQ(small, "");
    // A later visit without a job result clears the resume path that the restart left behind.
    g_plan.result = 1;
    g_plan.job_result = nullptr;
    EXPECT_EQ(run(out, sizeof out), LAUNCHER_PLAY);
    EXPECT_FALSE(launcher_resume_path(resume, sizeof resume));
}

TEST_F(RunWindow, OutPathTooSmallIsLeftEmpty) {
    // The buffer starts uninitialised, so the empty string found below was written by the visit.
    // The result is still play: a path that does not fit does not change the outcome.
    char out[16];
    g_plan.result = 1;
    EXPECT_EQ(run(out, sizeof out), LAUNCHER_PLAY);
    EXPECT_STREQ(out, "");
    EXPECT_NE(err_.find("[launcher] the launch path does not fit"), std::string::npos);
    EXPECT_EQ(run(nullptr, 0), LAUNCHER_PLAY);  // no buffer: nothing written
}

TEST_F(RunWindow, WindowSizeIsKeptBesideTheConfig) {
    char out[512];
    const std::string ini = path("launcher-window.ini");
    // The display is unscaled, so these window units are also the logical units written to the
    // file.
    g_plan.resize_w = 900;
    g_plan.resize_h = 700;
    EXPECT_EQ(run(out, sizeof out), LAUNCHER_QUIT);
    EXPECT_EQ(slurp(ini), launcher_window_ini_text(900, 700));
    // Below 200 logical units: not saved, the file stays.
    g_plan.resize_w = 150;
    g_plan.resize_h = 700;
    EXPECT_EQ(run(out, sizeof out), LAUNCHER_QUIT);
    EXPECT_EQ(slurp(ini), launcher_window_ini_text(900, 700));
}

// The window ini goes through the crash-safe writer: a link planted at its
// temporary name is not followed, and a failed write is said.
TEST_F(RunWindow, WindowIniIgnoresAPlantedLinkAndSaysAFailure) {
    char out[512];
    const std::string ini = path("launcher-window.ini");
    const std::string victim = path("victim.txt");
    {
        FILE* f = fopen(victim.c_str(), "wb");
        fputs("keep me", f);
        fclose(f);
    }
    // A writer that simply opened the temporary name would go through the link and overwrite
    // victim.txt.
    ASSERT_EQ(symlink(victim.c_str(), (ini + ".tmp").c_str()), 0);
    g_plan.resize_w = 900;
    g_plan.resize_h = 700;
    EXPECT_EQ(run(out, sizeof out), LAUNCHER_QUIT);
    EXPECT_EQ(slurp(victim), "keep me");
    EXPECT_EQ(slurp(ini), launcher_window_ini_text(900, 700));
    char buf[8];
    // With -1 there is no link at that name any more, so the temporary name was cleaned up along
    // with the planted link.
    EXPECT_EQ(readlink((ini + ".tmp").c_str(), buf, sizeof buf), -1);

    // A directory where the file should be: the size is not saved, and says so.
    unlink(ini.c_str());
    ASSERT_EQ(mkdir(ini.c_str(), 0700), 0);
    // The plan still asks for 900 x 700, a size worth saving, so the write is attempted and fails
    // on the directory. The visit's own result remains quit.
    EXPECT_EQ(run(out, sizeof out), LAUNCHER_QUIT);
    EXPECT_NE(err_.find("[launcher] cannot write " + ini), std::string::npos) << err_;
    rmdir(ini.c_str());
}

TEST_F(RunWindow, EmptyLaunchVariableOpensTheWindow) {
    // An empty value counts as not set. The call count below proves that the loop was reached.
    setenv("VARN_NETPLAY_LAUNCH", "", 1);
    char out[512];
    EXPECT_EQ(run(out, sizeof out), LAUNCHER_QUIT);
    EXPECT_EQ(g_plan.calls, 1);
    unsetenv("VARN_NETPLAY_LAUNCH");
}

TEST_F(RunWindow, WithoutDescriptor) {
    char out[512];
    g_plan.result = 1;
    testing::internal::CaptureStderr();
    // Calls run_window directly, because run() would pass the fixture's settings and descriptor
    // and put game_ in place of a null path. Every input may be null: the visit still plays, with
    // an empty path and a default theme whose accent differs from the one chosen by "psx".
    EXPECT_EQ(run_window(nullptr, nullptr, nullptr, nullptr, out, sizeof out), LAUNCHER_PLAY);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(out, "");
    EXPECT_EQ(g_plan.theme.accent.r, 0.604f);
    EXPECT_EQ(g_plan.notice, 0);
}

}  // namespace
