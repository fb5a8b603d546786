// The Mods views and the resource prompts through the harness over the
// data-driven fake: lists, searches, groups, work-in-progress rules,
// "Disable all" with its rollback, the authors line and links, file rows,
// the camera notice, and the packages view's versions and removal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/imgui_harness.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/mod_provider_fake.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"
#include "mod_page_fixture.h"

namespace {

// The opener is installed as a plain function with no object behind it, so what it receives goes
// to this file-wide list, emptied before each test.
std::vector<std::string> g_opened;
bool record_open(const char* url) {
    g_opened.push_back(url);
    return true;
}

// Draws the Mods view over the fake provider. File requests stay in the browser state until the
// test answers them with `picker_deliver_result`, where a null path means cancel.
class ModPages : public ::testing::Test {
protected:
    ImguiHarness h{ImVec2(1280, 800)};
    std::unique_ptr<LauncherModel> m{new LauncherModel()};
    FakeModData fake;
    LauncherTheme theme = launcher_ui_theme();
    bool packages_view = false;

    void SetUp() override {
        // Requests land in the built-in browser's state, where the test reads
        // and answers them.
        setenv("VARN_UI_BUILTIN_FILE_PICKER", "1", 1);
        // This state outlives a test, so it is reset before and after: a prompt left open by one
        // test must not look like the next one's.
        browser_state() = BrowserState{};
        m->mod_provider = &fake.table;
        g_opened.clear();
        mod_set_url_opener(record_open);
    }
    void TearDown() override {
        browser_state() = BrowserState{};
        mod_set_url_opener(nullptr);
    }
    // `packages_view` is read at each draw, so a test chooses the view by setting the flag before
    // its first frame.
    PageDriver page{h, [this] { draw_mods_view(m.get(), theme, packages_view); }};
    void body() { page.body(); }
    void draw() { page.draw(); }
    void settle() { page.settle(); }
    void click(const char* label, int nth = 0) { page.click(label, nth); }
    // Centre of the first glyph of the nth occurrence of `text` (no spaces).
    bool glyph_at(const char* text, ImVec2* out, int nth = 0) const {
        // The byte offset in this string is used as an index into the glyph list. That holds only
        // while the characters before the match take one byte each.
        const std::string all = h.drawn_text();
        size_t at = all.find(text);
        while (at != std::string::npos && nth-- > 0) at = all.find(text, at + 1);
        if (at == std::string::npos) return false;
        *out = ImVec2(h.glyphs()[at].pos.x + 3, h.glyphs()[at].pos.y + 6);
        return true;
    }
    // Draws first so the glyph positions are current, and settles afterwards so the effect of the
    // click is visible. A failed assertion here leaves only this helper; the calling test goes on.
    void click_text(const char* text, int nth = 0) {
        draw();
        ImVec2 at;
        ASSERT_TRUE(glyph_at(text, &at, nth)) << text << " in " << h.drawn_text();
        h.click(at);
        settle();
    }
    // Where the first glyph run of `text` starts (y), or -1.
    float text_y(const char* text) const {
        const std::string all = h.drawn_text();
        const size_t at = all.find(text);
        // A missing text gives -1, which is smaller than a real position, so a test that orders
        // two texts must also make sure that the first was found.
        if (at == std::string::npos) return -1;
        // drawn_text is UTF-8 of one code point per glyph; these texts are ASCII.
        return h.glyphs()[at].pos.y;
    }
};

// ---- resource prompts ------------------------------------------------------

TEST_F(ModPages, SwitchingOnAsksOnlyForTheRequiredMissingResource) {
    fake.add_feature("p", "f", "Needs files");
    // Three states in one list: optional and missing, required with a path, required and missing.
    // Only the last may open a prompt.
    fake.resources["p/f"] = {FakeModData::resource("a", "A file", 0), FakeModData::resource("b", "B file", 1, "/x/b.bin"),
                             FakeModData::resource("c", "C file", 1)};
    click("##enabled");
    // The switch reaches the provider even though a required file is still missing; the prompt
    // comes on top of it.
    EXPECT_TRUE(fake.called("enabled:p/f=1"));
    BrowserState& b = browser_state();
    ASSERT_TRUE(b.open);
    EXPECT_STREQ(b.title, "C file");
    EXPECT_EQ(b.kind, PICKER_OPEN);
    // Stands for the user choosing a file. The completion passes the path to the provider, sets
    // the status, and then looks for the next missing resource.
    picker_deliver_result("/home/u/c.bin");
    EXPECT_TRUE(fake.called("pick:p/f/c=/home/u/c.bin"));
    EXPECT_STREQ(m->mod_status, "C file verified. Changes apply on PLAY.");
    EXPECT_FALSE(browser_state().open);  // the walk is over
}

TEST_F(ModPages, WalkContinuesAfterAnAcceptedPickAndStopsOnCancel) {
    fake.add_feature("p", "f", "Two files");
    fake.resources["p/f"] = {FakeModData::resource("one", "First", 1), FakeModData::resource("two", "Second", 1)};
    prompt_missing_mod_resources(m.get(), "p", "f", 0);
    ASSERT_STREQ(browser_state().title, "First");
    picker_deliver_result("/a/1.bin");
    // The accepted pick has filled the first resource, so the walk goes on by itself with the
    // second.
    ASSERT_TRUE(browser_state().open);
    EXPECT_STREQ(browser_state().title, "Second");
    // Cancelling ends the walk. The status names the resource that was left open, so the user can
    // find it under Files.
    picker_deliver_result(nullptr);
    EXPECT_STREQ(m->mod_status, "Second not selected. Select it under Files before PLAY.");
    EXPECT_FALSE(browser_state().open);

    // A refused path ends the walk with the failure report.
    fake.resources["p/f"] = {FakeModData::resource("one", "First", 1), FakeModData::resource("two", "Second", 1)};
    // Zero makes the fake refuse the path. The second resource is still missing, but it is not
    // asked for after a refusal.
    fake.pick_answer = 0;
    fake.last_error = "wrong file";
    prompt_missing_mod_resources(m.get(), "p", "f", 0);
    picker_deliver_result("/a/bad.bin");
    EXPECT_STREQ(m->mod_status, "wrong file");
    EXPECT_FALSE(browser_state().open);
}

TEST_F(ModPages, PickerKindsPatternsAndFilterLabel) {
    // The kind is compared exactly: a capital or a trailing space is enough to get the file
    // picker. Patterns are split at commas and empty pieces dropped, but blanks are kept, so
    // ",,*.a, *.b" gives "*.a" and " *.b". A folder request carries no patterns.
    struct Case {
        const char* kind;
        const char* patterns;
        const char* description;
        PickerKind want_kind;
        std::vector<std::string> want_patterns;
    } cases[] = {
        {"folder", "*.bin", "", PICKER_FOLDER, {}},
        {"directory", "*.bin", "Bins", PICKER_FOLDER, {}},
        {"Folder", "*.bin", "", PICKER_OPEN, {"*.bin"}},
        {"directory ", "", "", PICKER_OPEN, {}},
        {"file", ",,*.a, *.b", "Archives", PICKER_OPEN, {"*.a", " *.b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Cleared for each case, so an open browser can only come from the call below.
        browser_state() = BrowserState{};
        VarnLauncherCModResource r = FakeModData::resource("r", "Res", 1, "", c.kind, c.patterns);
        std::snprintf(r.file_description, sizeof r.file_description, "%s", c.description);
        pick_mod_feature_resource(m.get(), "p", "f", r, nullptr);
        const BrowserState& b = browser_state();
        ASSERT_TRUE(b.open);
        EXPECT_EQ(b.kind, c.want_kind);
        EXPECT_EQ(b.patterns, c.want_patterns);
        if (c.want_kind == PICKER_OPEN) {
            EXPECT_EQ(b.label, c.description);
        }
    }
    // No pick_resource slot: nothing opens.
    browser_state() = BrowserState{};
    fake.table.pick_resource = nullptr;
    pick_mod_feature_resource(m.get(), "p", "f", FakeModData::resource("r", "Res", 1), nullptr);
    EXPECT_FALSE(browser_state().open);
}

// ---- features view -----------------------------------------------------------

TEST_F(ModPages, EmptyProviderAndEmptySearch) {
    draw();
    EXPECT_TRUE(h.drew("No mod features installed."));
    EXPECT_TRUE(h.drew("Install or select a feature to configure it."));
    // With no features there is nothing to switch off, and the success message still appears.
    click("Disable all");
    EXPECT_STREQ(m->mod_status, "All mod features disabled. Changes apply on PLAY.");

    fake.add_feature("p", "f", "Something");
    std::snprintf(m->mod_search, sizeof m->mod_search, "zzz");
    draw();
    EXPECT_TRUE(h.drew("No matching features."));
    // The search hides the feature but leaves the selected index alone.
    EXPECT_EQ(m->mod_feature_selected, 0);
}

TEST_F(ModPages, SearchFindsStageWordsAndKeepsSpaces) {
    fake.add_feature("p", "a", "Plain");
    fake_set_stage(fake.add_feature("p", "b", "Probe"), 2);
    fake_set_stage(fake.add_feature("p", "c", "Trial"), 1);
    // The query matches no name here; it finds "Probe" through the word for its stage. The
    // selection is set to the same feature, so the detail pane cannot bring in one of the other
    // names.
    std::snprintf(m->mod_search, sizeof m->mod_search, "dev");
    m->mod_feature_selected = 1;
    draw();
    EXPECT_TRUE(h.drew("Probe"));
    EXPECT_FALSE(h.drew("Plain"));
    EXPECT_FALSE(h.drew("Trial"));
    // The comparison ignores case, and part of the stage word is enough. Index 2 is "Trial", the
    // stage 1 feature.
    EXPECT_TRUE(mod_feature_matches("EXPER", &fake.features[2]));
    EXPECT_TRUE(mod_feature_matches(" probe", &fake.features[1]) == false);  // nothing before "Probe"
    EXPECT_TRUE(mod_feature_matches(" b", &fake.features[1]));               // "Probe b ..."
    // A 95-byte query is used whole.
    std::string long_query(95, 'x');
    std::snprintf(m->mod_search, sizeof m->mod_search, "%s", long_query.c_str());
    draw();
    EXPECT_TRUE(h.drew("No matching features."));
}

TEST_F(ModPages, GroupsOrderGeneralThenByNameWithinGroups) {
    // Added out of order on purpose. The selection is an index in this adding order and not a
    // place in the sorted list, so "First", which is drawn at the top, is expected as 4.
    fake.add_feature("p", "z1", "Zed", "Zeta");
    fake.add_feature("p", "a2", "Beta", "Audio");
    fake.add_feature("p", "g1", "Second", "");
    fake.add_feature("p", "a1", "Alpha", "Audio");
    fake.add_feature("p", "g2", "First", "");
    m->mod_feature_selected = -1;  // not listed: moves to the first sorted entry
    draw();
    const float general = text_y("General"), audio = text_y("Audio"), zeta = text_y("Zeta");
    // Missing texts have position -1. Since this one is above 0 and each later one must lie lower
    // on the page, the chain below also proves that they were all drawn.
    ASSERT_GT(general, 0);
    EXPECT_LT(general, text_y("First"));
    EXPECT_LT(text_y("First"), text_y("Second"));
    EXPECT_LT(text_y("Second"), audio);
    EXPECT_LT(audio, text_y("Alpha"));
    EXPECT_LT(text_y("Alpha"), text_y("Beta"));
    EXPECT_LT(text_y("Beta"), zeta);
    // The selection moved to the first entry of the sorted list.
    EXPECT_EQ(m->mod_feature_selected, 4);
}

TEST_F(ModPages, WorkInProgressRules) {
    VarnLauncherCModFeature& wip = fake.add_feature("dev", "probe", "Probe");
    wip.work_in_progress = 1;
    fake.add_feature("p", "ok", "Ordinary");
    // Not hidden by the provider: listed only while switched on.
    EXPECT_FALSE(launcher_mod_feature_listed(&fake.table, &fake.features[0]));
    EXPECT_EQ(launcher_mod_feature_listed_count(&fake.table), 1);
    // Switching it on makes it appear, so the user can still find it and switch it off.
    fake.features[0].enabled = 1;
    EXPECT_TRUE(launcher_mod_feature_listed(&fake.table, &fake.features[0]));
    EXPECT_EQ(launcher_mod_feature_listed_count(&fake.table), 2);
    EXPECT_TRUE(launcher_mod_package_listed(&fake.table, "dev"));  // hide flag off
    // Hidden: never shown or counted, its package is not listed, and
    // "Disable all" leaves it on.
    fake.table.hide_dev_features = 1;
    // The hide flag outranks the switch: the feature is still on and is no longer counted.
    EXPECT_EQ(launcher_mod_feature_listed_count(&fake.table), 1);
    EXPECT_FALSE(launcher_mod_package_listed(&fake.table, "dev"));
    EXPECT_TRUE(launcher_mod_package_listed(&fake.table, "p"));
    // A package without features has nothing hidden in it and stays listed. It is the package
    // whose features are all hidden that disappears.
    EXPECT_TRUE(launcher_mod_package_listed(&fake.table, "no-features"));
    draw();
    EXPECT_FALSE(h.drew("Probe"));
    // The ordinary feature is switched on so that "Disable all" has something to do and can be
    // seen to pass over the hidden one.
    fake.features[1].enabled = 1;
    click("Disable all");
    EXPECT_TRUE(fake.called("enabled:p/ok=0"));
    EXPECT_FALSE(fake.called("enabled:dev/probe=0"));
    EXPECT_EQ(fake.features[0].enabled, 1);
}

TEST_F(ModPages, DisableAllRollsBackInReverseOnAFailure) {
    for (const char* id : {"f1", "f2", "f3", "f4"}) fake.add_feature("p", id, id).enabled = 1;
    // Calls are counted from 0, so 2 is the third. f1 and f2 are off by then and are switched back
    // on, last one first. f3 gets no call back because it did not change, and f4 is not reached.
    fake.fail_enable_call = 2;
    fake.last_error = "third refused";
    click("Disable all");
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"enabled:p/f1=0", "enabled:p/f2=0", "enabled:p/f3=0",
                                                    "enabled:p/f2=1", "enabled:p/f1=1"}));
    // The error of the refused call has to survive the successful rollback calls that follow it.
    EXPECT_STREQ(m->mod_status, "third refused");
    EXPECT_EQ(fake.features[3].enabled, 1);  // never touched
}

TEST_F(ModPages, AuthorsLineLinksNamesInTextOrder) {
    // The links are stored as Bob, Ann, Cy while the line reads Ann, Bob, Cy, so names have to be
    // placed by where they stand in the text. The capital "HTTP" shows that the scheme is matched
    // without case and the address passed on unchanged.
    VarnLauncherCModFeature& f = fake.add_feature("p", "f", "Linked");
    std::snprintf(f.package_author, sizeof f.package_author, "Ann and Bob with Cy");
    fake_set_links(f.reserved_a,
                   {{"Bob", "https://bob.example"}, {"Ann", "HTTP://ann.example"}, {"Cy", ""}}, 3);
    draw();
    EXPECT_TRUE(h.drew("by:Ann and Bob with Cy"));
    click_text("Ann");
    EXPECT_EQ(g_opened, std::vector<std::string>{"HTTP://ann.example"});
    click_text("Bob");
    EXPECT_EQ(g_opened, (std::vector<std::string>{"HTTP://ann.example", "https://bob.example"}));
    click_text("Cy");  // no url: plain text
    // Still two: the click on a name without an address opened nothing.
    EXPECT_EQ(g_opened.size(), 2u);
}

TEST_F(ModPages, OnlyWebAddressesBecomeLinks) {
    // The last address has one slash too few; the scheme name alone is not enough. Each one is
    // tried as the source link and as an author link.
    for (const char* url : {"javascript:x", "file:///etc/passwd", "ftp://x", "http:/x"}) {
        SCOPED_TRACE(url);
        // The loop starts over with one feature, so the clicks cannot meet texts from the round
        // before.
        fake.features.clear();
        VarnLauncherCModFeature& f = fake.add_feature("p", "f", "Sourced");
        fake_set_source(f.reserved_b, "Home", url);
        std::snprintf(f.package_author, sizeof f.package_author, "Eve");
        fake_set_links(f.reserved_a, {{"Eve", url}}, 1);
        click_text("Home");
        click_text("Eve");
        EXPECT_TRUE(g_opened.empty());
    }
    fake.features.clear();
    // An empty source label falls back to "Project page", looked for here without its space as the
    // glyph text has none.
    fake_set_source(fake.add_feature("p", "f", "Sourced").reserved_b, "", "https://ok.example");
    click_text("Projectpage");
    EXPECT_EQ(g_opened, std::vector<std::string>{"https://ok.example"});
}

TEST_F(ModPages, LinkCountIsClampedAndTextsCutAtTheirFields) {
    VarnLauncherCModFeature& f = fake.add_feature("p", "f", "Odd");
    std::snprintf(f.package_author, sizeof f.package_author, "Nine");
    // Eight entries are filled in, but the count claims nine. The view must stop at eight.
    std::vector<std::pair<std::string, std::string>> links(8, {"x", "https://x"});
    fake_set_links(f.reserved_a, links, 9);
    // Unterminated texts everywhere else.
    std::memset(f.description, 'd', sizeof f.description);
    // No terminator is left in the field. The reader has to end it, so 95 letters are drawn and
    // the last byte is given up.
    std::memset(f.group, 'g', sizeof f.group);
    // A negative count and an unusual stage number must not keep the page from being drawn.
    f.option_count = -1;
    fake_set_stage(f, 7);
    draw();
    EXPECT_TRUE(h.drew(std::string(95, 'g').c_str()));
    VarnLauncherCModFeature copy;
    ASSERT_TRUE(mod_read_feature(&fake.table, 0, &copy));
    EXPECT_EQ(mod_feature_view(copy).link_count, 8);
    // The copy is terminated when it is read, so later code may treat its fields as ordinary
    // strings.
    EXPECT_EQ(copy.description[sizeof copy.description - 1], 0);
}

TEST_F(ModPages, FileRowButtonsByKindAndRequirement) {
    fake.add_feature("p", "f", "Files").enabled = 1;
    fake.resources["p/f"] = {
        FakeModData::resource("a", "Opt folder", 0, "/data/dir", "folder"),
        FakeModData::resource("b", "Req folder", 1, "/data/dir2", "directory"),
        FakeModData::resource("c", "Req file", 1, "", "file"),
        FakeModData::resource("d", "Opt file", 0, "/data/x.bin", "file"),
    };
    draw();
    EXPECT_TRUE(h.drew("Files"));
    EXPECT_TRUE(h.drew("Opt folder (optional)"));
    // The index counts from 0, so finding number 1 means at least two buttons. The pairs below add
    // a failed search for number 2, which makes it exactly two.
    EXPECT_NE(h.find("Change folder", 1), nullptr);  // both folders chosen
    EXPECT_NE(h.find("Select file"), nullptr);
    EXPECT_NE(h.find("Change file"), nullptr);
    EXPECT_NE(h.find("Clear selection", 1), nullptr);  // the two optional ones
    EXPECT_EQ(h.find("Clear selection", 2), nullptr);
    EXPECT_NE(h.find("Open folder", 1), nullptr);  // the two folders
    EXPECT_EQ(h.find("Open folder", 2), nullptr);
    EXPECT_TRUE(h.drew("Not selected"));
    EXPECT_TRUE(h.drew("x.bin"));

    // The second of these buttons belongs to "Opt file". Clearing travels through the same
    // provider call as a pick, with an empty path.
    click("Clear selection", 1);
    EXPECT_TRUE(fake.called("pick:p/f/d="));
    EXPECT_STREQ(m->mod_status, "Opt file selection cleared. Changes apply on PLAY.");
    // The folder check is another page's; until then it answers with its reason.
    click("Open folder");
    EXPECT_TRUE(g_opened.empty());
    // "Select file" with no completion still reports.
    click("Select file");
    ASSERT_TRUE(browser_state().open);
    picker_deliver_result("/new/c.bin");
    EXPECT_STREQ(m->mod_status, "Req file verified. Changes apply on PLAY.");
}

TEST_F(ModPages, CameraNoticeAndReviewButton) {
    VarnLauncherCModFeature& f = fake.add_feature("p", "cam", "Camera");
    fake_set_camera(f, 1);
    draw();
    // While the feature is off, the page explains what to do and does not offer the button.
    EXPECT_TRUE(h.drew("Enable this feature to expose its camera bindings on the Controller page."));
    EXPECT_EQ(h.find("Review Camera Bindings"), nullptr);
    fake.features[0].enabled = 1;
    // A value other than 0, so the reset by the button can be seen. The button also changes the
    // page.
    m->configured_player = 3;
    click("Review Camera Bindings");
    EXPECT_EQ(m->page, 2);
    EXPECT_EQ(m->configured_player, 0);
}

TEST_F(ModPages, DetailShowsValidationAndOptions) {
    // The count in the feature record has to match the two options given to the fake below.
    fake.add_feature("p", "f", "Checked").option_count = 2;
    VarnLauncherCModConflict c{};
    c.kind = 2;
    std::snprintf(c.message, sizeof c.message, "Clashes with other");
    std::snprintf(c.subject, sizeof c.subject, "rom.bin");
    std::snprintf(c.other_package_id, sizeof c.other_package_id, "q");
    std::snprintf(c.other_feature_id, sizeof c.other_feature_id, "g");
    fake.conflicts["p/f"] = {c};
    FakeModOption grouped{FakeModData::option("s", "Sound", 0, "false")};
    std::snprintf(grouped.rec.group, sizeof grouped.rec.group, "Noise");
    // The order matters: the option with a group comes first, so the one without a group needs a
    // heading of its own to show that "Noise" has ended.
    fake.options["p/f"] = {grouped, FakeModOption{FakeModData::option("b", "Louder", 0, "false")}};
    draw();
    EXPECT_TRUE(h.drew("Validation"));
    EXPECT_TRUE(h.drew("Resource: rom.bin"));
    EXPECT_TRUE(h.drew("Also involved: q / g"));
    // A leading option without a group would get no heading; after a
    // grouped one the empty group reads "Configuration".
    EXPECT_LT(text_y("Noise"), text_y("Configuration"));
    // Options in the detail pane are live: the click runs through the row code to the provider.
    click("Louder");
    EXPECT_TRUE(fake.called("option:p/f/b=true"));
}

TEST_F(ModPages, InstallFlowUsesExtensionAndReports) {
    draw();
    ASSERT_NE(h.find("Install .vedude"), nullptr);
    click("Install .vedude");
    ASSERT_TRUE(browser_state().open);
    EXPECT_STREQ(browser_state().title, "Install Mod Package");
    // The button, the pattern and the filter label all carry the provider's extension.
    EXPECT_EQ(browser_state().patterns, std::vector<std::string>{"*.vedude"});
    EXPECT_EQ(browser_state().label, "PSXVarn mod package (.vedude)");
    picker_deliver_result("/dl/a.vedude");
    EXPECT_TRUE(fake.called("install:/dl/a.vedude"));
    EXPECT_STREQ(m->mod_status, "Package installed. Changes apply when you press PLAY.");

    // 200 characters, more than the button's label can hold, so the label is expected to end after
    // 95 bytes. The table keeps only a pointer, so this string has to live until the last draw.
    std::string long_ext = "." + std::string(199, 'e');
    fake.table.package_extension = long_ext.c_str();
    draw();
    const std::string want = ("Install " + long_ext).substr(0, 95);
    EXPECT_NE(h.find(want.c_str()), nullptr);
}

// ---- packages view -------------------------------------------------------------

TEST_F(ModPages, PackagesEmptyVersionsAndRemoval) {
    packages_view = true;
    draw();
    EXPECT_TRUE(h.drew("No matching packages."));
    EXPECT_TRUE(h.drew("Install or select a package to configure it."));

    fake.add_package("solo", "Solo");
    draw();
    // With no versions known there is no version combo. It is looked up by id because it has no
    // visible label.
    EXPECT_EQ(h.find_id(ImguiHarness::id_path("page/##mod_detail/##mod_version")), nullptr);
    VarnLauncherCModVersion v1{}, v2{};
    std::snprintf(v1.version, sizeof v1.version, "1.0");
    std::snprintf(v2.version, sizeof v2.version, "0.9");
    // The version marked as selected is the one the closed combo shows.
    v1.selected = 1;
    fake.versions["solo"] = {v1, v2};
    draw();
    // The version beside the name, then the combo's preview.
    ImVec2 preview;
    ASSERT_TRUE(glyph_at("1.0", &preview, 2)) << h.drawn_text();  // list entry, name line, combo
    h.click(preview);
    settle();
    EXPECT_TRUE(h.drew("0.9"));
    // The package id stays the same; only the version after the slash tells the provider what to
    // switch to.
    click_text("0.9");
    EXPECT_TRUE(fake.called("select_version:solo/0.9"));
}

TEST_F(ModPages, RemovingMovesTheSelectionDown) {
    packages_view = true;
    for (const char* id : {"a", "b", "c", "d"}) fake.add_package(id, id).user_package = 1;
    // The selection goes down by one and stops at 0, so 3 becomes 2 while 0 stays.
    for (int start : {0, 3}) {
        SCOPED_TRACE(start);
        m->mod_package_selected = start;
        fake.calls.clear();
        click("Remove");
        ASSERT_TRUE(h.drew("from this installation?")) << h.drawn_text();
        // The first "Remove" only opens the question; the second button of that name confirms it.
        // The single provider call checked below shows that asking alone removes nothing.
        click("Remove", 1);
        EXPECT_EQ(m->mod_package_selected, start == 0 ? 0 : 2);
        EXPECT_EQ(fake.calls.size(), 1u);
    }
}

// A package's texts are outside text (a package can come from a netplay
// host): every one the view draws goes through the peer-text filter, so a
// line break stays on its line and a control or direction override is a
// U+FFFD, while the provider still gets the id and version as they came.
TEST_F(ModPages, PackageTextsAreDrawnThroughThePeerFilter) {
    packages_view = true;
    const std::string bad = "\xEF\xBF\xBD";
    // The override is kept in a variable because it is needed twice: the drawn text must show a
    // replacement character for it, while the removal call must carry the bytes unchanged.
    const std::string version = "1.0\xE2\x80\xAE";   // a right-to-left override
    VarnLauncherCModPackage& p = fake.add_package("evil", "Evil\nFake\x01" "line", version.c_str());
    p.user_package = 1;
    std::snprintf(p.description, sizeof p.description, "First\nSecond");
    std::snprintf(p.license, sizeof p.license, "Lic\nBSD");
    std::snprintf(p.author, sizeof p.author, "Ann\nBob");
    fake_set_links(p.reserved_a, {{"Bob", "https://example.org/bob"}}, 1);
    fake_set_source(p.reserved_b, "Src\nPage", "https://example.org/src");
    draw();
    // The list entry: name and version filtered, the entry's own break kept.
    EXPECT_NE(h.find(("Evil" + bad + "Fake" + bad + "line\n1.0" + bad).c_str()), nullptr) << h.drawn_text();

    // Each text of the detail pane on one line: the glyphs of both words of
    // every pair share a row (raw, the second word would start a new one).
    auto row_of = [&](const char* word, int nth) -> float {
        // Compares glyph codes one by one instead of searching the drawn string. The replacement
        // character takes three bytes there but is one glyph, so a byte offset would point at the
        // wrong glyph.
        const std::vector<ScrapedGlyph>& g = h.glyphs();
        const size_t n = std::strlen(word);
        for (size_t i = 0; i + n <= g.size(); ++i) {
            size_t k = 0;
            while (k < n && g[i + k].code == uint32_t(static_cast<unsigned char>(word[k]))) ++k;
            if (k == n && nth-- == 0) return g[i].pos.y;
        }
        return -1.0f;
    };
    const char* pairs[][2] = {{"First", "Second"}, {"Lic", "BSD"}, {"Ann", "Bob"}, {"Src", "Page"}};
    for (const auto& pair : pairs) {
        const float a = row_of(pair[0], 0), b = row_of(pair[1], 0);
        // Checked first because a word that is not found gives -1: two missing words would
        // otherwise count as being on the same row.
        EXPECT_GE(a, 0.0f) << pair[0] << " in " << h.drawn_text();
        EXPECT_EQ(a, b) << pair[0] << " / " << pair[1];
    }
    // The name is drawn twice (list and detail pane), on one line each time.
    for (int nth : {0, 1}) {
        EXPECT_GE(row_of("Evil", nth), 0.0f) << nth;
        EXPECT_EQ(row_of("Evil", nth), row_of("Fake", nth)) << nth;
    }

    click("Remove");
    click("Remove", 1);
    // The provider knows the package by its raw version, so filtering it here as well would name a
    // version it does not have.
    EXPECT_TRUE(fake.called("remove:evil/" + version)) << fake.calls.size();
}

TEST_F(ModPages, HiddenSelectionKeepsTheDetailPane) {
    packages_view = true;
    fake.add_package("a", "Apple");
    fake.add_package("b", "Banana");
    // Index 1 is Banana, which the search below hides from the list. The search filters the list
    // only, so the selection and its detail pane stay.
    m->mod_package_selected = 1;
    std::snprintf(m->mod_search, sizeof m->mod_search, "apple");
    draw();
    EXPECT_EQ(m->mod_package_selected, 1);
    EXPECT_TRUE(h.drew("Banana"));  // in the detail pane only
}

TEST_F(ModPages, FeatureModeHidesSwitchAndOptions) {
    packages_view = true;
    VarnLauncherCModPackage& p = fake.add_package("a", "Apple");
    p.option_count = 1;
    fake.options["a"] = {FakeModOption{FakeModData::option("o", "Crunch", 0, "false")}};
    draw();
    // While the provider offers feature operations, switching and options belong to the features,
    // so the package shows neither, although it has an option of its own.
    EXPECT_EQ(h.find("Enabled"), nullptr);
    EXPECT_EQ(h.find("Crunch"), nullptr);
    EXPECT_FALSE(h.drew("[disabled]"));
    // Without the feature operations the package switch and options return.
    fake.table.set_option_text = nullptr;
    draw();
    EXPECT_TRUE(h.drew("[disabled]"));
    click("Enabled");
    EXPECT_TRUE(fake.called("package_enabled:a=1"));
    click("Crunch");
    EXPECT_TRUE(fake.called("package_option:a/o=true"));
}

}  // namespace
