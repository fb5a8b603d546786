// The two presenters as start-up opens them, under a real display (Xvfb with
// Mesa in CI): the window must show the composed frame scaled by the window
// scale, pixel for pixel, through the OpenGL presenter and through the SDL
// renderer; the presenter fits other window shapes with bars, runs a preset
// when one is configured and returns to the plain picture without one.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/gl_presenter.h"
#include "frontend/port_hooks.h"
#include "frontend/settings.h"
#include "frontend/window.h"
#include "frontend/window_compose.h"

#include "frontend_fixture.h"
#include "settings_edit.h"

#ifdef ZEP_PROGRAM
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>
#pragma GCC diagnostic pop
#endif

namespace {

bool display_required() {
    const char* v = std::getenv("ZEP_REQUIRE_DISPLAY");
    return v && v[0] && v[0] != '0';
}

struct Dump {
    std::vector<uint32_t> px;
    int w = 0, h = 0, calls = 0;
};
Dump s_dump;

int capture(const char*, const uint32_t* pixels, int w, int h, int stride) {
    s_dump.w = w;
    s_dump.h = h;
    s_dump.px.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s_dump.px[static_cast<size_t>(y) * w + x] =
                reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + y * stride)[x] & 0xFFFFFF;
    ++s_dump.calls;
    return 1;
}

// Every pixel its own colour, so a swapped channel, a flipped row or an
// off-by-one scale shows.
std::vector<uint32_t> test_frame() {
    std::vector<uint32_t> f(256 * 224);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 256; ++x)
            f[y * 256 + x] = static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 |
                             static_cast<uint32_t>((x * 7 + y * 3) & 0xFF);
    return f;
}

class Presenters : public ::testing::Test {
protected:
    GameWindow gw{};
    std::vector<uint32_t> frame = test_frame();

    void SetUp() override {
        if (!SDL_Init(SDL_INIT_VIDEO)) {
            if (display_required()) FAIL() << "SDL video: " << SDL_GetError();
            GTEST_SKIP() << "no display: " << SDL_GetError();
        }
        settings_reset_defaults(SettingsEdit().get());  // scale 3, 8:7, nearest
        presenter_configure("", settings_current()->aspect, settings_current()->smooth);
        *compose_state() = FrameCompose{};
        s_dump = Dump{};
    }
    void TearDown() override {
        window_close(&gw);
        SDL_Quit();
    }
    // Presents the frame once and returns what the window showed.
    void present_and_dump() {
        compose_state()->dump_path = "in-memory";
        compose_state()->dump_write = capture;
        compose_state()->dump_result = 0;
        window_present(&gw, frame.data());
        compose_state()->dump_path = nullptr;
        ASSERT_EQ(compose_state()->dump_result, 1);
    }
    void expect_scaled_by_three() {
        ASSERT_EQ(s_dump.w, 768);
        ASSERT_EQ(s_dump.h, 672);
        int bad = 0;
        for (int y = 0; y < 672; ++y)
            for (int x = 0; x < 768; ++x) {
                uint32_t want = frame[(y / 3) * 256 + x / 3];
                uint32_t got = s_dump.px[static_cast<size_t>(y) * 768 + x];
                if (got != want && bad++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " got " << got << " want " << want;
            }
        EXPECT_EQ(bad, 0);
    }
};

// Must run before the presenter starts for real: it is one per process.
TEST_F(Presenters, InitWithoutAGlContextReportsFailure) {
    GlRendererOps ops{};
    gl_renderer_create(&ops);
    SDL_Window* w = SDL_CreateWindow("zep no gl", 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    EXPECT_FALSE(ops.init(w)) << "a window without a GL context must not count as a running presenter";
    EXPECT_FALSE(gl_renderer_ready());
    SDL_DestroyWindow(w);
    SDL_GL_ResetAttributes();
}

TEST_F(Presenters, OpenGlWindowShowsTheFrameScaledByThree) {
    SettingsEdit()->opengl = 1;
    ASSERT_TRUE(window_open(&gw, SettingsEdit().get(), false));
    if (!gw.gl_available) {
        if (display_required()) FAIL() << "no OpenGL 3.3 presenter on this display";
        GTEST_SKIP() << "no OpenGL 3.3 presenter";
    }
    EXPECT_EQ(gw.renderer, nullptr) << "one presenter per window";
    present_and_dump();
    expect_scaled_by_three();

    // A screenshot: a bottom-up 32-bit BMP of the drawn picture, then a white
    // flash that fades within 0.15 s.
    {
        namespace fs = std::filesystem;
        std::string dir = scratch_dir("screenshot");
        fs::path old = fs::current_path();
        fs::current_path(dir);
        // The flash fades by a clock the test steps: no sleeping, and no
        // load can make it end before it is looked at.
        static double s_now = 100.0;
        gl_set_clock([] { return s_now; });
        testing::internal::CaptureStdout();
        gl_request_screenshot();
        present_and_dump();
        std::string out = testing::internal::GetCapturedStdout();
        fs::current_path(old);
        EXPECT_NE(out.find("Screenshot saved: screenshots/screenshot_"), std::string::npos) << out;
        std::vector<fs::path> shots;
        for (const auto& e : fs::directory_iterator(dir + "/screenshots")) shots.push_back(e.path());
        ASSERT_EQ(shots.size(), 1u);
        std::ifstream f(shots[0], std::ios::binary);
        std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        auto u32 = [&](size_t o) {
            return uint32_t(bmp[o]) | uint32_t(bmp[o + 1]) << 8 | uint32_t(bmp[o + 2]) << 16 | uint32_t(bmp[o + 3]) << 24;
        };
        const uint32_t image = 768u * 672u * 4u;
        ASSERT_EQ(bmp.size(), 54u + image);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(u32(2), 54u + image);
        EXPECT_EQ(u32(10), 54u);
        EXPECT_EQ(u32(14), 40u);
        EXPECT_EQ(u32(18), 768u);
        EXPECT_EQ(u32(22), 672u) << "positive: rows stored bottom-up";
        EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
        EXPECT_EQ(bmp[28] | bmp[29] << 8, 32);
        EXPECT_EQ(u32(30), 0u);
        EXPECT_EQ(u32(34), image);
        for (int x : {0, 400, 767}) {
            // The first stored row is the bottom of the window: the frame's last row.
            uint32_t want = frame[223 * 256 + x / 3];
            const uint8_t* px = &bmp[54 + static_cast<size_t>(x) * 4];
            EXPECT_EQ(uint32_t(px[0] | px[1] << 8 | px[2] << 16), want) << x;
        }
        // The flash is drawn over the picture (before the overlay) right away.
        uint32_t src = frame[0], shown = s_dump.px[0];
        EXPECT_GT(shown & 0xFF, src & 0xFF) << "brightened by the flash";
        s_now += 0.1;  // two thirds of its 0.15 s: fainter, still there
        present_and_dump();
        EXPECT_GT(s_dump.px[0] & 0xFF, src & 0xFF) << "still brightened";
        EXPECT_LT(s_dump.px[0] & 0xFF, shown & 0xFF) << "fading";
        s_now += 0.05;
        present_and_dump();
        expect_scaled_by_three();
        gl_set_clock(nullptr);
    }

    // A preset changes the picture; taking it away gives the plain quad back.
    presenter_configure((std::string(ZEP_SOURCE_DIR) + "/assets/shaders/lcd-grid.glslp").c_str(), 1, 0);
    compose_state()->gl->apply_settings();
    present_and_dump();
    ASSERT_EQ(s_dump.w, 768);
    // At three pixels per cell the middle pixel of a cell (1 of 0, 1, 2 on
    // both axes) is lit at 1.05 of the picture; the pixels around it lie a
    // sixth of a cell from its edge, in the gap's ramp: 0.55 + 0.5 x
    // smoothstep(0, 0.35, 1/6) = 0.782 of the picture.
    const double t6 = (1.0 / 6) / 0.35, edge = 0.55 + 0.5 * t6 * t6 * (3 - 2 * t6);
    for (int y : {1, 300, 671})
        for (int x : {0, 301, 767}) {
            uint32_t src = frame[(y / 3) * 256 + x / 3], got = s_dump.px[static_cast<size_t>(y) * 768 + x];
            const double k = (x % 3 == 1 && y % 3 == 1) ? 1.05 : edge;
            for (int sh : {0, 8, 16}) {
                int want = static_cast<int>(std::lround(std::min(255.0, ((src >> sh) & 0xFF) * k)));
                EXPECT_NEAR(static_cast<int>((got >> sh) & 0xFF), want, 1) << x << "," << y;
            }
        }
    presenter_configure("", 1, 0);
    compose_state()->gl->apply_settings();
    present_and_dump();
    expect_scaled_by_three();

    // 1000 x 700 at 8:7: 800 x 700 in the middle, 100 black columns each side.
    SDL_SetWindowSize(gw.window, 1000, 700);
    SDL_SyncWindow(gw.window);
    SDL_PumpEvents();
    present_and_dump();
    ASSERT_EQ(s_dump.w, 1000);
    ASSERT_EQ(s_dump.h, 700);
    for (int y : {0, 350, 699}) {
        EXPECT_EQ(s_dump.px[static_cast<size_t>(y) * 1000 + 0], 0u);
        EXPECT_EQ(s_dump.px[static_cast<size_t>(y) * 1000 + 99], 0u);
        EXPECT_EQ(s_dump.px[static_cast<size_t>(y) * 1000 + 900], 0u);
    }
    int checked = 0;
    for (int y = 0; y < 700; y += 7)
        for (int x = 100; x < 900; x += 5) {
            double u = (x - 100 + 0.5) / 3.125, v = (y + 0.5) / 3.125;
            if (std::fabs(u - std::round(u)) < 0.05 || std::fabs(v - std::round(v)) < 0.05) continue;
            uint32_t want = frame[static_cast<int>(v) * 256 + static_cast<int>(u)];
            EXPECT_EQ(s_dump.px[static_cast<size_t>(y) * 1000 + x], want) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 1000);
}

TEST_F(Presenters, SdlRendererShowsTheFrameScaledByThree) {
    SettingsEdit()->opengl = 0;
    ASSERT_TRUE(window_open(&gw, SettingsEdit().get(), false));
    EXPECT_FALSE(gw.gl_available);
    ASSERT_NE(gw.renderer, nullptr);
    present_and_dump();
    expect_scaled_by_three();
}

#ifdef ZEP_PROGRAM
// The real program with the demo cart at scale 3: the window dump of the last
// frame is that frame (its own PNG dump) scaled by three, on both presenters.
TEST(ProgramWindow, DemoCartWindowIsTheFrameScaledByThree) {
    const std::string demo = std::string(ZEP_TEST_CARTS_DIR) + "/demo.sfc";
    if (!std::filesystem::exists(demo)) GTEST_SKIP() << "demo cart not built";
    const char* display = std::getenv("DISPLAY");
    if (!display || !display[0]) {
        if (display_required()) FAIL() << "DISPLAY is not set";
        GTEST_SKIP() << "no X display";
    }
    struct Case {
        int opengl;
        const char* why;
    };
    const Case cases[] = {{1, "OpenGL presenter"}, {0, "SDL renderer"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string dir = scratch_dir(c.opengl ? "window_dump_gl" : "window_dump_sdl");
        std::filesystem::copy_file(demo, dir + "/demo.sfc");
        write_text(dir + "/zep_sdl.ini", "scale = 3\naspect = 1\nsmooth = 0\nshader =\nopengl = " +
                                             std::to_string(c.opengl) + "\n");
        ProcessResult r = run_program(ZEP_PROGRAM,
                                      {"--rom", "demo.sfc", "--frames", "40", "--no-pace", "--no-audio",
                                       "--dump-window", "win.png", "--dump-png", "frame.png"},
                                      {{"SDL_VIDEO_DRIVER", "\x01unset"}}, dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        if (c.opengl) {
            EXPECT_EQ(r.err.find("OpenGL 3.3 unavailable"), std::string::npos) << r.err;
        }
        int ww = 0, wh = 0, fw = 0, fh = 0, n = 0;
        uint8_t* win = stbi_load((dir + "/win.png").c_str(), &ww, &wh, &n, 3);
        uint8_t* fr = stbi_load((dir + "/frame.png").c_str(), &fw, &fh, &n, 3);
        ASSERT_NE(win, nullptr) << r.out << r.err;
        ASSERT_NE(fr, nullptr) << r.out << r.err;
        ASSERT_EQ(fw, 256);
        ASSERT_EQ(fh, 224);
        ASSERT_EQ(ww, 768);
        ASSERT_EQ(wh, 672);
        int bad = 0, distinct = 0;
        uint32_t first = fr[0] | fr[1] << 8 | fr[2] << 16;
        for (int y = 0; y < wh; ++y)
            for (int x = 0; x < ww; ++x) {
                const uint8_t* a = win + (static_cast<size_t>(y) * ww + x) * 3;
                const uint8_t* b = fr + (static_cast<size_t>(y / 3) * 256 + x / 3) * 3;
                if ((a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) && bad++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y;
                distinct += static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16) != first;
            }
        EXPECT_EQ(bad, 0);
        EXPECT_GT(distinct, 0) << "the demo frame should not be one flat colour";
        stbi_image_free(win);
        stbi_image_free(fr);
    }
}
#endif

}  // namespace
