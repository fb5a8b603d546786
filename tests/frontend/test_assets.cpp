/*
 * Tests the embedded assets and several small frontend services. The asset tests compare the
 * built-in table with the source tree, then call assets_prepare_in on scratch directories to see
 * which of the two it picks and what it writes. The remaining tests cover how presenter_configure
 * resolves its arguments, how fatal ends the process and how settings become a window size.
 * Messages on stderr are captured around the calls, because their text is part of what is checked.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "frontend/assets.h"
#include "frontend/frontend_fixture.h"
#include "frontend/port_hooks.h"
#include "frontend/window.h"
#include "frontend/settings.h"

namespace fs = std::filesystem;

TEST(Assets, EmbeddedTableMatchesTheTree) {
    size_t n = 0;
    const EmbeddedAsset* rows = embedded_assets(&n);
    ASSERT_EQ(n, 9u);
    EXPECT_STREQ(rows[0].path, "assets/fonts/LatoLatin-Regular.ttf");
    for (size_t i = 0; i < n; ++i) {
        std::string on_disk = read_text(std::string(ZEP_SOURCE_DIR) + "/" + rows[i].path);
        // This has to be an ASSERT: the memcmp below reads `rows[i].size` bytes from `on_disk` and
        // would run past the end of a shorter file.
        ASSERT_EQ(on_disk.size(), rows[i].size) << rows[i].path;
        EXPECT_EQ(memcmp(on_disk.data(), rows[i].bytes, rows[i].size), 0) << rows[i].path;
    }
}

TEST(Assets, ProgramDirectoryWithAssetsIsUsedAsItIs) {
    std::string base = scratch_dir("assets_base") + "/";
    std::string pref = scratch_dir("assets_pref_unused") + "/";
    fs::create_directories(base + "assets/fonts");
    write_text(base + "assets/fonts/LatoLatin-Regular.ttf", "font");
    char out[1100];
    assets_prepare_in(base.c_str(), pref.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), base);
    EXPECT_TRUE(fs::is_empty(pref));  // nothing written to the preference directory
}

TEST(Assets, PreferenceCopyIsRefreshedFileByFile) {
    // Nothing is put under `base`, so the call has to fall back to `pref` and fill it from the
    // embedded table.
    std::string base = scratch_dir("assets_nobase") + "/";
    std::string pref = scratch_dir("assets_pref") + "/";
    char out[1100];
    testing::internal::CaptureStderr();
    assets_prepare_in(base.c_str(), pref.c_str(), out, sizeof out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "assets: using " + pref + "assets\n");
    EXPECT_EQ(std::string(out), pref);

    size_t n = 0;
    const EmbeddedAsset* rows = embedded_assets(&n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(fs::file_size(pref + rows[i].path), rows[i].size);

    // Truncate one preset; age another identical one so a rewrite would show.
    std::string stale = pref + "assets/shaders/sharp.glslp";
    std::string same = pref + "assets/shaders/crt-soft.glslp";
    write_text(stale, "shaders = ");
    fs::file_time_type old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(same, old_time);
    testing::internal::CaptureStderr();
    assets_prepare_in(base.c_str(), pref.c_str(), out, sizeof out);
    // Fetching the text also ends the capture. The message is dropped here since only the files
    // matter in this second call.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_text(stale), read_text(std::string(ZEP_SOURCE_DIR) + "/assets/shaders/sharp.glslp"));
    EXPECT_EQ(fs::last_write_time(same), old_time);
}

TEST(Assets, FailedWriteKeepsTheProgramDirectory) {
    std::string base = scratch_dir("assets_fail_base") + "/";
    std::string pref = scratch_dir("assets_fail_pref") + "/";
    // A plain file named `assets` makes creating the directory fail even for root, which removing
    // write permission would not.
    write_text(pref + "assets", "a file where the directory must go");
    char out[1100];
    testing::internal::CaptureStderr();
    assets_prepare_in(base.c_str(), pref.c_str(), out, sizeof out);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(out), base);
    // `rfind(prefix, 0) == 0` means "starts with". The system's reason after the last colon is
    // left open, and the path named is that of the table's first row.
    EXPECT_EQ(err.rfind("assets: cannot write " + pref + "assets/fonts/LatoLatin-Regular.ttf: ", 0), 0u) << err;
}

TEST(PresenterConfigure, PathsAndAspect) {
    // The assets base is decided on first use; keep it out of the user's home.
    setenv("XDG_DATA_HOME", scratch_dir("assets_xdg").c_str(), 1);
    // A relative shader path comes out as asset_path resolves it, while the absolute and empty
    // paths further down are kept unchanged. The smooth argument 5 is stored as 1.
    presenter_configure("assets/shaders/sharp.glslp", 7, 5);
    char expect[1200];
    asset_path("assets/shaders/sharp.glslp", expect, sizeof expect);
    EXPECT_STREQ(presenter_config()->shader, expect);
    EXPECT_EQ(presenter_config()->aspect, 0);  // out of range arrives as 4:3
    EXPECT_EQ(presenter_config()->smooth, 1);
    presenter_configure("/my/own.glslp", 2, 0);
    EXPECT_STREQ(presenter_config()->shader, "/my/own.glslp");
    EXPECT_EQ(presenter_config()->aspect, 2);
    presenter_configure("", 1, 0);
    EXPECT_STREQ(presenter_config()->shader, "");
}

TEST(PortHooks, FatalPrintsAndExitsWithOne) {
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
    // anchors here demand that the message is the whole of stderr; the next pattern may match
    // anywhere in it.
    EXPECT_EXIT(fatal(nullptr), testing::ExitedWithCode(1), "^fatal: unknown error\n$");
    EXPECT_EXIT(fatal("malloc failed"), testing::ExitedWithCode(1), "fatal: malloc failed");
}

TEST(Window, SizeForSettings) {
    struct Case { int scale, aspect, widescreen; int w, h; };
    // The height is 224 * scale and the width is rounded to the nearest pixel, not cut off: 224 *
    // 4 / 3 = 298.7 gives 299. In the rows with widescreen set, the width follows that mode
    // although aspect 1 alone would give 512 at scale 2.
    static const Case k_cases[] = {
        {3, 1, 0, 768, 672},   // 8:7 is the native pixel grid
        {3, 0, 0, 896, 672},   // 4:3
        {3, 2, 0, 672, 672},   // 1:1
        {3, 9, 0, 896, 672},   // unknown aspect counts as 4:3
        {1, 0, 0, 299, 224},
        {2, 1, 1, 796, 448},   // 16:9: 448 * 16 / 9 = 796.4
        {2, 1, 3, 796, 448},   // adaptive opens as 16:9
        {2, 1, 2, 1045, 448},  // 21:9: 448 * 7 / 3 = 1045.3
    };
    for (const Case& c : k_cases) {
        FrontendSettings s;
        settings_reset_defaults(&s);
        s.scale = c.scale;
        s.aspect = c.aspect;
        s.widescreen = c.widescreen;
        int w = 0, h = 0;
        window_size_for(&s, &w, &h);
        EXPECT_EQ(w, c.w) << c.scale << " " << c.aspect << " " << c.widescreen;
        EXPECT_EQ(h, c.h);
    }
}
