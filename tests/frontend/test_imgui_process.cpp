// zep_sdl on the demo cart with the OpenGL presenter under the test
// command's X display: the Dear ImGui menu and About window in window dumps,
// and --selftest-remap under X and under the dummy video driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#include <string>

#include "frontend_fixture.h"

namespace {

// Decides whether a missing X display fails a test or skips it. Unset, empty or a leading '0'
// means skip.
bool display_required() {
    const char* v = std::getenv("ZEP_REQUIRE_DISPLAY");
    return v && v[0] && v[0] != '0';
}

// Rows lie top to bottom without padding, three bytes per pixel. at() does no bounds check, so
// callers must stay inside w and h.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // RGB
    // The final 3 asks for RGB whatever the file holds, which is why the file's own channel count
    // in n is ignored. On failure px keeps its former content.
    bool load(const std::string& path) {
        int n = 0;
        uint8_t* d = stbi_load(path.c_str(), &w, &h, &n, 3);
        if (!d) return false;
        px.assign(d, d + static_cast<size_t>(w) * h * 3);
        stbi_image_free(d);
        return true;
    }
    const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 3]; }
};

// Counts occurrences rather than lines. The search resumes one character after each hit, so
// overlapping hits count too: "aa" is found twice in "aaa".
int count_lines(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

class ImGuiProcess : public ::testing::Test {
protected:
    void SetUp() override {
        demo_ = std::string(ZEP_TEST_CARTS_DIR) + "/demo.sfc";
        if (!std::filesystem::exists(demo_)) GTEST_SKIP() << "demo cart not built";
    }
    bool have_display() {
        const char* d = std::getenv("DISPLAY");
        return d && d[0];
    }
    // Call this before run(): it sets dir_, the directory where run() starts the program, and puts
    // there the cart that run() names by a relative path.
    void fresh(const char* name, const std::string& ini) {
        dir_ = scratch_dir(name);
        std::filesystem::copy_file(demo_, dir_ + "/demo.sfc");
        write_text(dir_ + "/zep_sdl.ini", ini);
    }
    // The caller's arguments follow the fixed ones. With x11 false, env goes through unchanged,
    // without the SDL_VIDEO_DRIVER entry.
    ProcessResult run(std::vector<std::string> args, std::vector<EnvVar> env = {}, bool x11 = true) {
        std::vector<std::string> all = {"--rom", "demo.sfc", "--no-pace", "--no-audio"};
        all.insert(all.end(), args.begin(), args.end());
        if (x11) env.push_back({"SDL_VIDEO_DRIVER", "\x01unset"});
        return run_program(ZEP_PROGRAM, all, env, dir_);
    }
    std::string demo_, dir_;
};

TEST_F(ImGuiProcess, TheMenuDumpShowsTheImGuiWindowOverTheDimmedGame) {
    if (!have_display()) {
        if (display_required()) FAIL() << "DISPLAY is not set";
        GTEST_SKIP() << "no X display";
    }
    // Scale 3 and aspect 1 turn 256 x 224 into the 768 x 672 asserted below. With smoothing and
    // shader off, the two dumps can be compared pixel by pixel.
    fresh("imgui_menu", "scale = 3\naspect = 1\nsmooth = 0\nshader =\nopengl = 1\n");
    ProcessResult plain = run({"--frames", "30", "--dump-window", "f.png"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    // The menu opens at frame 30, where the plain run ended, and stays for ten more. The
    // comparison holds only if the game picture under it does not change meanwhile.
    ProcessResult menu = run({"--frames", "40", "--menu-at", "30", "--dump-window", "m.png"});
    ASSERT_EQ(menu.exit_code, 0) << menu.err;
    EXPECT_EQ(menu.err.find("did not start"), std::string::npos) << menu.err;
    EXPECT_EQ(menu.err.find("not found"), std::string::npos) << menu.err;
    Picture f, m;
    ASSERT_TRUE(f.load(dir_ + "/f.png"));
    ASSERT_TRUE(m.load(dir_ + "/m.png"));
    ASSERT_EQ(m.w, 768);
    ASSERT_EQ(m.h, 672);
    ASSERT_EQ(f.w, m.w);
    // Outside the centred 720 x 624 window the game shows at 255 - 153.
    int checked = 0, bad = 0, lit = 0;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            // The window leaves 24 pixels free on each side: (768 - 720) / 2 and (672 - 624) / 2.
            // Testing only the outer 20 keeps clear of its edge.
            if (x >= 20 && x < m.w - 20 && y >= 20 && y < m.h - 20) continue;
            for (int c = 0; c < 3; ++c) {
                // Dimming keeps 102 of 255 parts, so a channel of 200 becomes 80. One step either
                // way is allowed for rounding.
                const int want = f.at(x, y)[c] * (255 - 153) / 255;
                // bad is counted up only for a mismatch, and only the first five are reported,
                // which keeps a broken picture from flooding the log.
                if (std::abs(m.at(x, y)[c] - want) > 1 && bad++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << int(m.at(x, y)[c])
                                  << " want " << want;
                // Guards against an empty proof: if the margin were black in the plain dump, it
                // would match dimmed or not.
                lit += f.at(x, y)[c] > 10;
            }
            ++checked;
        }
    EXPECT_GT(checked, 0);
    EXPECT_GT(lit, 0) << "the margin should show some of the game";
    // The title in the accent colour (154, 92, 255) near the window's top left.
    int accent = 0;
    for (int y = 40; y < 80; ++y)
        for (int x = 40; x < 260; ++x) {
            const uint8_t* p = m.at(x, y);
            // Adds 1 when the three channel distances together stay below 40, so slightly blended
            // glyph edges still count.
            accent += std::abs(p[0] - 154) + std::abs(p[1] - 92) + std::abs(p[2] - 255) < 40;
        }
    EXPECT_GT(accent, 20) << "no accent-coloured title";

    ProcessResult about = run({"--frames", "10", "--menu-at", "2", "--menu-page", "about", "--dump-window", "a.png"});
    ASSERT_EQ(about.exit_code, 0) << about.err;
    Picture a;
    ASSERT_TRUE(a.load(dir_ + "/a.png"));
    // The About window's accent border crosses the middle row of the window.
    int border = 0;
    for (int x = 0; x < a.w; ++x) {
        const uint8_t* p = a.at(x, a.h / 2);
        border += std::abs(p[0] - 154) + std::abs(p[1] - 92) + std::abs(p[2] - 255) < 60;
    }
    // The middle row meets the border once on the left and once on the right.
    EXPECT_GE(border, 2) << "no About window border";
    EXPECT_NE(a.px, m.px);
}

TEST_F(ImGuiProcess, SelfTestPassesUnderXAndTheDummyDriver) {
    const std::string ini = "opengl = 1\nscale = 2\n";
    for (bool x11 : {true, false}) {
        SCOPED_TRACE(x11 ? "X display" : "dummy driver");
        if (x11 && !have_display()) {
            if (display_required()) FAIL() << "DISPLAY is not set";
            // Not a skip, because the round with the dummy driver needs no display and must still
            // run.
            continue;
        }
        fresh(x11 ? "selftest_x" : "selftest_dummy", ini);
        const std::string tmp = dir_ + "/tmp";
        // Each round gets its own empty TMPDIR, so anything found there at the end was left by the
        // self-test.
        std::filesystem::create_directory(tmp);
        ProcessResult r = run({"--selftest-remap"}, {{"TMPDIR", tmp}}, x11);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        // The exact number of passing checks; it has to change whenever the self-test gains or
        // loses one.
        EXPECT_EQ(count_lines(r.out, "remap_selftest: ok   "), 48) << r.out;
        EXPECT_EQ(count_lines(r.out, "FAIL"), 0) << r.out;
        EXPECT_NE(r.out.find("remap_selftest: PASS (0 failed)\n"), std::string::npos) << r.out;
        EXPECT_EQ(read_text(dir_ + "/zep_sdl.ini"), ini) << "the user's settings file was written";
        EXPECT_NE(r.err.find("remap_selftest: settings file " + tmp + "/zep_sdl_selftest."), std::string::npos)
            << r.err;
        if (x11) {
            EXPECT_EQ(r.err.find("did not start"), std::string::npos) << r.err;
        }
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the private directory outlived the run";
    }
}

TEST_F(ImGuiProcess, SelfTestFailsWithOtherBindingsAndLongTmpdir) {
    // Binding B to the X key takes it off its default Z, so the check that Z presses B has to
    // fail, while the settings file must stay as written.
    fresh("selftest_bound", "opengl = 0\nb = X\n");
    const std::string tmp = dir_ + "/tmp";
    std::filesystem::create_directory(tmp);
    ProcessResult r = run({"--selftest-remap"}, {{"TMPDIR", tmp}}, false);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("remap_selftest: FAIL default Z presses B\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("remap_selftest: FAIL ("), std::string::npos) << r.out;
    EXPECT_EQ(read_text(dir_ + "/zep_sdl.ini"), "opengl = 0\nb = X\n");

    fresh("selftest_tmpdir", "opengl = 0\n");
    // A directory name of 600 characters must stop the run before its first check.
    ProcessResult lng = run({"--selftest-remap"}, {{"TMPDIR", "/" + std::string(600, 'd')}}, false);
    EXPECT_EQ(lng.exit_code, 1) << lng.err;
    EXPECT_NE(lng.err.find("TMPDIR is too long"), std::string::npos) << lng.err;
    EXPECT_EQ(lng.out.find("remap_selftest: ok"), std::string::npos) << "nothing ran";
}
}  // namespace

