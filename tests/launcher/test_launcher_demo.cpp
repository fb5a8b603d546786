// The demo program under the test command's display, driven by HUX_SCRIPT:
// the shot of its window shows the theme's background colour.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "display_util.h"
#include "launcher/launcher_entry.h"
#include "launcher_test_util.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

class Demo : public TempDirTest {
protected:
    // Runs the demo in the temp folder; its standard output.
    std::string run(const std::string& console, const std::string& script, int* status) {
        const std::string cmd = "cd '" + dir_ + "' && HUX_SCRIPT='" + script + "' HUX_TEST_HIDDEN=1 '" +
                                ZEP_LAUNCHER_DEMO + "' --console " + console + " 2>'" + path("err.txt") + "'";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[256];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        *status = p ? pclose(p) : -1;
        return out;
    }
};

TEST_F(Demo, ShotShowsTheBackgroundAndTheScriptQuits) {
    LAUNCHER_NEEDS_DISPLAY();
    struct Case {
        const char* console;
        const char* tag;
    } cases[] = {{"snes", "snes"}, {"psx", "ps"}, {"gb", "gb"}};
    for (const Case& c : cases) {
        const std::string shot = path(std::string(c.console) + ".png");
        int status = 0;
        const std::string out = run(c.console, "wait:2;shot:" + shot + ";quit", &status);
        SCOPED_TRACE(c.console);
        EXPECT_EQ(status, 0);
        // The bindings store reports its files on standard output too.
        EXPECT_NE(out.find("result=1\npath=\n"), std::string::npos) << out << slurp(path("err.txt"));
        const std::string err = slurp(path("err.txt"));
        EXPECT_NE(err.find("[dbg] script: 3 commands"), std::string::npos);
        EXPECT_NE(err.find("[dbg] shot -> " + shot), std::string::npos) << err;
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(n, 3);  // RGB
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        const LauncherTheme theme = launcher_theme_for_family(c.tag);
        const int want[3] = {static_cast<int>(std::lround(theme.background.r * 255.0f)),
                             static_cast<int>(std::lround(theme.background.g * 255.0f)),
                             static_cast<int>(std::lround(theme.background.b * 255.0f))};
        const size_t corners[4] = {0, static_cast<size_t>(w - 1), static_cast<size_t>((h - 1) * w),
                                   static_cast<size_t>(h * w - 1)};
        for (size_t i : corners)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[i * 3 + k], want[k], 1) << "pixel " << i << " channel " << k;
        stbi_image_free(px);
    }
}

TEST_F(Demo, UnknownConsoleIsRefused) {
    int status = 0;
    EXPECT_EQ(run("atari", "quit", &status), "");
    EXPECT_EQ(WEXITSTATUS(status), 64);
}

}  // namespace
