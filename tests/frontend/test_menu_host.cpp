// The Dear ImGui host and settings view under a real display: an SDL3
// window with an OpenGL 3.3 context, real ImGui frames, input through
// ImGui's queue or through the host's SDL event hand-off, and the results
// read from the engine and from ImGui's window records.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "frontend/menu_host.h"
#include "frontend/remap_selftest.h"
#include "frontend/settings_menu.h"
#include "frontend_fixture.h"
#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl3.h"
#include "imgui_internal.h"

namespace {

// Unset, empty, or any value starting with "0" means a display is optional; other values, "1" for
// instance, make SetUp fail instead of skipping when no OpenGL window can be had.
bool display_required() {
    const char* v = std::getenv("ZEP_REQUIRE_DISPLAY");
    return v && v[0] && v[0] != '0';
}

std::string lato() { return std::string(ZEP_SOURCE_DIR) + "/assets/fonts/LatoLatin-Regular.ttf"; }

// --- a synthetic menu: two categories, a toggle, a range, a text row, the
// gyro item and a disabled action ------------------------------------------------------
struct Model {
    // These start values are what the tests count from, since make_menu puts a fresh Model in
    // place each time. The range goes 5 to 6 to 4 in the click test, and 125 is read back as
    // "1.25x".
    int toggle = 0;
    int range = 5;
    int gyro = 125;
    std::string text = "old";
    // Counts commits, so a test can tell that Escape called nothing, even where the text alone
    // would look the same.
    int set_text_calls = 0;
};
Model g_model;

// Order matters: field() and enabled() know the rows by their address in this array, and the tests
// use the index as the row number on the page. The first four rows share the category Alpha; Beta
// and Gamma have one row each and serve as categories 1 and 2 in the hover test.
const SettingsMenuItem k_items[] = {
    {"t.toggle", "Alpha", "Toggle", nullptr, SETTINGS_ITEM_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {"t.range", "Alpha", "Range", nullptr, SETTINGS_ITEM_RANGE, 0, 10, 1, nullptr, 0, nullptr},
    {"t.text", "Alpha", "Name", nullptr, SETTINGS_ITEM_TEXT, 0, 0, 0, nullptr, 0, nullptr},
    {"input.gyro_sensitivity", "Alpha", "Gyro", "Help line", SETTINGS_ITEM_RANGE, 25, 400, 5, nullptr, 0, nullptr},
    {"t.off", "Beta", "Disabled", nullptr, SETTINGS_ITEM_ACTION, 0, 0, 0, nullptr, 0, nullptr},
    {"t.other", "Gamma", "Other", nullptr, SETTINGS_ITEM_ACTION, 0, 0, 0, nullptr, 0, nullptr},
};

// Maps an item to its number in g_model. Null for the text and action rows makes get_value and
// set_value return 0 and leave their targets untouched.
int* field(const SettingsMenuItem* item) {
    if (item == &k_items[0]) return &g_model.toggle;
    if (item == &k_items[1]) return &g_model.range;
    if (item == &k_items[3]) return &g_model.gyro;
    return nullptr;
}
int get_value(void*, const SettingsMenuItem* item, int* out) {
    int* f = field(item);
    if (!f) return 0;
    *out = *f;
    return 1;
}
int set_value(void*, const SettingsMenuItem* item, int v) {
    int* f = field(item);
    if (!f) return 0;
    *f = v;
    return 1;
}
int enabled(void*, const SettingsMenuItem* item) { return item != &k_items[4]; }
// The item is ignored because the table has a single text row. snprintf cuts the text to the
// caller's buffer and keeps the terminator.
int get_text(void*, const SettingsMenuItem*, char* buf, size_t cap) {
    snprintf(buf, cap, "%s", g_model.text.c_str());
    return 1;
}
int set_text(void*, const SettingsMenuItem*, const char* text, SettingsMenu*) {
    g_model.text = text;
    ++g_model.set_text_calls;
    return 1;
}

// Builds an opened menu over k_items and resets g_model first, so no value leaks in from an
// earlier test. The caller frees the result; fixture tests store it in menu_, which TearDown
// frees.
SettingsMenu* make_menu(uint32_t flags = 0) {
    g_model = Model{};
    SettingsMenuDesc d{};
    d.title = "Test Menu";
    d.root = "Root";
    d.items = k_items;
    d.item_count = sizeof k_items / sizeof k_items[0];
    d.get_value = get_value;
    d.set_value = set_value;
    d.item_enabled = enabled;
    d.get_text = get_text;
    d.set_text = set_text;
    d.platform = "snes";
    d.accept_label = "Enter/A";
    d.back_label = "Esc/B";
    d.flags = flags;
    SettingsMenu* m = settings_menu_create(&d);
    settings_menu_open(m);
    return m;
}

// Finds the first active window whose name contains the part. ImGui puts the parent's name in
// front of a child's, so "##items" would not match exactly. It also keeps records of windows that
// are no longer drawn, hence the Active test: null means not shown in the latest frame.
ImGuiWindow* window_named(const char* part) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (ImGuiWindow* w : g.Windows)
        if (w->Active && strstr(w->Name, part)) return w;
    return nullptr;
}

// --- the display and the host ------------------------------------------------------------
class MenuHost : public ::testing::Test {
protected:
    // Runs once for all MenuHost tests. Any failure just leaves s_gl null, and SetUp then decides
    // for each test whether that means a skip or a failure.
    static void SetUpTestSuite() {
        if (!SDL_Init(SDL_INIT_VIDEO)) return;
        // SDL reads these attributes when the window and context are created, so they have to be
        // set before both calls.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        s_win = SDL_CreateWindow("zep menu host test", 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (s_win) s_gl = SDL_GL_CreateContext(s_win);
    }
    static void TearDownTestSuite() {
        // The host goes first, while the context its OpenGL objects belong to still exists; then
        // the context, then the window it was made for.
        menu_host_shutdown();
        if (s_gl) SDL_GL_DestroyContext(s_gl);
        if (s_win) SDL_DestroyWindow(s_win);
        s_gl = nullptr;
        s_win = nullptr;
        SDL_Quit();
    }
    void SetUp() override {
        if (!s_gl) {
            if (display_required()) FAIL() << "no OpenGL 3.3 window: " << SDL_GetError();
            GTEST_SKIP() << "no OpenGL 3.3 window: " << SDL_GetError();
        }
        // Bound again for each test, because the context is shared and
        // WithoutACurrentContextNothingStarts unbinds it.
        ASSERT_TRUE(SDL_GL_MakeCurrent(s_win, s_gl));
    }
    // GoogleTest calls this after a skipped or failed SetUp as well, so it can run with no host
    // started and no menu made.
    void TearDown() override {
        menu_host_shutdown();
        if (menu_) settings_menu_free(menu_);
        menu_ = nullptr;
    }
    // Starts the host with the shipped font and reads stderr to be sure it did not fall back to
    // ImGui's own, whose text sizes would differ.
    void start() {
        testing::internal::CaptureStderr();
        ASSERT_TRUE(menu_host_init(s_win, lato().c_str(), 18.0f));
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(err.find("not found"), std::string::npos) << err;
        // With this flag set ImGui ignores the mouse, and tests that put pointer events straight
        // into its queue, without going through menu_host_event, would hit nothing.
        ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NoMouse;
    }

    // One ImGui frame over a display of W x H with the given delta; the
    // pushes and pops of the view must balance within it.
    void frame(float W, float H, float dt = 1.0f / 60.0f, int* about = nullptr) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL3_NewFrame();
        // The SDL backend has just written the real window's size and the measured time into io.
        // Overwriting them here, before ImGui::NewFrame reads them, lets a test lay out any
        // display size and step time exactly, whatever the 640 x 480 window is.
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(W, H);
        io.DisplayFramebufferScale = ImVec2(1, 1);
        io.DeltaTime = dt;
        ImGui::NewFrame();
        ImGuiContext& g = *ImGui::GetCurrentContext();
        // Counted after NewFrame, which opens a fallback window of ImGui's own, so the window
        // stack does not start empty. The comparisons have to come before Render, which ends the
        // frame and closes that window again.
        const int fonts = g.FontStack.Size, windows = g.CurrentWindowStack.Size;
        runtime_overlay_draw(menu_);
        if (about && *about) menu_host_about_window(about);
        EXPECT_EQ(g.StyleVarStack.Size, 0) << "style values left pushed";
        EXPECT_EQ(g.ColorStack.Size, 0) << "colours left pushed";
        EXPECT_EQ(g.FontStack.Size, fonts) << "font left pushed";
        EXPECT_EQ(g.CurrentWindowStack.Size, windows) << "window left open";
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    void mouse_to(float x, float y) { ImGui::GetIO().AddMousePosEvent(x, y); }
    // Move, press and release each get a frame, as ImGui buttons normally act on a release over
    // the item that was pressed. The frames are drawn at W_ x H_, so the position must come from
    // that layout.
    void click(float x, float y) {
        mouse_to(x, y);
        frame(W_, H_);
        ImGui::GetIO().AddMouseButtonEvent(0, true);
        frame(W_, H_);
        ImGui::GetIO().AddMouseButtonEvent(0, false);
        frame(W_, H_);
    }
    void key(ImGuiKey k) {
        ImGui::GetIO().AddKeyEvent(k, true);
        frame(W_, H_);
        ImGui::GetIO().AddKeyEvent(k, false);
        frame(W_, H_);
    }
    // Builds an event for menu_host_event, unlike mouse_to, which bypasses the host. The window ID
    // is needed because ImGui's SDL3 backend drops motion that belongs to a window it does not
    // know.
    SDL_Event motion(float x, float y) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_EVENT_MOUSE_MOTION;
        e.motion.windowID = SDL_GetWindowID(s_win);
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    // Row i of the page in the two-column form at 700 x 600 (rows without a
    // help line are 44 high, 8 apart, below the separator).
    ImVec2 row_centre(int i) {
        // Needs a frame drawn beforehand, since the position is read from the window record. Row 1
        // is centred 24 + 1 + 8 + 52 + 22 = 107 below the window's top; x + 80 lands on the row's
        // left part, clear of the "-" and "+" buttons.
        ImGuiWindow* items = window_named("##items");
        EXPECT_NE(items, nullptr);
        if (!items) return ImVec2(0, 0);
        return ImVec2(items->Pos.x + 80, items->Pos.y + 24 + 1 + 8 + i * 52.0f + 22);
    }
    float row_right() {
        ImGuiWindow* items = window_named("##items");
        return items ? items->Pos.x + items->Size.x - 24 : 0;
    }
    // Like row_centre but without a separator above the rows: category 1 is centred 24 + 52 + 22 =
    // 98 below the top.
    ImVec2 category_centre(int i) {
        ImGuiWindow* s = window_named("##sections");
        EXPECT_NE(s, nullptr);
        if (!s) return ImVec2(0, 0);
        return ImVec2(s->Pos.x + 60, s->Pos.y + 24 + i * 52.0f + 22);
    }

    static SDL_Window* s_win;
    static SDL_GLContext s_gl;
    SettingsMenu* menu_ = nullptr;
    // Wide enough for the two-column form; row_centre and category_centre look for windows that
    // exist only there.
    float W_ = 700, H_ = 600;
};
SDL_Window* MenuHost::s_win = nullptr;
SDL_GLContext MenuHost::s_gl = nullptr;

TEST_F(MenuHost, WithoutACurrentContextNothingStarts) {
    ASSERT_TRUE(SDL_GL_MakeCurrent(s_win, nullptr));
    EXPECT_FALSE(menu_host_init(s_win, lato().c_str(), 18.0f));
    EXPECT_FALSE(menu_host_running());
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    ASSERT_TRUE(SDL_GL_MakeCurrent(s_win, s_gl));
    EXPECT_TRUE(menu_host_init(s_win, lato().c_str(), 18.0f));
    // Both starts return true, so a caller cannot tell from the result whether its font path was
    // used.
    EXPECT_TRUE(menu_host_init(s_win, lato().c_str(), 18.0f)) << "a second start reports the running host";
}

TEST_F(MenuHost, UnusableFontFilesFallBackToImGuisOwn) {
    const std::string dir = scratch_dir("menu_host_fonts");
    std::vector<uint8_t> real;
    {
        FILE* f = fopen(lato().c_str(), "rb");
        ASSERT_NE(f, nullptr);
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) real.insert(real.end(), buf, buf + n);
        fclose(f);
    }
    write_file(dir + "/empty.ttf", {});
    // 2000 bytes keep the start of a real font, so the signature looks right and the refusal has
    // to come from the missing rest.
    write_file(dir + "/cut.ttf", std::vector<uint8_t>(real.begin(), real.begin() + 2000));
    write_text(dir + "/text.ttf", "this is not a font at all, only some words\n");
    struct Case {
        const char* name;
        std::string path;
        // A std::string cannot hold a null pointer, so the "no path" case needs its own flag.
        bool null_path;
    };
    const Case cases[] = {{"missing", dir + "/none.ttf", false},
                          {"empty", dir + "/empty.ttf", false},
                          {"truncated", dir + "/cut.ttf", false},
                          {"not a font", dir + "/text.ttf", false},
                          {"a directory", dir, false},
                          {"no path", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        // A bad font is no reason to fail: the start must succeed each time and only print the
        // message.
        ASSERT_TRUE(menu_host_init(s_win, c.null_path ? nullptr : c.path.c_str(), 18.0f));
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string want =
            std::string("menu: font ") + (c.null_path ? "(none)" : c.path) + " not found, using ImGui's own\n";
        EXPECT_NE(err.find(want), std::string::npos) << err;
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        ASSERT_EQ(atlas->Fonts.Size, 1);
        // ProggyClean is the font built into ImGui.
        EXPECT_NE(strstr(atlas->Fonts[0]->Sources[0]->Name, "ProggyClean"), nullptr);
        menu_ = make_menu();
        frame(700, 600);  // draws with the fallback font
        settings_menu_free(menu_);
        menu_ = nullptr;
        // Without this the next start would just report the running host, and its font would never
        // be tried.
        menu_host_shutdown();
    }
    // The counterpart of the cases above: a good font prints nothing at all and is the one loaded.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(menu_host_init(s_win, lato().c_str(), 18.0f));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(strstr(ImGui::GetIO().Fonts->Fonts[0]->Sources[0]->Name, "ProggyClean"), nullptr);
}

TEST_F(MenuHost, SmallWindowsShrinkTheInterfaceAndMousePositionsFollow) {
    // The scale is the smaller of width / 768 and height / 672, capped at 1. 640 x 480 gives 0.833
    // and 0.714, so height decides; 700 x 1000 is limited by its width, 0.911. An empty window
    // gives 1, not 0, which later divisions could not take.
    EXPECT_NEAR(menu_host_scale_for(640, 480), 480.0 / 672.0, 1e-6);
    EXPECT_EQ(menu_host_scale_for(1024, 768), 1.0f);
    EXPECT_NEAR(menu_host_scale_for(700, 1000), 700.0 / 768.0, 1e-6);
    EXPECT_EQ(menu_host_scale_for(0, 0), 1.0f);
    start();
    menu_ = make_menu();
    int about = 0;
    // menu_host_frame instead of the fixture's frame(), which would overwrite the display size
    // being checked.
    menu_host_frame(menu_, &about);  // the 640 x 480 window
    const float k = menu_host_ui_scale();
    ASSERT_NEAR(k, 480.0 / 672.0, 1e-6);
    SDL_Event e = motion(100, 50);
    menu_host_event(&e);
    menu_host_frame(menu_, &about);
    const ImGuiIO& io = ImGui::GetIO();
    // Window positions are divided by the scale: at 0.714 the point (100, 50) becomes (140, 70) on
    // a display of 896 x 672.
    EXPECT_NEAR(io.MousePos.x, 100 / k, 1e-3);
    EXPECT_NEAR(io.MousePos.y, 50 / k, 1e-3);
    EXPECT_NEAR(io.DisplaySize.x, 640 / k, 0.5);
    EXPECT_NEAR(io.DisplaySize.y, 672, 0.5);
    // Extreme and negative positions stay finite and bounded.
    const float extremes[][2] = {{-1e30f, 3e38f}, {-5, -7}, {INFINITY, -INFINITY}, {NAN, 10}};
    for (const auto& p : extremes) {
        SDL_Event x = motion(p[0], p[1]);
        menu_host_event(&x);
        menu_host_frame(menu_, &about);
        EXPECT_FALSE(std::isinf(io.MousePos.x) || std::isinf(io.MousePos.y));
    }
}

TEST_F(MenuHost, WindowSizeAndColumnsFollowTheDisplay) {
    start();
    menu_ = make_menu();
    struct Case {
        float W, H, w, h;
        bool two;
    };
    // The window leaves 24 on each side, 700 x 600 giving 652 x 552, and grows no further than 780
    // x 680. The first two cases lie on either side of the switch between one column and two.
    const Case cases[] = {{700, 600, 652, 552, true}, {600, 500, 552, 452, false}, {2000, 1400, 780, 680, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        frame(c.W, c.H);
        ImGuiWindow* w = window_named("##varn-runtime-ui");
        ASSERT_NE(w, nullptr);
        EXPECT_FLOAT_EQ(w->Size.x, c.w);
        EXPECT_FLOAT_EQ(w->Size.y, c.h);
        EXPECT_FLOAT_EQ(w->Pos.x, (c.W - c.w) / 2);
        EXPECT_EQ(window_named("##sections") != nullptr, c.two);
        EXPECT_EQ(window_named("##content") != nullptr, !c.two);
    }
}

TEST_F(MenuHost, HoverFollowsTheCategoryUntilAKeyTurnsTheMouseOff) {
    start();
    menu_ = make_menu();
    frame(W_, H_);
    mouse_to(category_centre(1).x, category_centre(1).y);
    frame(W_, H_);
    frame(W_, H_);
    EXPECT_EQ(menu_->category, 1u);
    EXPECT_EQ(menu_->in_category, 0) << "hovering shows the page without entering it";

    // Sent through the host, because it is menu_host_event that turns the mouse off; a key put
    // into ImGui's own queue would not pass there.
    SDL_Event down;
    SDL_zero(down);
    down.type = SDL_EVENT_KEY_DOWN;
    down.key.windowID = SDL_GetWindowID(s_win);
    down.key.key = SDLK_DOWN;
    down.key.down = true;
    menu_host_event(&down);
    mouse_to(category_centre(2).x, category_centre(2).y);
    frame(W_, H_);
    frame(W_, H_);
    EXPECT_EQ(menu_->category, 1u) << "the pointer is ignored after a key press";
    SDL_Event m = motion(category_centre(2).x, category_centre(2).y);
    menu_host_event(&m);
    frame(W_, H_);
    frame(W_, H_);
    EXPECT_EQ(menu_->category, 2u) << "moving the mouse turns it back on";
    EXPECT_EQ(menu_->in_category, 0);
}

TEST_F(MenuHost, ClicksActivateRowsAndStepRanges) {
    start();
    menu_ = make_menu();
    settings_menu_select_category(menu_, 0);
    frame(W_, H_);
    click(row_centre(0).x, row_centre(0).y);
    EXPECT_EQ(g_model.toggle, 1);
    EXPECT_EQ(menu_->cursor, 0u);
    // "-" and "+" at the range row's right end.
    const float sw = 38, g = 6, gap = 8;
    // With R the row's right end, "-" is centred at R - 8 - 76 - 6 + 19 = R - 71 and "+" 44
    // further right, at R - 27.
    const float minus_x = row_right() - gap - 2 * sw - g + sw / 2;
    const float plus_x = minus_x + sw + g;
    const float y = row_centre(1).y;
    click(plus_x, y);
    EXPECT_EQ(g_model.range, 6);
    click(minus_x, y);
    click(minus_x, y);
    EXPECT_EQ(g_model.range, 4);
    EXPECT_EQ(menu_->cursor, 1u);
    click(row_centre(1).x, y);
    EXPECT_EQ(g_model.range, 4) << "a click on the range row itself only selects it";
}

TEST_F(MenuHost, TextRowsCommitOnEnterAndDropOnEscape) {
    start();
    menu_ = make_menu();
    settings_menu_select_category(menu_, 0);
    frame(W_, H_);
    click(row_centre(2).x, row_centre(2).y);
    ASSERT_TRUE(menu_->editing_text);
    // Gives the text box a frame to take the focus and select the old text before the characters
    // arrive.
    frame(W_, H_);
    ImGui::GetIO().AddInputCharactersUTF8("Zed");
    frame(W_, H_);
    key(ImGuiKey_Enter);
    EXPECT_EQ(g_model.text, "Zed") << "the typed text replaced the selected one";
    EXPECT_EQ(g_model.set_text_calls, 1);
    EXPECT_FALSE(menu_->editing_text);
    EXPECT_STREQ(menu_->notice, "Saved");

    click(row_centre(2).x, row_centre(2).y);
    ASSERT_TRUE(menu_->editing_text);
    frame(W_, H_);
    ImGui::GetIO().AddInputCharactersUTF8("dropped");
    frame(W_, H_);
    key(ImGuiKey_Escape);
    EXPECT_FALSE(menu_->editing_text);
    EXPECT_EQ(g_model.text, "Zed");
    EXPECT_EQ(g_model.set_text_calls, 1);

    // Far more than the 128-byte buffer holds.
    click(row_centre(2).x, row_centre(2).y);
    ASSERT_TRUE(menu_->editing_text);
    frame(W_, H_);
    const std::string lots(400, 'x');
    ImGui::GetIO().AddInputCharactersUTF8(lots.c_str());
    frame(W_, H_);
    frame(W_, H_);
    key(ImGuiKey_Enter);
    // 127 characters and the terminator fill the buffer; the rest of the 400 is dropped, and Enter
    // still commits.
    EXPECT_EQ(g_model.text, std::string(127, 'x'));
}

TEST_F(MenuHost, NoticesLastThreeSecondsAtAnyRate) {
    start();
    menu_ = make_menu();
    for (int hz : {30, 60, 144}) {
        SCOPED_TRACE(hz);
        settings_menu_notice(menu_, "Hello");
        ASSERT_EQ(menu_->notice_frames, SETTINGS_NOTICE_FRAMES);
        // The countdown has to follow the time step, not the number of frames drawn: three seconds
        // are 90 frames at 30 Hz but 432 at 144 Hz.
        const int frames = 3 * hz;
        for (int i = 0; i < frames - 1; ++i) frame(W_, H_, 1.0f / static_cast<float>(hz));
        EXPECT_GT(menu_->notice_frames, 0) << "still up one frame before three seconds";
        frame(W_, H_, 1.0f / static_cast<float>(hz));
        // One frame more than three seconds, since the rounded steps may add up to slightly less.
        frame(W_, H_, 1.0f / static_cast<float>(hz));
        EXPECT_EQ(menu_->notice_frames, 0);
        EXPECT_EQ(menu_->notice_fraction, 0.0f);
    }
}

// Formatting a value needs only the menu, so this test does without the fixture and runs without a
// display.
TEST(OverlayValueText, ShowsEachKindOfValue) {
    SettingsMenu* m = make_menu();
    char out[128];
    // Both this row and k_items[1] are ranges, yet 125 reads as "1.25x" and 5 as "5": the item
    // type alone does not choose the format.
    runtime_overlay_value_text(m, &k_items[3], out, sizeof out);
    EXPECT_STREQ(out, "1.25x");
    runtime_overlay_value_text(m, &k_items[0], out, sizeof out);
    EXPECT_STREQ(out, "Off");
    runtime_overlay_value_text(m, &k_items[1], out, sizeof out);
    EXPECT_STREQ(out, "5");
    runtime_overlay_value_text(m, &k_items[2], out, sizeof out);
    EXPECT_STREQ(out, "old");
    g_model.text = "";
    runtime_overlay_value_text(m, &k_items[2], out, sizeof out);
    EXPECT_STREQ(out, "(not set)");
    runtime_overlay_value_text(m, &k_items[4], out, sizeof out);
    EXPECT_STREQ(out, "OPEN");
    settings_menu_free(m);
}

TEST_F(MenuHost, TheMessageWindowShowsWithTheMenuClosed) {
    start();
    menu_ = make_menu();
    settings_menu_set_overlay(menu_, "Title", "Body line");
    settings_menu_close(menu_);
    frame(W_, H_);
    frame(W_, H_);  // an auto-sized window settles on its second frame
    EXPECT_NE(window_named("##varn-runtime-ui-toast"), nullptr);
    // Looked up by exact name, because window_named would also match the message window, whose
    // name begins the same way. The result is null if the menu was never drawn.
    ImGuiWindow* main_window = ImGui::FindWindowByName("##varn-runtime-ui");
    EXPECT_TRUE(!main_window || !main_window->Active) << "the menu itself is closed";
    ImGuiWindow* toast = window_named("##varn-runtime-ui-toast");
    ASSERT_NE(toast, nullptr);
    EXPECT_NEAR(toast->Pos.x + toast->Size.x / 2, W_ / 2, 1.0);
    EXPECT_FLOAT_EQ(toast->Pos.y, 24.0f);
}

TEST_F(MenuHost, TheAboutWindowShowsWhileFlaggedAndCloseClearsIt) {
    start();
    menu_ = make_menu();
    int about = 1;
    frame(W_, H_, 1.0f / 60, &about);
    frame(W_, H_, 1.0f / 60, &about);
    ImGuiWindow* w = window_named("##zep-about");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 520.0f);
    // The button is its text plus 24 on either side and sits 36 in from the window's right and
    // bottom edges. click() is of no use here: its frames do not pass the flag, so the About
    // window would vanish.
    const float bw = ImGui::CalcTextSize("Close").x + 48;
    const float x = w->Pos.x + w->Size.x - 36 - bw / 2;
    const float y = w->Pos.y + w->Size.y - 36 - ImGui::GetFrameHeight() / 2;
    mouse_to(x, y);
    frame(W_, H_, 1.0f / 60, &about);
    ImGui::GetIO().AddMouseButtonEvent(0, true);
    frame(W_, H_, 1.0f / 60, &about);
    ImGui::GetIO().AddMouseButtonEvent(0, false);
    frame(W_, H_, 1.0f / 60, &about);
    EXPECT_EQ(about, 0);
    // The flag was cleared during the previous frame, which had already drawn the window; only
    // this one leaves it out.
    frame(W_, H_, 1.0f / 60, &about);
    EXPECT_EQ(window_named("##zep-about"), nullptr);
}

TEST_F(MenuHost, PushesAndPopsBalanceInBothLayouts) {
    start();
    // The checks themselves are in frame(). This walks it through both flag values, one column at
    // 600 and two at 1400, and the category list, a page and an open text box in each.
    for (uint32_t flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        if (menu_) settings_menu_free(menu_);
        menu_ = make_menu(flags);
        settings_menu_set_overlay(menu_, "Title", "Body");
        for (float W : {600.0f, 1400.0f}) {
            settings_menu_show_categories(menu_);
            frame(W, 900);
            settings_menu_select_category(menu_, 0);
            frame(W, 900);
            menu_->cursor = 2;
            settings_menu_activate(menu_, 1, 1, 0);  // the text box
            frame(W, 900);
            frame(W, 900);
            // Ends the edit by hand, so the next width starts from the category list without an
            // open text box.
            menu_->editing_text = 0;
        }
    }
}

TEST(OverlayTheme, KeysPickTheirFamilyAndTheDefaultStays) {
    OverlayTheme t;
    runtime_overlay_theme(&t, "snes");
    EXPECT_FLOAT_EQ(t.accent.r, 0.604f);
    EXPECT_FLOAT_EQ(t.window_bg.b, 0.086f);
    EXPECT_FLOAT_EQ(t.row_height, 44.0f);
    OverlayTheme d;
    runtime_overlay_theme(&d, nullptr);
    // A null key gives the same theme as "snes", byte for byte.
    EXPECT_EQ(memcmp(&t, &d, sizeof t), 0);
    struct Case {
        const char* word;
        uint32_t accent;
    };
    const Case cases[] = {{"ps1", 0x2d7cff}, {"gba", 0x766cf0}, {"GBC", 0x9a5cff}, {"gb", 0x9a5cff},
                          {"genesis", 0x16a1e6}, {"n64", 0x3473df}, {"nes", 0xe43127}, {"nds", 0x5392ec}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        OverlayTheme x;
        runtime_overlay_theme(&x, c.word);
        // Colours are stored as fractions of 1, so 0x2d7cff comes back as 45, 124 and 255 after
        // multiplying.
        EXPECT_NEAR(x.accent.r * 255, (c.accent >> 16) & 255, 0.01);
        EXPECT_NEAR(x.accent.g * 255, (c.accent >> 8) & 255, 0.01);
        EXPECT_NEAR(x.accent.b * 255, c.accent & 255, 0.01);
        EXPECT_NE(memcmp(&x, &d, sizeof x), 0);
        EXPECT_FLOAT_EQ(x.pad, 24.0f) << "metrics are shared";
        // Pressed rows lean from the panel towards the accent.
        EXPECT_GT(x.active.r + x.active.g + x.active.b, x.panel_bg.r + x.panel_bg.g + x.panel_bg.b);
    }
    // The two GB sets differ only in their greens.
    OverlayTheme gbc, gb;
    runtime_overlay_theme(&gbc, "gbc");
    runtime_overlay_theme(&gb, "gbx");
    EXPECT_NE(memcmp(&gbc.panel_bg, &gb.panel_bg, sizeof gb.panel_bg), 0);
}

}  // namespace

// Where TMPDIR is unset or empty the directory goes under /tmp; a path that
// would not fit is refused, never cut.
TEST(SelftestDir, FallsBackToTmpAndRefusesLongPaths) {
    char out[512];
    ASSERT_TRUE(selftest_dir_template(nullptr, out, sizeof out));
    EXPECT_STREQ(out, "/tmp/zep_sdl_selftest.XXXXXX");
    ASSERT_TRUE(selftest_dir_template("", out, sizeof out));
    EXPECT_STREQ(out, "/tmp/zep_sdl_selftest.XXXXXX");
    ASSERT_TRUE(selftest_dir_template("/var/t", out, sizeof out));
    EXPECT_STREQ(out, "/var/t/zep_sdl_selftest.XXXXXX");
    // The file name inside must fit too: just at the edge, then one past it.
    const size_t fixed = strlen("/zep_sdl_selftest.XXXXXX") + strlen("/zep_sdl_selftest.ini");
    // The two names take 24 + 21 = 45 characters, so a 466-character directory fills the 512 bytes
    // exactly, terminator included. With 467 the directory template alone would still fit in 492
    // bytes, but the file inside it would not, so it is refused.
    std::string ok(sizeof out - 1 - fixed, 'a');
    EXPECT_TRUE(selftest_dir_template(ok.c_str(), out, sizeof out));
    ok += 'a';
    EXPECT_FALSE(selftest_dir_template(ok.c_str(), out, sizeof out));
}
