// Whole launcher frames drawn through the headless harness: the header's
// page buttons and Back targets, lobby tracking, the Mods page frame, the
// Credits page, the confirmation dialogs and the PLAY button's gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/host_table_fakes.h"
#include "launcher/imgui_harness.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/launcher_ui.h"

namespace {

// Each test sets fields on a LauncherModel, draws the whole frame into an ImGui harness, then
// checks the submitted items, the drawn text and the model fields the frame changed. One model and
// one set of fake host tables serve all the draws of a test, so a page or flag written by one
// frame is the input of the next. Clicks act on what earlier frames submitted, which is why a test
// draws before it clicks. The case tables run on that same model too, so a row has to set the
// fields it depends on.
class Frame : public ::testing::Test {
protected:
    // The width appears again as the 1280 passed to draw_launcher_frame and in the right-edge
    // checks, so all of them have to change together.
    ImguiHarness h{ImVec2(1280, 720)};
    // The tests rely on a fresh model having its dialog flags clear and showing the page whose
    // header carries the buttons.
    std::unique_ptr<LauncherModel> m{new LauncherModel()};
    ConsoleDescriptor console{};
    FakeModProvider mods;
    FakeNetplayOps net;
    LauncherTheme theme = launcher_ui_theme();

    void SetUp() override {
        m->console = &console;
        m->title = "Test Title";
        m->platform_name = "Super Test";
    }
    void draw() {
        h.frame([this] { draw_launcher_frame(m.get(), theme, 1280); });
    }
    // A failed ASSERT leaves only this helper, so the calling test carries on with its next check
    // even when the label was missing. The last draw makes the recorded items match the state
    // after the click.
    void click(const char* label) {
        ASSERT_TRUE(h.click(label)) << label;
        h.frames_until_idle([this] { draw_launcher_frame(m.get(), theme, 1280); });
        draw();
    }
    // Items submitted inside the named window (popups are windows).
    bool window_has(const char* window, const char* label) const {
        // A label matches whole or up to ImGui's "##" id suffix: "Cancel" finds "Cancel" and
        // "Cancel##x" but not "Cancelled".
        for (const HarnessItem& it : h.items())
            if (it.window == window && (it.label == label || it.label.rfind(std::string(label) + "##", 0) == 0))
                return true;
        return false;
    }
};

TEST_F(Frame, DashboardHeaderButtonsPerPort) {
    // The wanted labels are listed left to right, because the spacing loop walks them in that
    // order. The third row shows that empty credits text hides the button just as null does.
    struct Case {
        bool provider, assist;
        const char* credits;
        std::vector<std::string> want;
    } cases[] = {
        {false, false, nullptr, {"Settings"}},
        {true, false, nullptr, {"Settings", "Mods"}},
        {false, true, "", {"Settings", "Assist Tools"}},
        {true, true, "Made by us", {"Settings", "Mods", "Assist Tools", "Credits"}},
    };
    for (const Case& c : cases) {
        m->mod_provider = c.provider ? &mods.table : nullptr;
        m->assist_tools_offered = c.assist;
        m->credits_text = c.credits;
        // Measurements come from the second frame after the change, so a layout that needs one
        // frame to settle has done so.
        draw();
        draw();
        float right = 0;
        // All four labels are looked up for every row, so a button that should be hidden is
        // checked as well as those that should show.
        for (const char* label : {"Settings", "Mods", "Assist Tools", "Credits"}) {
            const bool want = std::find(c.want.begin(), c.want.end(), label) != c.want.end();
            EXPECT_EQ(h.find(label) != nullptr, want) << label;
        }
        // No frame is drawn inside this loop, so the pointer to the previous item stays usable.
        // Four buttons span 4 * 110 + 3 * 6 = 458 pixels, and a lone Settings button spans 110.
        const HarnessItem* prev = nullptr;
        for (const std::string& label : c.want) {
            const HarnessItem* it = h.find(label.c_str());
            ASSERT_NE(it, nullptr);
            EXPECT_EQ(it->rect.GetWidth(), 110.0f);
            EXPECT_EQ(it->rect.GetHeight(), 34.0f);
            if (prev) {
                EXPECT_FLOAT_EQ(it->rect.Min.x - prev->rect.Max.x, 6.0f) << label;
                EXPECT_EQ(it->rect.Min.y, prev->rect.Min.y);
            }
            prev = it;
            // Ends up as the right edge of the last button. Every row wants at least Settings, so
            // the initial 0 is always replaced.
            right = it->rect.Max.x;
        }
        // Right-aligned to the window's content edge.
        EXPECT_FLOAT_EQ(right, 1280.0f - ImGui::GetStyle().WindowPadding.x);
    }
}

TEST_F(Frame, HeaderButtonsAndBackGoWhereTheySay) {
    m->mod_provider = &mods.table;
    m->credits_text = "Thanks";
    draw();
    click("Mods");
    EXPECT_EQ(m->page, LAUNCHER_PAGE_MODS);
    // Back's target depends on the page being left: sign-in and the lobby browser return to the
    // netplay mode page, the other rows to the dashboard.
    struct Case {
        int from;
        bool netplay;
        int want;
    } cases[] = {
        {LAUNCHER_PAGE_SETTINGS, false, LAUNCHER_PAGE_DASHBOARD},
        {LAUNCHER_PAGE_CREDITS, false, LAUNCHER_PAGE_DASHBOARD},
        {LAUNCHER_PAGE_SIGN_IN, false, LAUNCHER_PAGE_NETPLAY_MODE},
        {LAUNCHER_PAGE_LOBBY_BROWSER, true, LAUNCHER_PAGE_NETPLAY_MODE},
        {LAUNCHER_PAGE_NETPLAY_MODE, true, LAUNCHER_PAGE_DASHBOARD},
        {LAUNCHER_PAGE_CONTROLLER, false, LAUNCHER_PAGE_DASHBOARD},
    };
    for (const Case& c : cases) {
        // The page is written directly instead of being reached by clicks, so the expected target
        // cannot come from a history of visited pages.
        m->page = c.from;
        m->netplay_available = c.netplay;
        draw();
        // The button is measured before the click, since clicking draws new frames and replaces
        // the items.
        const HarnessItem* back = h.find("< Back");
        ASSERT_NE(back, nullptr) << c.from;
        EXPECT_EQ(back->rect.GetWidth(), 110.0f);
        EXPECT_FLOAT_EQ(back->rect.Max.x, 1280.0f - ImGui::GetStyle().WindowPadding.x);
        click("< Back");
        EXPECT_EQ(m->page, c.want) << "from " << c.from;
    }
}

// Features the fake lists for the lobby header.
struct Features {
    // The table's callbacks are lambdas without captures, so they can reach the list only through
    // static storage. Its contents outlive a test, and a test that depends on them must assign the
    // list first.
    static std::vector<std::pair<std::string, int>>& list() {
        static std::vector<std::pair<std::string, int>> l;
        return l;
    }
    static void install(LauncherModProvider& t) {
        t.feature_count = [](void*) { return int(list().size()); };
        // Returns 0 for an index outside the list and 1 once the record is filled. Only the name,
        // cut to fit its field, and the enabled flag are written.
        t.get_feature = [](void*, int i, VarnLauncherCModFeature* out) {
            if (i < 0 || size_t(i) >= list().size()) return 0;
            std::snprintf(out->feature_name, sizeof out->feature_name, "%s", list()[size_t(i)].first.c_str());
            out->enabled = list()[size_t(i)].second;
            return 1;
        };
    }
};

TEST_F(Frame, LobbyHeaderNamesTheEnabledFeatures) {
    m->netplay_available = 1;
    net.with_lobby_state();
    // With the host reporting a lobby, the frame stays on the lobby page. At 0 the tracking would
    // move it to the browser and no lobby header would be drawn.
    net.lobby = 1;
    m->netplay_ops = &net.table;
    m->page = LAUNCHER_PAGE_LOBBY;
    // The header names the first enabled feature in list order and counts only the other enabled
    // ones. With Off disabled and Widescreen and Faster enabled, it reads "Widescreen +1 more".
    struct Case {
        bool provider;
        std::vector<std::pair<std::string, int>> features;
        const char* want;
    } cases[] = {
        {false, {}, "LOBBY"},
        {true, {}, "Mods: vanilla match"},
        {true, {{"Widescreen", 0}}, "Mods: vanilla match"},
        {true, {{"Widescreen", 1}, {"Faster", 0}}, "Mods: Widescreen"},
        {true, {{"Off", 0}, {"Widescreen", 1}, {"Faster", 1}}, "Mods: Widescreen +1 more"},
        {true, {{"A", 1}, {"B", 1}, {"C", 1}}, "Mods: A +2 more"},
    };
    Features::install(mods.table);
    for (const Case& c : cases) {
        // The callbacks read the list at each call, so replacing its contents is enough and the
        // table needs installing only once.
        Features::list() = c.features;
        m->mod_provider = c.provider ? &mods.table : nullptr;
        draw();
        EXPECT_TRUE(h.drew(c.want)) << c.want << " / " << h.drawn_text();
    }
}

TEST_F(Frame, LobbyPageFollowsTheHost) {
    m->netplay_available = 1;
    net.with_lobby_state();
    m->netplay_ops = &net.table;
    m->page = LAUNCHER_PAGE_LOBBY_BROWSER;
    draw();
    EXPECT_EQ(m->page, LAUNCHER_PAGE_LOBBY_BROWSER);
    net.lobby = 1;
    draw();
    EXPECT_EQ(m->page, LAUNCHER_PAGE_LOBBY);
    net.lobby = 0;
    // Set by hand to stand for a connection flag left over from the lobby visit.
    m->lobby_connecting = 1;
    // Earlier frames may have logged calls too, so the log is emptied to count only what the next
    // frame does.
    net.calls.clear();
    draw();
    EXPECT_EQ(m->page, LAUNCHER_PAGE_LOBBY_BROWSER);
    // The frame ended the visit's connection flag, so the browser page,
    // drawn in the same frame, connected afresh.
    EXPECT_EQ(std::count(net.calls.begin(), net.calls.end(), "connect"), 1);
    // The flag was 1 before the frame as well. The single connect call is what shows that it was
    // cleared and set again in between.
    EXPECT_EQ(m->lobby_connecting, 1);
    // Without the operation, the model's own flag decides.
    net.table.in_lobby = nullptr;
    // The fake's own lobby value is still 0 here, so the move to the lobby page can come only from
    // the model's flag.
    m->in_lobby = 1;
    draw();
    EXPECT_EQ(m->page, LAUNCHER_PAGE_LOBBY);
    m->in_lobby = 0;
    draw();
    EXPECT_EQ(m->page, LAUNCHER_PAGE_LOBBY_BROWSER);
    // Netplay not offered: no tracking at all.
    m->netplay_available = 0;
    // The same flag moved the page a few lines up. Here it must have no effect.
    m->in_lobby = 1;
    draw();
    EXPECT_EQ(m->page, LAUNCHER_PAGE_LOBBY_BROWSER);
}

TEST_F(Frame, DialogsOpenOnTheirFlagAndCancelClearsIt) {
    struct Case {
        const char* title;
        // A pointer to member lets one loop body set and read a different model flag for each row.
        uint8_t LauncherModel::*flag;
        const char* button;
    } cases[] = {
        {"Switch BIOS?", &LauncherModel::bios_switch_open, "Cancel"},
        {"BIOS not ready to Play", &LauncherModel::bios_prompt_open, "Cancel"},
        {"Optimize FMV Playback?", &LauncherModel::fmv_optimize_confirm, "Cancel"},
        {"Apply FMV Timing Opt?", &LauncherModel::fmv_timing_confirm, "Cancel"},
        {"Skip the launcher on boot?", &LauncherModel::skip_launcher_confirm, "Cancel"},
        {"Restore default settings?", &LauncherModel::restore_defaults_confirm, "Cancel"},
    };
    for (const Case& c : cases) {
        draw();
        EXPECT_FALSE(window_has(c.title, c.button)) << c.title;
        m.get()->*c.flag = 1;
        // The flag is set before the first of these frames and the items are read after the
        // second, which gives the popup a frame to open.
        draw();
        draw();
        ASSERT_TRUE(window_has(c.title, c.button)) << c.title;
        // Only one dialog at a time.
        for (const Case& o : cases)
            if (o.title != c.title) {
                // The titles are compared as pointers, which works because both rows come from the
                // same table and the texts differ.
                EXPECT_FALSE(window_has(o.title, o.button)) << o.title;
            }
        click(c.button);
        // Cancel must clear the flag itself, because a flag still set would open the dialog again
        // on a later frame.
        EXPECT_EQ(m.get()->*c.flag, 0) << c.title;
        draw();
        EXPECT_FALSE(window_has(c.title, c.button)) << c.title;
    }
}

// Covers the opposite direction from a button press: code outside the dialog clears the flag, and
// the popup has to follow.
TEST_F(Frame, DialogClosesWhenItsFlagIsCleared) {
    m->restore_defaults_confirm = 1;
    draw();
    draw();
    ASSERT_TRUE(window_has("Restore default settings?", "Restore Defaults"));
    m->restore_defaults_confirm = 0;
    draw();
    draw();
    EXPECT_FALSE(window_has("Restore default settings?", "Restore Defaults"));
}

// The built-in browser's dialog carries the request's title in its title
// bar (it was blank), and its id does not change with the title.
TEST_F(Frame, BrowserDialogTitleIsTheRequests) {
    // This is a reference to state shared by the whole process, so it is reset both before use and
    // at the end of the test.
    BrowserState& b = browser_state();
    b = BrowserState{};
    b.open = 1;
    std::snprintf(b.title, sizeof b.title, "%s", "Select PlayStation BIOS");
    draw();
    draw();
    // ImGui takes a window's id only from "###" onwards, so the title in front can vary while the
    // id stays the same. The harness reports the full name, both parts included.
    const std::string want = "Select PlayStation BIOS###builtin_picker_modal";
    bool titled = false;
    for (const HarnessItem& it : h.items()) titled = titled || it.window == want;
    EXPECT_TRUE(titled);
    EXPECT_TRUE(h.drew("Select PlayStation BIOS"));
    b.open = 0;
    draw();
    for (const HarnessItem& it : h.items()) EXPECT_NE(it.window, want);
    // Restores the defaults so that this title does not carry over into later tests.
    b = BrowserState{};
}

TEST_F(Frame, ModsPageFrame) {
    LauncherDescriptor d{};
    d.rom_patch = 1;
    m->descriptor = &d;
    m->page = LAUNCHER_PAGE_MODS;
    // Without a provider: only the patch block, when offered.
    m->rom_patch_offered = 1;
    draw();
    EXPECT_NE(h.find("Enable ROM patch"), nullptr);
    EXPECT_TRUE(h.drew("No patch selected"));
    const HarnessItem* clear = h.find("Clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->disabled());  // nothing to clear yet
    EXPECT_EQ(h.find("Features"), nullptr);
    std::snprintf(m->settings.rom_patch_path, sizeof m->settings.rom_patch_path, "%s", "/patches/fix.ips");
    m->settings.rom_patch_enabled = 1;
    draw();
    // Looked up again because the earlier pointer belongs to the items of a previous frame.
    ASSERT_NE(h.find("Clear"), nullptr);
    EXPECT_FALSE(h.find("Clear")->disabled());
    click("Clear");
    EXPECT_STREQ(m->settings.rom_patch_path, "");
    // The descriptor still has rom_patch set, so clearing this flag alone must be enough to remove
    // the block.
    m->rom_patch_offered = 0;
    draw();
    EXPECT_EQ(h.find("Enable ROM patch"), nullptr);

    // With a provider: failed-package header, then the tabs.
    m->mod_provider = &mods.table;
    mods.with_launch_slots();
    struct Case {
        int failed;
        const char* header;
    } cases[] = {{1, "1 mod package could not be loaded"}, {3, "3 mod packages could not be loaded"}, {0, nullptr}};
    // Writes by raw offset: 160 bytes of text from byte 4, then 736 bytes from 164, ending at 900.
    // These numbers are tied to the record's layout and must change with it.
    mods.table.get_failed_package = [](void*, int i, VarnLauncherCModFailedPackage* out) {
        char* rec = reinterpret_cast<char*>(out);
        std::snprintf(rec + 4, 160, "manifest line %d", i);
        std::memset(rec + 164, 'w', 736);  // unterminated: must be cut at the record's end
        return 1;
    };
    for (const Case& c : cases) {
        mods.failed_packages = c.failed;
        draw();
        if (c.header) {
            EXPECT_NE(h.find(c.header), nullptr) << c.header;
        } else {
            // A count of zero must give no header at all, not the plural wording with a 0 in it.
            EXPECT_EQ(h.find("0 mod packages could not be loaded"), nullptr);
        }
    }
    mods.failed_packages = 1;
    draw();
    click("1 mod package could not be loaded");
    EXPECT_TRUE(h.drew("manifest line 0"));
    // Without the feature operations, the tab is forced to packages.
    m->mods_view = 0;
    draw();
    EXPECT_EQ(h.find("Features"), nullptr);
    EXPECT_EQ(m->mods_view, 1);
    Features::install(mods.table);
    // Returning 0 means no option was filled in, so the features are listed without options.
    mods.table.get_option = [](void*, const char*, const char*, int, VarnLauncherCModOption*) { return 0; };
    mods.table.set_feature_enabled = [](void*, const char*, const char*, int) { return 1; };
    mods.table.set_option_text = [](void*, const char*, const char*, const char*, const char*) { return 1; };
    draw();
    ASSERT_NE(h.find("Features"), nullptr);
    // The view is still 1 from the forced switch above, so reaching 0 proves that the click
    // changed it.
    click("Features");
    EXPECT_EQ(m->mods_view, 0);
}

TEST_F(Frame, CreditsTextOrItsFallback) {
    m->page = LAUNCHER_PAGE_CREDITS;
    m->credits_text = "Code by the team";
    draw();
    draw();  // the page sizes itself to its text on the frame after
    EXPECT_TRUE(h.drew("CREDITS"));
    EXPECT_TRUE(h.drew("Code by the team"));
    m->credits_text = "";
    draw();
    draw();
    EXPECT_TRUE(h.drew("Credits have not been supplied for this title."));
}

TEST_F(Frame, TitleAndPlatformName) {
    draw();
    EXPECT_TRUE(h.drew("Test Title"));
    EXPECT_TRUE(h.drew("Super Test"));
    // A missing title is drawn as the text "(null)" and must not stop the frame.
    m->title = nullptr;
    draw();
    EXPECT_TRUE(h.drew("(null)"));
}

TEST_F(Frame, PlayIsDisabledUntilTheGameIsReady) {
    draw();
    const HarnessItem* play = h.find("##play");
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->disabled());
    EXPECT_EQ(play->rect.GetWidth(), 210.0f);
    EXPECT_EQ(play->rect.GetHeight(), 46.0f);
    // Clicks the point under the button, so the press really lands on it while it is disabled. The
    // launch state must then stay 0.
    h.click(play->centre());
    h.frames_until_idle([this] { draw_launcher_frame(m.get(), theme, 1280); });
    EXPECT_EQ(m->launch_state, 0);
    // With a game running, the same page offers RESUME and QUIT GAME, and quitting is reported as
    // launch state 2.
    m->in_game = 1;
    draw();
    EXPECT_TRUE(h.drew("RESUME"));
    click("QUIT GAME");
    EXPECT_EQ(m->launch_state, 2);
}

}  // namespace
