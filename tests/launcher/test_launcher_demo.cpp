// The demo program under the test command's display, driven by HUX_SCRIPT:
// the shot of its window shows the theme's background colour.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    std::string run(const std::string& console, const std::string& script, int* status, const std::string& env = "",
                    const std::string& args = "") {
        const std::string cmd = "cd '" + dir_ + "' && " + env + " HUX_SCRIPT='" + script + "' HUX_TEST_HIDDEN=1 '" +
                                ZEP_LAUNCHER_DEMO + "' --dir '" + dir_ + "' --console " + console + " " + args + " 2>'" + path("err.txt") +
                                "'";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[256];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        *status = p ? pclose(p) : -1;
        return out;
    }
    // A two-frame visit opened over a running game, with extra arguments;
    // its standard output.
    std::string resume_visit(const std::string& args, int* status) {
        const std::string cmd = "cd '" + dir_ + "' && HUX_SMOKE_FRAMES=2 HUX_TEST_HIDDEN=1 '" + ZEP_LAUNCHER_DEMO +
                                "' --dir '" + dir_ + "' --console snes --resume " + args + " 2>'" + path("err.txt") + "'";
        FILE* f = popen(cmd.c_str(), "r");
        std::string out;
        char buf[256];
        while (f && fgets(buf, sizeof buf, f)) out += buf;
        *status = f ? pclose(f) : -1;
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
        // The backdrop returns to the background colour at the bottom edge;
        // the row above the last is clear of the scan lines (every third row
        // from the top).
        const size_t row = static_cast<size_t>(h - 2);
        const size_t corners[2] = {row * static_cast<size_t>(w), row * static_cast<size_t>(w) + static_cast<size_t>(w - 1)};
        for (size_t i : corners)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[i * 3 + k], want[k], 2) << "pixel " << i << " channel " << k;
        stbi_image_free(px);
    }
}

TEST_F(Demo, SmokeFramesCloseTheLauncher) {
    LAUNCHER_NEEDS_DISPLAY();
    // A closed launcher is a quit (the visit's result 1); the script's shot
    // after a long wait shows whether the limit ended it first.
    struct Case {
        const char* value;
        bool closes_early;
    } cases[] = {{"3", true}, {"1", true}, {"-4", false}, {"garbage", false}};
    for (const Case& c : cases) {
        const std::string shot = path(std::string("smoke_") + c.value + ".png");
        int status = 0;
        const std::string out = run("snes", "wait:20;shot:" + shot + ";quit", &status,
                                    std::string("HUX_SMOKE_FRAMES=") + c.value);
        EXPECT_EQ(status, 0) << c.value;
        EXPECT_NE(out.find("result=1\n"), std::string::npos) << c.value << ": " << out;
        EXPECT_EQ(file_exists(shot), !c.closes_early) << c.value;
    }
}

TEST_F(Demo, ClosingOverARunningGameResumesIt) {
    LAUNCHER_NEEDS_DISPLAY();
    int status = 0;
    const std::string out = resume_visit("", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("result=0\n"), std::string::npos) << out << slurp(path("err.txt"));  // play: resume
}

// Closing a launcher opened over a running game commits the mods once,
// synchronously, before the visit returns play; a failed commit still
// resumes and says why on standard error.
TEST_F(Demo, ResumeCloseCommitsOverAProvider) {
    LAUNCHER_NEEDS_DISPLAY();
    struct Case {
        const char* provider;
        bool failed;
    } cases[] = {{"ok", false}, {"fail", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        int status = 0;
        const std::string out = resume_visit(std::string("--netplay --provider ") + c.provider, &status);
        EXPECT_EQ(status, 0);
        const std::string err = slurp(path("err.txt"));
        EXPECT_NE(out.find("result=0\n"), std::string::npos) << out << err;  // play: resume
        const size_t calls = out.find("calls=");
        ASSERT_NE(calls, std::string::npos) << out;
        const std::string list = out.substr(calls, out.find('\n', calls) - calls);
        const size_t commit = list.find("commit:");
        EXPECT_NE(commit, std::string::npos) << list;
        EXPECT_EQ(list.find("commit:", commit + 1), std::string::npos) << "one commit: " << list;
        EXPECT_EQ(err.find("[vui] resume commit failed: fake commit failed") != std::string::npos, c.failed) << err;
    }
}

TEST_F(Demo, BootTimingMarksTheVisit) {
    LAUNCHER_NEEDS_DISPLAY();
    struct Case {
        const char* env;
        bool on;
    } cases[] = {
        {"HUX_BOOT_TIMING=1", true},
        {"PSX_LAUNCHER_BOOT_TIMING=1 HUX_BOOT_TIMING=0", true},
        {"PSX_LAUNCHER_BOOT_TIMING= HUX_BOOT_TIMING=yes", true},
        {"PSX_LAUNCHER_BOOT_TIMING=0 HUX_BOOT_TIMING=1", false},  // the first non-empty decides
        {"HUX_BOOT_TIMING=", false},
    };
    for (const Case& c : cases) {
        int status = 0;
        run("snes", "quit", &status, c.env);
        const std::string err = slurp(path("err.txt"));
        SCOPED_TRACE(c.env);
        if (!c.on) {
            EXPECT_EQ(err.find("[boot-timing]"), std::string::npos);
            continue;
        }
        const char* tags[] = {"vui:run_window:enter", "vui:platform_open:begin", "vui:platform_open:window+gl_ready",
                              "vui:model+binds_ready", "vui:platform_closed"};
        size_t at = 0;
        for (const char* t : tags) {
            const size_t found = err.find(std::string(" ms  ") + t + "\n", at);
            ASSERT_NE(found, std::string::npos) << t << "\n" << err;
            at = found;
        }
        EXPECT_NE(err.find("[boot-timing] +"), std::string::npos);
    }
}

// A visit without --dir works in a folder of its own under TMPDIR and
// removes it at exit; a folder the caller names is the caller's and stays.
TEST_F(Demo, TemporaryVisitFolderGoesAtExitANamedOneStays) {
    LAUNCHER_NEEDS_DISPLAY();
    const std::string tmp = path("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const std::string cmd = "cd '" + dir_ + "' && TMPDIR='" + tmp + "' HUX_SMOKE_FRAMES=2 HUX_TEST_HIDDEN=1 '" +
                            ZEP_LAUNCHER_DEMO + "' --console snes >/dev/null 2>'" + path("err.txt") + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::string err = slurp(path("err.txt"));
    const size_t at = err.find("dir=" + tmp + "/launcher_demo-");
    ASSERT_NE(at, std::string::npos) << err;
    const std::string used = err.substr(at + 4, err.find('\n', at) - at - 4);
    struct stat st{};
    EXPECT_NE(stat(used.c_str(), &st), 0) << used << " is left behind";
    EXPECT_EQ(rmdir(tmp.c_str()), 0) << "something else was left in " << tmp;

    const std::string named = path("named");
    ASSERT_EQ(mkdir(named.c_str(), 0700), 0);
    const std::string keep = "cd '" + dir_ + "' && HUX_SMOKE_FRAMES=2 HUX_TEST_HIDDEN=1 '" + ZEP_LAUNCHER_DEMO +
                             "' --dir '" + named + "' --console snes >/dev/null 2>'" + path("err.txt") + "'";
    EXPECT_EQ(std::system(keep.c_str()), 0);
    EXPECT_TRUE(file_exists(named + "/keybinds.ini")) << slurp(path("err.txt"));  // the visit wrote there
}

TEST_F(Demo, UnknownConsoleIsRefused) {
    int status = 0;
    EXPECT_EQ(run("atari", "quit", &status), "");
    EXPECT_EQ(WEXITSTATUS(status), 64);
}

}  // namespace

namespace {

// The rebind road through the real event loop: the script starts a key
// capture on input 0, a key event goes to the capture, the store writes
// keybinds.ini and the next frame's Up cell shows the key.
TEST_F(Demo, ControllerPageRebindsThroughTheEventLoop) {
    LAUNCHER_NEEDS_DISPLAY();
    const std::string before = path("before.png"), after = path("after.png");
    int status = 0;
    const std::string out = run("snes",
                                "view:controller;wait:3;shot:" + before + ";capbtn:0;wait:1;key:J;wait:3;shot:" + after +
                                    ";quit",
                                &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("[Keybinds] Wrote keybinds.ini"), std::string::npos) << out;
    const std::string ini = slurp(path("keybinds.ini"));
    const size_t p1 = ini.find("[player1]");
    ASSERT_NE(p1, std::string::npos);
    const size_t up = ini.find("\nup", p1);
    ASSERT_NE(up, std::string::npos) << ini;
    EXPECT_EQ(ini.substr(up, ini.find('\n', up + 1) - up), "\nup      = J");
    // The Up cell (top-left binding button) changed between the shots, and
    // nothing outside the binding cells did.
    int w = 0, h = 0, n = 0, w2 = 0, h2 = 0;
    unsigned char* a = stbi_load(before.c_str(), &w, &h, &n, 3);
    unsigned char* b = stbi_load(after.c_str(), &w2, &h2, &n, 3);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(w, w2);
    ASSERT_EQ(h, h2);
    int changed_top = 0, changed_rest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
            const bool diff = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 30;
            if (!diff) continue;
            if (y >= 340 && y < 400 && x < 300)
                ++changed_top;
            else
                ++changed_rest;
        }
    stbi_image_free(a);
    stbi_image_free(b);
    EXPECT_GT(changed_top, 20);
    EXPECT_EQ(changed_rest, 0);
}

// PLAY over a provider whose commit is needed and takes 1.5 s: the
// "Preparing game" window stands over the page while the commit runs, and
// a close asked for meanwhile waits for the commit to end, then quits.
TEST_F(Demo, ClosingWhilePreparingWaitsForTheCommit) {
    LAUNCHER_NEEDS_DISPLAY();
    const std::string game = path("game.sfc");
    spit(game, std::string(4096, '\x5A'));
    const std::string shot = path("prep.png");
    // PLAY sits at the bottom right of the 1100 x 880 window.
    // The commit holds until the script releases it after the close, so the
    // close always arrives while it runs, however slow the machine.
    const std::string script =
        "wait:5;click:970,818;wait:commit-started;wait:2;shot:" + shot + ";quit;signal:commit-release";
    int status = 0;
    const std::string out = run("snes", script, &status, "", "--provider slow --initial '" + game + "'");
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("result=1\n"), std::string::npos) << out << slurp(path("err.txt"));
    // The commit ran once, and to its end, before the visit returned.
    EXPECT_NE(out.find("calls=prepare:" + game + ";commit:" + game + ";committed;\n"), std::string::npos) << out;
    // The shot taken mid-commit shows the window in the middle: there the
    // pixels differ from the background at the left edge of the same row.
    int w = 0, h = 0, n = 0;
    unsigned char* img = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(img, nullptr);
    auto differing = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* a = img + (size_t(y) * size_t(w) + size_t(x)) * 3;
                const unsigned char* b = img + (size_t(y) * size_t(w) + 20) * 3;
                count += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12;
            }
        return count;
    };
    EXPECT_GT(differing(w / 2 - 180, h / 2 - 60, w / 2 + 180, h / 2 + 60), 5000) << "the Preparing game window";
    // Where the page shows the drawn cartridge, nothing is drawn meanwhile.
    EXPECT_LT(differing(160, 270, 290, 400), 100) << "the page behind it";
    stbi_image_free(img);
}

}  // namespace
