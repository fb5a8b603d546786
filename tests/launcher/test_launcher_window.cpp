// The launcher entry without a window: launcher-window.ini, the palettes,
// the status file, the launch-record hand-off over fake host tables, and
// the window's two fits.
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_mod_provider.h"
#include "launcher/launcher_netplay_ops.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_settings.h"
#include "launcher_test_util.h"

namespace {

// ---- launcher-window.ini ---------------------------------------------------------

TEST(LauncherWindowIni, Values) {
    // Both numbers must lie in 200 to 16384, as bare digits right after the equals sign: 199,
    // 16385, a sign, a "px" suffix or a leading blank spoils the line, while trailing blanks, a
    // tab or a CR do not. A bad line is skipped, not fatal, so 900 followed by "bad" stays 900 and
    // a later good 1000 replaces it. If either side ends up without a good value, both fall back
    // to 1100 x 880.
    struct Case {
        const char* text;
        int w, h;
    } cases[] = {
        {"logical_width=900\nlogical_height=700\n", 900, 700},
        {"# c\nlogical_width=900 \t\r\nlogical_height=700", 900, 700},
        {"logical_width=199\nlogical_height=700\n", 1100, 880},
        {"logical_width=16385\nlogical_height=700\n", 1100, 880},
        {"logical_width=900px\nlogical_height=700\n", 1100, 880},
        {"logical_width=200\nlogical_height=16384\n", 200, 16384},
        {"logical_width=900\n", 1100, 880},  // both or neither
        {"logical_width=900\nlogical_height=700\nlogical_width=1000\n", 1000, 700},
        {"logical_width=900\nlogical_height=700\nlogical_width=bad\n", 900, 700},
        {"logical_width=-900\nlogical_height=700\n", 1100, 880},
        {"logical_width=+900\nlogical_height=700\n", 1100, 880},
        {" logical_width=900\nlogical_height=700\n", 1100, 880},
        {"logical_width=99999999999999999999\nlogical_height=700\n", 1100, 880},
        {"", 1100, 880},
    };
    for (const Case& c : cases) {
        // Zero is outside the accepted range, so the rows that expect 1100 x 880 also prove that
        // the parser writes its defaults itself and does not leave the caller's values in place.
        int w = 0, h = 0;
        launcher_window_ini_parse(c.text, strlen(c.text), &w, &h);
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
    // A line longer than 255 characters reads on as the next line.
    std::string long_line = std::string(255, '#') + "logical_width=640\nlogical_height=480\n";
    int w = 0, h = 0;
    // The first 255 '#' form one comment line and the rest starts a new one, so the width is seen.
    // Were the tail dropped with the comment, the width would be missing and the result would be
    // 1100 x 880.
    launcher_window_ini_parse(long_line.data(), long_line.size(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(launcher_window_ini_text(640, 480),
              "# Launcher dimensions in logical UI units.\nlogical_width=640\nlogical_height=480\n");
}

TEST(LauncherWindowIni, PathBesideTheConfig) {
    // Both paths straddle the length limit. The out buffer below holds 1100 bytes, more than
    // either result needs, so a refusal comes from the function's own limit and not from the space
    // offered here.
    const std::string deep = "/" + std::string(1004, 'd') + "/c.ini";  // folder of 1006 bytes: 1027 > 1024
    const std::string fits = "/" + std::string(1001, 'd') + "/c.ini";  // 1003 + 21 = 1024
    // The folder is cut at the last separator of either kind, so the mixed "a\\b/c\\config.ini"
    // keeps everything up to the final backslash. A bare file name has no folder and gives a bare
    // result; a null or empty config path gives none.
    struct Case {
        const char* config;  // null: no descriptor
        bool descriptor;
        const char* expect;  // null: no file
    } cases[] = {
        {nullptr, false, nullptr},
        {nullptr, true, nullptr},
        {"", true, nullptr},
        {"config.ini", true, "launcher-window.ini"},
        {"/home/u/.cfg/config.ini", true, "/home/u/.cfg/launcher-window.ini"},
        {"C:\\games\\x\\config.ini", true, "C:\\games\\x\\launcher-window.ini"},
        {"a\\b/c\\config.ini", true, "a\\b/c\\launcher-window.ini"},
        {deep.c_str(), true, nullptr},
    };
    for (const Case& c : cases) {
        LauncherDescriptor d = {};
        d.config_path = c.config;
        char out[1100];
        const bool ok = launcher_window_ini_path(c.descriptor ? &d : nullptr, out);
        EXPECT_EQ(ok, c.expect != nullptr) << (c.config ? c.config : "(null)");
        // After a refusal the content of the buffer is not part of the contract tested here, so it
        // is compared only when a path is expected.
        if (c.expect) {
            EXPECT_STREQ(out, c.expect);
        }
    }
    LauncherDescriptor d = {};
    d.config_path = fits.c_str();
    char out[1100];
    EXPECT_TRUE(launcher_window_ini_path(&d, out));
}

// ---- palettes ---------------------------------------------------------------------

TEST(LauncherTheme, FamilyTagPicksThePalette) {
    // Tags match as a whole and without regard to case: "gBa" finds its palette, but the prefix
    // "N6" and the unlisted "snes" get the same default as null and the empty tag. The numbers are
    // compared exactly, so a palette edit must change the matching literal here too.
    struct Case {
        const char* tag;
        LauncherColor accent;
        int scanlines;
    } cases[] = {
        {nullptr, {0.604f, 0.361f, 1.0f, 1}, 1},  {"", {0.604f, 0.361f, 1.0f, 1}, 1},
        {"psx", {0.18f, 0.49f, 1.0f, 1}, 0},      {"GBX", {0.545f, 0.675f, 0.059f, 1}, 0},
        {"gb", {0.545f, 0.675f, 0.059f, 1}, 0},   {"gBa", {0.463f, 0.427f, 0.945f, 1}, 0},
        {"GBC", {0.859f, 0.239f, 0.616f, 1}, 0},  {"genesis", {0.09f, 0.635f, 0.902f, 1}, 1},
        {"N64", {0.878f, 0.227f, 0.184f, 1}, 0},  {"nds", {0.078f, 0.788f, 0.886f, 1}, 0},
        {"NES", {0.898f, 0.196f, 0.153f, 1}, 1},  {"N6", {0.604f, 0.361f, 1.0f, 1}, 1},
        {"snes", {0.604f, 0.361f, 1.0f, 1}, 1},
    };
    for (const Case& c : cases) {
        const LauncherTheme t = launcher_theme_for_family(c.tag);
        SCOPED_TRACE(c.tag ? c.tag : "(null)");
        EXPECT_EQ(t.accent.r, c.accent.r);
        EXPECT_EQ(t.accent.g, c.accent.g);
        EXPECT_EQ(t.accent.b, c.accent.b);
        EXPECT_EQ(t.scanlines, c.scanlines);
        // Shared by every palette.
        EXPECT_EQ(t.good.r, 0.275f);
        EXPECT_EQ(t.warn.g, 0.698f);
        EXPECT_EQ(t.focus.b, 0.902f);
        EXPECT_EQ(t.shade.a, 0.18f);
        EXPECT_EQ(t.shade.r, 0.0f);
        EXPECT_EQ(t.background.a, 1.0f);
        EXPECT_EQ(t.space[2], 16.0f);
        EXPECT_EQ(t.metric[3], 18.0f);
        EXPECT_EQ(t.row_height, 34.0f);
        EXPECT_EQ(t.label_size, 13.0f);
        EXPECT_EQ(t.ring, 2.5f);
    }
    // A few rows where palettes differ in one role only.
    EXPECT_EQ(launcher_theme_for_family("gb").on_accent.r, 0.043f);
    EXPECT_EQ(launcher_theme_for_family("nds").on_accent.g, 0.043f);
    EXPECT_EQ(launcher_theme_for_family("n64").brand.b, 0.878f);
    EXPECT_EQ(launcher_theme_for_family("gbc").brand.r, 0.604f);
    EXPECT_EQ(launcher_theme_for_family(nullptr).background.b, 0.086f);
    EXPECT_EQ(launcher_theme_for_family("nes").text_dim.b, 0.588f);
}

TEST(LauncherEntry, SmallTexts) {
    EXPECT_STREQ(launcher_text(nullptr), "");
    const char* s = "Play";
    // Compares addresses, not characters: a non-null text must come back as the same pointer, not
    // as a copy.
    EXPECT_EQ(launcher_text(s), s);
    EXPECT_STREQ(launcher_default_language(), "en");
    launcher_set_host_sdl(true);  // the host keeps SDL: closing the window leaves it up
    EXPECT_FALSE(platform_quits_sdl());
    // The flag outlives this test because it is shared by the whole process. Setting it back to
    // false both checks the other answer and restores the state for tests that run later.
    launcher_set_host_sdl(false);
    EXPECT_TRUE(platform_quits_sdl());
    char buf[8] = "x";
    EXPECT_FALSE(launcher_resume_path(buf, sizeof buf));  // nothing stored
    // A null buffer must be refused even though the size claims 8 bytes. The "x" checked next
    // shows that the earlier refusal wrote nothing into the real buffer.
    EXPECT_FALSE(launcher_resume_path(nullptr, 8));
    EXPECT_STREQ(buf, "x");
}

TEST(LauncherStatus, Texts) {
    EXPECT_EQ(launcher_status_text(nullptr), "{\"ok\":true}\n");
    EXPECT_EQ(launcher_status_text(nullptr).size(), 12u);
    // Each control byte becomes one space, so the newline and the 0x01 both turn into blanks;
    // quotes and backslashes get a backslash, and the two UTF-8 bytes pass through unchanged. The
    // text therefore stays on one line.
    EXPECT_EQ(launcher_status_text("a\nb\"c\\d\x01\xC3\xA9"), "{\"ok\":false,\"why\":\"a b\\\"c\\\\d \xC3\xA9\"}\n");
}

// ---- the hand-off -------------------------------------------------------------------

struct FakeHost {
    // The defaults describe a host that accepts everything, so a test changes only the answer it
    // wants to go wrong. Mind the polarity: parsing succeeds with 0, while the session and clear
    // calls succeed with 1.
    int parse_result = 0;
    const char* parse_error = "";
    int session_result = 1;
    uint32_t active = 1;
    const char* last_error = nullptr;
    int clear_result = 1;
    int committed = 0;
    std::string parsed;
    // Starts as a text no caller passes, so that a clear with an empty path can be told from no
    // clear at all.
    std::string cleared_for = "(not called)";
};

int fake_parse(void* u, const char* text, char* error, int size) {
    auto* h = static_cast<FakeHost*>(u);
    // Assigning to a string reads up to the terminating zero, so the hand-off has to terminate the
    // record it loaded. The size check in LargestRecordIsRead rests on this.
    h->parsed = text;
    snprintf(error, static_cast<size_t>(size), "%s", h->parse_error);
    return h->parse_result;
}
int fake_session(void* u, NetplayMatchInfo* out) {
    auto* h = static_cast<FakeHost*>(u);
    // The match is filled in even when the result is 0. The failure cases can thus prove that the
    // hand-off does not let 4242 leak into the settings of a refused match.
    out->active = h->active;
    out->local_slot = 1;
    out->match_number = 4242;
    out->host_data[0] = 0x5A;
    return h->session_result;
}
const char* fake_last_error(void* u) { return static_cast<FakeHost*>(u)->last_error; }
void fake_committed(void* u) { ++static_cast<FakeHost*>(u)->committed; }
int fake_clear(void* u, const char* media) {
    auto* h = static_cast<FakeHost*>(u);
    // A null pointer must not arrive here, since a string cannot be assigned from null; the
    // hand-off passes "" when there is no initial path.
    h->cleared_for = media;
    return h->clear_result;
}

// Runs the hand-off against the fake tables, with a record file in the temporary folder. Members
// are public because the setup lambdas in Failures reach them through a Handoff reference, which
// protected access would not allow from the derived test class.
class Handoff : public TempDirTest {
public:
    void SetUp() override {
        TempDirTest::SetUp();
        reset();
    }
    // Called before each test and again before each failure case. The tables hold the address of
    // host_, so the fake is overwritten in place and one case's changes do not reach the next.
    void reset() {
        host_ = FakeHost{};
        ops_ = LauncherNetplayOps{};
        ops_.user = &host_;
        ops_.parse_launch_record = fake_parse;
        ops_.session_info = fake_session;
        ops_.last_error = fake_last_error;
        ops_.launch_committed = fake_committed;
        mods_ = LauncherModProvider{};
        mods_.user = &host_;
        mods_.clear_for_match = fake_clear;
        d_ = LauncherDescriptor{};
        d_.netplay_ops = &ops_;
        d_.mod_provider = &mods_;
        settings_ = LauncherSettings{};
        // A marker: volume has nothing to do with the match, so 77 must survive both success and
        // failure.
        settings_.volume = 77;
        record_ = path("match.rec");
        // The "folder" case leaves a directory under this name, which has to go before the record
        // can be written. The old status file goes too, or a case that wrote none could pass on
        // the previous one's text.
        std::filesystem::remove_all(record_);
        std::filesystem::remove(record_ + ".status");
        spit(record_, "record-text");
    }
    int run(const char* initial = "/games/g.sfc") {
        // Puts "x" in the out path, so a failure that leaves it alone can be told from one that
        // empties it.
        out_[0] = 'x';
        out_[1] = 0;
        testing::internal::CaptureStderr();
        const int r = launcher_netplay_handoff(record_.c_str(), &settings_, &d_, initial, out_, sizeof out_);
        err_ = testing::internal::GetCapturedStderr();
        return r;
    }
    std::string status() { return slurp(record_ + ".status"); }
    FakeHost host_;
    LauncherNetplayOps ops_;
    LauncherModProvider mods_;
    LauncherDescriptor d_;
    LauncherSettings settings_;
    std::string record_, err_;
    char out_[512];
};

TEST_F(Handoff, SettlesTheMatch) {
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(host_.parsed, "record-text");
    EXPECT_EQ(host_.cleared_for, "/games/g.sfc");
    EXPECT_EQ(host_.committed, 1);
    EXPECT_EQ(settings_.netplay_match.match_number, 4242u);
    EXPECT_EQ(settings_.netplay_match.host_data[0], 0x5A);
    EXPECT_EQ(settings_.volume, 77);
    EXPECT_STREQ(out_, "/games/g.sfc");
    EXPECT_EQ(status(), "{\"ok\":true}\n");
    EXPECT_EQ(err_, "netplay handoff: " + record_ + " -> session 4242, slot 1\n");
    // A null initial path: the out path and the mod clear get "".
    EXPECT_EQ(run(nullptr), 0);
    EXPECT_STREQ(out_, "");
    EXPECT_EQ(host_.cleared_for, "");
    // An out path too small for the initial path is left empty, not cut.
    char small[8] = "x";
    testing::internal::CaptureStderr();
    // The path needs 13 bytes with its terminator and the buffer has 8. That is only reported on
    // stderr: the match still counts as settled and the result stays 0.
    EXPECT_EQ(launcher_netplay_handoff(record_.c_str(), &settings_, &d_, "/games/g.sfc", small, sizeof small), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[launcher] the launch path does not fit"), std::string::npos);
    EXPECT_STREQ(small, "");
}

TEST_F(Handoff, Failures) {
    const std::string R = record_;
    struct Case {
        const char* name;
        std::function<void(Handoff&)> setup;
        std::string why;
    } cases[] = {
        {"no table", [](Handoff& t) { t.d_.netplay_ops = nullptr; },
         "this build of the game cannot start a match it did not negotiate itself; update the game"},
        {"no session slot", [](Handoff& t) { t.ops_.session_info = nullptr; },
         "this build of the game cannot start a match it did not negotiate itself; update the game"},
        {"missing", [](Handoff& t) { std::remove(t.record_.c_str()); }, "cannot read the launch record " + R},
        {"folder", [](Handoff& t) { std::remove(t.record_.c_str()); mkdir(t.record_.c_str(), 0755); },
         "cannot read the launch record " + R},
        {"empty", [](Handoff& t) { spit(t.record_, ""); }, "the launch record " + R + " is empty or too large"},
        {"too large", [](Handoff& t) { spit(t.record_, std::string(4194305, 'r')); },
         "the launch record " + R + " is empty or too large"},
        {"refused with text", [](Handoff& t) { t.host_.parse_result = 3; t.host_.parse_error = "bad \"seat\"\n"; },
         "bad \"seat\"\n"},
        {"refused without text", [](Handoff& t) { t.host_.parse_result = -1; }, "the game refused the launch record"},
        {"no session", [](Handoff& t) { t.host_.session_result = 0; }, "the game could not settle the match"},
        {"inactive, last error", [](Handoff& t) { t.host_.active = 0; t.host_.last_error = "LOBBY_GONE"; },
         "the game could not settle the match: LOBBY_GONE"},
        {"inactive, empty error", [](Handoff& t) { t.host_.active = 0; t.host_.last_error = ""; },
         "the game could not settle the match"},
        {"mods", [](Handoff& t) { t.host_.clear_result = 0; }, "the game's mods could not be cleared for the match"},
    };
    // Whatever step fails, the caller sees the same picture: result 1, settings and out path as
    // they were, and no commit. The "mods" case fails after the session was settled, so the match
    // may reach the settings and the commit may happen only once the mods are cleared.
    for (const Case& c : cases) {
        reset();
        c.setup(*this);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(), 1);
        // The reason goes to stderr raw but to the status file escaped: the refusal text ending in
        // a newline prints two newlines here, while in the file its quotes are escaped and the
        // newline is a space.
        EXPECT_EQ(err_, "netplay handoff: " + c.why + "\n");
        if (std::string(c.name) != "folder") {
            EXPECT_EQ(status(), launcher_status_text(c.why.c_str()));
        }
        EXPECT_EQ(settings_.netplay_match.match_number, 0u);
        EXPECT_EQ(settings_.volume, 77);
        EXPECT_EQ(host_.committed, 0);
        EXPECT_STREQ(out_, "x");
    }
}

TEST_F(Handoff, LargestRecordIsRead) {
    // Exactly 4 MiB is still accepted; one byte more is the "too large" case above.
    spit(record_, std::string(4194304, 'r'));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(host_.parsed.size(), 4194304u);
}

TEST_F(Handoff, ThroughRunWindowTheVariableIsRemoved) {
    setenv("VARN_NETPLAY_LAUNCH", record_.c_str(), 1);
    // The self-test is looked at before the hand-off, so a value left in the environment would
    // keep this test from reaching it.
    unsetenv("VARN_UI_PICKER_SELFTEST");
    char out[512];
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_window(nullptr, &settings_, &d_, "/g.sfc", out, sizeof out), LAUNCHER_PLAY);
    // The text is not needed, but the capture has to be ended before the next one starts, as
    // googletest allows one capture per stream at a time.
    testing::internal::GetCapturedStderr();
    // With the variable gone, a later run_window in this process does not repeat the match, which
    // is why it is set again below.
    EXPECT_EQ(getenv("VARN_NETPLAY_LAUNCH"), nullptr);
    EXPECT_STREQ(out, "/g.sfc");
    // Without a descriptor the hand-off fails and the settings stay.
    setenv("VARN_NETPLAY_LAUNCH", record_.c_str(), 1);
    // The first run left 4242 here, so 9 shows that a failed hand-off keeps the earlier match and
    // neither clears nor replaces it.
    settings_.netplay_match.match_number = 9;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_window(nullptr, &settings_, nullptr, nullptr, out, sizeof out), LAUNCHER_QUIT);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings_.netplay_match.match_number, 9u);
}

TEST_F(Handoff, SelfTestComesFirst) {
    setenv("VARN_UI_PICKER_SELFTEST", "1", 1);
    setenv("VARN_NETPLAY_LAUNCH", record_.c_str(), 1);
    const char* old_path = getenv("PATH");
    // Copied before PATH is changed, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = old_path ? old_path : "";
    setenv("PATH", dir_.c_str(), 1);  // no picker programs
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_window(nullptr, &settings_, &d_, nullptr, nullptr, 0), LAUNCHER_NO_WINDOW);
    testing::internal::GetCapturedStdout();
    setenv("PATH", saved.c_str(), 1);
    // The environment belongs to the whole process; left set, these would divert later tests that
    // call run_window.
    unsetenv("VARN_UI_PICKER_SELFTEST");
    unsetenv("VARN_NETPLAY_LAUNCH");
    // Every checked hand-off outcome writes a status file, so its absence shows that the hand-off
    // was not started although its variable was set.
    EXPECT_FALSE(file_exists(record_ + ".status"));
}

// ---- the fits ---------------------------------------------------------------------

TEST(LauncherFit, FirstFit) {
    // The height gives up 64 and the width follows at 1100:880, so 1280 x 720 gives 656 high and
    // 656 x 1.25 = 820 wide. The size never grows past 1100 x 880, and a hopelessly narrow 60 x
    // 4000 is treated like no area at all.
    struct Case {
        int aw, ah;  // usable area, 0: none
        int w, h;
    } cases[] = {
        {1280, 720, 820, 656}, {1024, 768, 880, 704}, {1920, 1080, 1100, 880},
        {700, 500, 545, 436},  {0, 0, 1100, 880},     {60, 4000, 1100, 880},
    };
    for (const Case& c : cases) {
        PlatformArea a = {c.aw > 0, 0, 0, c.aw, c.ah};
        int w = 0, h = 0;
        platform_first_fit(1100, 880, a, &w, &h);
        EXPECT_EQ(w, c.w) << c.aw << "x" << c.ah;
        EXPECT_EQ(h, c.h) << c.aw << "x" << c.ah;
    }
}

TEST(LauncherFit, SecondFit) {
    const int none[4] = {0, 0, 0, 0};
    const int borders[4] = {30, 2, 4, 2};  // top, left, bottom, right
    // No usable area: only a scaled window is resized and centred.
    PlatformSecondFit f = platform_second_fit(1100, 880, 1.0f, PlatformArea{}, none);
    EXPECT_FALSE(f.set_size);
    f = platform_second_fit(1100, 880, 2.0f, PlatformArea{}, none);
    EXPECT_TRUE(f.set_size && f.centre);
    EXPECT_EQ(f.w, 2200);
    EXPECT_EQ(f.h, 1760);
    // Fits the room: placed in the middle of the area, past the borders.
    f = platform_second_fit(1100, 880, 1.0f, PlatformArea{true, 100, 50, 1920, 1080}, borders);
    EXPECT_TRUE(f.set_size && f.place);
    EXPECT_FALSE(f.maximize);
    EXPECT_EQ(f.w, 1100);
    // The borders count as part of the window: x is 102 + 816 / 2 = 510, and y is 80 + 166 / 2 =
    // 163, where 34 is the top and bottom border together.
    EXPECT_EQ(f.x, 100 + 2 + (1920 - 1100 - 4) / 2);
    EXPECT_EQ(f.y, 50 + 30 + (1080 - 880 - 34) / 2);
    // Too big: clipped to the room (margin 2 x 16) and maximised.
    f = platform_second_fit(1100, 880, 1.0f, PlatformArea{true, 0, 0, 1024, 768}, borders);
    EXPECT_TRUE(f.maximize);
    // Gives 988 x 702, both below the wanted size. The position is worked out from the clipped
    // width, so x is 2 + 32 / 2 = 18.
    EXPECT_EQ(f.w, 1024 - 4 - 32);
    EXPECT_EQ(f.h, 768 - 34 - 32);
    EXPECT_EQ(f.x, 2 + (1024 - f.w - 4) / 2);
}

TEST(LauncherFit, ForcedBounds) {
    // The whole text must be two positive numbers joined by "x"; a zero, a sign, a missing side or
    // trailing characters make the area invalid, as does null.
    struct Case {
        const char* text;
        bool valid;
        int w, h;
    } cases[] = {{"800x600", true, 800, 600}, {"800x0", false, 0, 0}, {"x600", false, 0, 0},
                 {"-5x600", false, 0, 0},     {"800x600junk", false, 0, 0}, {nullptr, false, 0, 0}};
    for (const Case& c : cases) {
        const PlatformArea a = platform_parse_bounds(c.text);
        EXPECT_EQ(a.valid, c.valid) << (c.text ? c.text : "(null)");
        if (c.valid) {
            EXPECT_EQ(a.w, c.w);
            EXPECT_EQ(a.h, c.h);
            EXPECT_EQ(a.x, 0);
        }
    }
}

}  // namespace
