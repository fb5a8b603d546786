// The Settings page's columns, the video panel's layouts and rows, the
// audio panel, the disc checklist and the system panel's two forms.
#include <string>
#include <vector>

#include "launcher/launcher_jobs.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/page_shared.h"
#include "page_fixture.h"

namespace {

// Only its address matters here. A descriptor with fmv_optimize set shows the "Optimize FMV
// Playback" button, and SystemPanelForms checks that the psx panel without it does not.
int fake_fmv(const char*, char*, int, char*, int, LauncherJobReport, LauncherJob*) { return 1; }
// Gives the same answer as the detected_preset in the preset test. That test never presses
// Re-detect; it checks only that the button is there and enabled while this callback is set.
int fake_detect() { return 2; }

// The tests init a port by name, with an optional edit of its descriptor, then set model fields,
// draw, and read what the harness recorded in the last frame. Drawing a panel can write to
// m->settings, so a value set before a draw may differ after it.
class Settings : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // With this set, a Browse click fills browser_state(), where the tests read the title and
        // patterns back. The last argument, 1, replaces a value already in the environment.
        setenv("VARN_UI_BUILTIN_FILE_PICKER", "1", 1);
        // The browser's state outlives a test, so it is blanked here; otherwise an old title or
        // open flag could satisfy a later check.
        browser_state() = BrowserState{};
    }
    void TearDown() override {
        // The environment belongs to the whole process, so the variable would otherwise stay set
        // for tests that run after this one.
        unsetenv("VARN_UI_BUILTIN_FILE_PICKER");
        PageTest::TearDown();
    }
    // The narrowest page that holds two columns. Each side needs this label, 150 pixels more and
    // three gaps, and one further gap parts the sides. If the label measured 200 and the gap were
    // 8, need would be 200 + 150 + 24 = 374 and the result 2 * 374 + 8 = 756.
    float two_column_width() {
        float need = 0;
        // Measuring text needs ImGui's current font, which is set inside a frame, so the sum is
        // made there and carried out through need.
        h.frame([&] { need = ImGui::CalcTextSize("Affine background smoothing").x + 150 + 3 * theme.space[2]; });
        return 2 * need + theme.space[2];
    }
    void page(float width, float height = 900) {
        draw([&] { draw_settings_page(m.get(), theme); }, ImVec2(width, height));
    }
    // The default of 600 is also an expected value: AudioPanelRows wants the plus button to end at
    // x = 600, the window's right edge.
    void panel(const std::function<void()>& body, float width = 600) { draw(body, ImVec2(width, 900)); }
};

// The SNES port writes config.ini when the visit ends; its Settings page
// says so. Other ports show no such line.
TEST_F(Settings, SavedOnExitNoticeOnlyWhenFlagged) {
    const char* const notice = "Changes are saved when you press Play or close the launcher.";
    init("snes");
    // The flag changes on the same model between two draws, so the notice has to follow the flag
    // and not the port's name.
    m->saved_on_exit_notice = 1;
    page(1000);
    EXPECT_TRUE(h.drew(notice));
    m->saved_on_exit_notice = 0;
    page(1000);
    EXPECT_FALSE(h.drew(notice));
}

TEST_F(Settings, TwoColumnsFromTheExactWidth) {
    init("snes");
    const float w = two_column_width();
    // The page must split at exactly w and must not at w - 1 further down, which fixes the
    // comparison as "at least" and not "more than".
    page(w);
    EXPECT_TRUE(settings_two_columns());
    ImGuiWindow* l = child("set_l");
    ImGuiWindow* r = child("set_r");
    ASSERT_TRUE(l && r);
    // The gap comes off before the halving: a page of 756 with a gap of 8 gives (756 - 8) / 2 =
    // 374 for each column, just what one side needs.
    EXPECT_FLOAT_EQ(l->Size.x, (w - theme.space[2]) * 0.5f);
    EXPECT_FLOAT_EQ(r->Pos.y, l->Pos.y);
    // Nothing long on either side: both columns are 240 high and fixed.
    EXPECT_FLOAT_EQ(l->Size.y, 240.0f);
    EXPECT_FLOAT_EQ(r->Size.y, 240.0f);
    ImGuiWindow* disp = child("/disp_");
    ASSERT_NE(disp, nullptr);
    // The display panel may not scroll in the two-column form; the last check of this test wants
    // the flag gone once the columns are stacked.
    EXPECT_TRUE(disp->Flags & ImGuiWindowFlags_NoScrollbar);
    page(w - 1);
    EXPECT_FALSE(settings_two_columns());
    l = child("set_l");
    r = child("set_r");
    ASSERT_TRUE(l && r);
    // Stacked, both children share a left edge, and the second starts one gap below the end of the
    // first.
    EXPECT_FLOAT_EQ(r->Pos.x, l->Pos.x);
    EXPECT_FLOAT_EQ(r->Pos.y, l->Pos.y + l->Size.y + theme.space[2]);
    EXPECT_FALSE(child("/disp_")->Flags & ImGuiWindowFlags_NoScrollbar);
}

TEST_F(Settings, PsxHotkeysInTheRightColumnOthersAtFullWidth) {
    init("psx", [](LauncherDescriptor& d) { d.bios_required = 1; });
    page(1280);
    EXPECT_NE(child("set_r_hotkeys"), nullptr);
    EXPECT_NE(child("set_r_system"), nullptr);
    // ImGui keeps windows from earlier frames in its list, so only active ones count. It names a
    // child "parent/name_id", so "/hotkeys_" matches the panel under any parent, and a count of 1
    // shows that it is not drawn again at full width.
    int drawn = 0;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::strstr(w->Name, "/hotkeys_")) ++drawn;
    EXPECT_EQ(drawn, 1);
    init("snes");
    page(1280);
    EXPECT_EQ(child("set_r_hotkeys"), nullptr);
    // The name asks for a direct child of the page, not one inside a column, so its width can be
    // compared with the whole 1280.
    ImGuiWindow* hk = child("##page/hotkeys_");
    ASSERT_NE(hk, nullptr);
    EXPECT_FLOAT_EQ(hk->Size.x, 1280.0f);
}

TEST_F(Settings, PortFlagsPickTheRows) {
    // flags edits the descriptor before the draw; present lists labels that must then appear,
    // absent those that must not.
    struct Case {
        std::function<void(LauncherDescriptor&)> flags;
        std::vector<const char*> present, absent;
    } cases[] = {
        {[](LauncherDescriptor& d) {
             d.integer_scale = 1;
             d.scaling_filter = 1;
             d.run_ahead = 1;
         },
         {"Integer scaling", "Scaling filter", "Run-ahead", "Window scale", "Fullscreen"},
         {"Window size", "Linear filtering", "VSync"}},
        {[](LauncherDescriptor& d) {
             d.integer_scale = 1;
             d.scaling_filter = 1;
             d.run_ahead = 1;
             // The one difference from the case before: offering window sizes puts "Window size"
             // in place of "Window scale".
             d.window_sizes = 1;
         },
         {"Window size", "Integer scaling", "Scaling filter", "Run-ahead"},
         {"Window scale"}},
        {[](LauncherDescriptor&) {}, {"Window scale", "Fullscreen", "Linear filtering"}, {"Rewind", "Shader"}},
        {[](LauncherDescriptor& d) {
             d.rewind = 1;
             d.vsync = 1;
             d.skip_fmv = 1;
         },
         {"Rewind", "Rewind buffer", "Rewind interval", "VSync", "Skip FMVs"},
         {"Window scale" /* the full layout shows the scale only without window sizes */}},
    };
    for (Case& c : cases) {
        init("snes", c.flags);
        panel([&] { draw_display_controls(m.get(), theme); });
        for (const char* p : c.present) EXPECT_TRUE(h.drew(p)) << p << " / " << h.drawn_text();
        for (const char* a : c.absent) {
            // "Window scale" is not checked for absence while the model offers rewind; the other
            // labels are checked in each case that lists them.
            if (std::strcmp(a, "Window scale") != 0 || !m->rewind_offered) {
                EXPECT_FALSE(h.drew(a)) << a << " / " << h.drawn_text();
            }
        }
    }
}

TEST_F(Settings, FmvFilteringReadsNearestWhileAntialiasingIsOff) {
    init("psx", [](LauncherDescriptor& d) {
        d.antialiasing = 1;
        d.fmv_filter = 1;
    });
    m->settings.antialiasing = 0;
    panel([&] { draw_display_controls(m.get(), theme); });
    // The label is the value shown plus "###btn". ImGui takes the id from the "###" part alone, so
    // the text can change between draws while the widget stays the same.
    const HarnessItem* b = h.find("Nearest###btn");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->disabled());
    m->settings.antialiasing = 4;
    panel([&] { draw_display_controls(m.get(), theme); });
    // With antialiasing on, the button may show another filter, and finding no "Nearest" passes
    // too. Only a "Nearest" that is still disabled fails. The null check comes first so that
    // disabled() is not called on a missing item.
    EXPECT_EQ(h.find("Nearest###btn") != nullptr && h.find("Nearest###btn")->disabled(), false);
}

TEST_F(Settings, StoredValuesOutsideTheTables) {
    init("snes", [](LauncherDescriptor& d) {
        d.dynamic_resolution = 1;
        d.renderer_choice = 1;
    });
    // The draw corrects some of these in place: scale 0 becomes 1 and fullscreen 7 becomes 2. The
    // lowest resolution is treated differently: 900 is displayed as 720p while the stored number
    // stays.
    m->settings.window_scale = 0;
    m->settings.fullscreen = 7;
    m->settings.renderer_index = 1;
    m->settings.resolution_id = 2;
    m->settings.dynamic_resolution = 1;
    m->settings.lowest_resolution = 900;
    panel([&] { draw_display_controls(m.get(), theme); });
    EXPECT_EQ(m->settings.window_scale, 1);
    EXPECT_EQ(m->settings.fullscreen, 2);
    EXPECT_TRUE(h.drew("720p"));
    EXPECT_EQ(m->settings.lowest_resolution, 900);  // shown, not rewritten
    EXPECT_TRUE(h.drew("Exclusive"));
}

TEST_F(Settings, GraphicsPresetListsOfferedPresetsAndCustom) {
    init("snes", [](LauncherDescriptor& d) {
        // Presets count from 1, so preset n is bit n - 1: the detected preset 2 is bit 1, drawn as
        // Medium, and the base preset 4 is bit 3, drawn as Ultra.
        d.preset_mask = 0b1010;  // Medium and Ultra
        d.detected_preset = 2;
        d.preset_note = "GPU: test";
        d.preset_apply = [](int, LauncherSettings*) {};
        d.preset_detect = fake_detect;
    });
    // 5 is drawn as Custom although the mask has no bit for it; base_preset supplies the name
    // after "based on".
    m->settings.quality_preset = 5;
    m->settings.base_preset = 4;
    auto body = [&] { draw_display_controls(m.get(), theme); };
    panel(body);
    EXPECT_TRUE(h.drew("Custom,basedonUltra"));
    EXPECT_TRUE(h.drew("DetectedMedium:GPU:test"));
    ASSERT_NE(h.find("Re-detect"), nullptr);
    EXPECT_FALSE(h.find("Re-detect")->disabled());
}

TEST_F(Settings, AudioPanelRows) {
    // static lets the captureless lambda below use the array. The empty name in the middle is
    // there to be skipped.
    static const char* const devices[] = {"Speakers", "", "Headset"};
    init("nes", [](LauncherDescriptor& d) {
        d.audio_devices = devices;
        d.audio_device_count = 3;
    });
    m->settings.volume = 100;
    std::snprintf(m->settings.audio_output, sizeof m->settings.audio_output, "%s", "Gone Device");
    auto body = [&] { draw_audio_controls(m.get(), theme); };
    panel(body);
    EXPECT_FALSE(h.drew("Samplerate"));  // the NES row keeps its rate fixed
    EXPECT_TRUE(h.drew("100%"));
    EXPECT_TRUE(h.drew("GoneDevice"));  // the stored name stays in the preview
    const HarnessItem* plus = h.find_id(page_id("vol/+"));
    ASSERT_NE(plus, nullptr);
    EXPECT_FLOAT_EQ(plus->rect.Max.x, 600.0f);  // right-aligned, 150 wide with the minus
    // The volume is already 100, so plus must leave it there; the minus at 0 is the same check at
    // the other end.
    h.click(plus->centre());
    // The click plays out over later frames, so the same body must be drawn at the same size until
    // it has taken effect.
    h.frames_until_idle([&] { window(body, ImVec2(600, 900)); });
    EXPECT_EQ(m->settings.volume, 100);
    m->settings.volume = 0;
    panel(body);
    h.click(h.find_id(page_id("vol/-"))->centre());
    h.frames_until_idle([&] { window(body, ImVec2(600, 900)); });
    EXPECT_EQ(m->settings.volume, 0);
    panel(body);
    EXPECT_TRUE(h.drew("0%"));
    // The device list: no entry for the empty name, none selected.
    h.click(h.find_id(page_id("##audiodev"))->centre());
    h.frames_until_idle([&] { window(body, ImVec2(600, 900)); });
    panel(body);
    // Device rows share the label "##dev" and their names are drawn as text, so rows are counted
    // by label and names checked with drew. Three names, one of them empty, leave two rows.
    int listed = 0;
    for (const HarnessItem& it : h.items())
        if (it.label == "##dev") ++listed;
    EXPECT_EQ(listed, 2);
    EXPECT_TRUE(h.drew("Headset"));
}

TEST_F(Settings, PortListsWithGaps) {
    static const char* const labels[] = {"Software", "", "GPU ##fast"};
    init("snes", [](LauncherDescriptor& d) {
        d.renderer_choice = 1;
        d.renderer_labels = labels;
        d.renderer_count = 3;
    });
    auto body = [&] { draw_display_controls(m.get(), theme); };
    panel(body);
    // Opens the list. The panel is drawn again before the count so that the open list's rows are
    // among the recorded items.
    h.click(h.find_id(page_id("##renderer"))->centre());
    h.frames_until_idle([&] { window(body, ImVec2(600, 900)); });
    panel(body);
    int listed = 0;
    for (const HarnessItem& it : h.items())
        if (it.label == "##r") ++listed;
    EXPECT_EQ(listed, 2);  // the empty label is skipped
    EXPECT_TRUE(h.drew("GPU##fast"));  // outside text keeps its "##"
    // The index counts from 0, so this is the second row drawn, the GPU entry. Choosing it must
    // store 2, its place in the port's array, and not 1, its place among the visible rows.
    h.click(h.find("##r", 1)->centre());
    h.frames_until_idle([&] { window(body, ImVec2(600, 900)); });
    EXPECT_EQ(m->settings.renderer_index, 2);
    // No languages: no localisation block.
    panel([&] { draw_audio_controls(m.get(), theme); });
    EXPECT_FALSE(h.drew("LOCALIZATION"));
    EXPECT_FALSE(h.drew("Language"));
}

TEST_F(Settings, DiscChecklistVerdicts) {
    init("psx");
    // This red is written out here instead of being read from the theme like the other colours, so
    // it must equal the one the checklist draws.
    const LauncherColor failed = {0.945f, 0.322f, 0.322f, 1.0f};
    struct Case {
        // Whether a disc result is present. The first case pairs a good verdict, 1, with no
        // result: the verdict must then be ignored.
        bool result;
        int verdict;
        const char* text;
        const char* run;  // the text without spaces
        LauncherColor colour;
    } cases[] = {
        {false, 1, "No disc selected", "Nodiscselected", theme.text_dim},
        {true, 0, "Disc not recognized", "Discnotrecognized", theme.warn},
        {true, 1, "Disc verified", "Discverified", theme.good},
        {true, 2, "Disc verified (warnings)", "Discverified(warnings)", theme.warn},
        {true, 3, "Disc verification failed", "Discverificationfailed", failed},
    };
    for (const Case& c : cases) {
        m->disc_result_present = c.result;
        m->disc_verdict = c.verdict;
        panel([&] { draw_disc_checklist(m.get(), theme, 400); });
        EXPECT_TRUE(h.drew(c.text)) << c.text;
        EXPECT_EQ(colour_of(c.run), packed(c.colour)) << c.text;
    }
    // The loop leaves verdict 3 in the model. Without a result, that stale failure must not bring
    // up "Mismatch", though the rows themselves are still drawn.
    m->disc_result_present = 0;
    panel([&] { draw_disc_checklist(m.get(), theme, 400); });
    EXPECT_TRUE(h.drew("Serial"));
    EXPECT_FALSE(h.drew("Mismatch"));
}

TEST_F(Settings, DiscChecklistTracksRules) {
    init("psx");
    m->disc_result_present = 1;
    m->disc_verdict = 1;
    // Without netplay nothing about tracks is drawn. With it, 3 tracks give the row and 0 tracks
    // with no note give nothing. The note "Tracks missing" shows with disc_tracks_good at 0 and is
    // held back when it is 1.
    struct Case {
        bool netplay;
        int tracks;
        const char* note;
        int good;
        bool row, note_shown;
    } cases[] = {
        {false, 3, "short", 0, false, false},
        {true, 0, "", 0, false, false},
        {true, 3, "", 1, true, false},
        {true, 0, "Tracks missing", 0, true, true},
        {true, 2, "Tracks missing", 1, true, false},
    };
    for (const Case& c : cases) {
        m->netplay_available = c.netplay;
        m->disc_track_count = c.tracks;
        m->disc_tracks_good = c.good;
        std::snprintf(m->disc_tracks_note, sizeof m->disc_tracks_note, "%s", c.note);
        panel([&] { draw_disc_checklist(m.get(), theme, 400); });
        // The note itself begins with "Tracks", so this search also succeeds when only the note is
        // drawn; hence the "or".
        EXPECT_EQ(h.drew("Tracks"), c.row || c.note_shown) << c.tracks << c.note;
        EXPECT_EQ(h.drew("Tracksmissing"), c.note_shown) << c.tracks << c.note;
    }
}

TEST_F(Settings, SystemPanelForms) {
    // bios_name appears in three places checked below: the "required" line, the "OK" line and the
    // title of the file browser.
    init("nes", [](LauncherDescriptor& d) { d.bios_name = "FDS BIOS"; });
    auto body = [&] { draw_system_controls(m.get(), theme); };
    panel(body);
    EXPECT_TRUE(h.drew("Notselected"));
    EXPECT_TRUE(h.drew("FDSBIOSrequired"));
    EXPECT_EQ(colour_of("FDSBIOSrequired"), packed(theme.warn));
    EXPECT_EQ(h.find("Clear"), nullptr);
    // An automatically found BIOS satisfies the panel although no path is stored in the settings.
    m->bios_found_auto = 1;
    panel(body);
    EXPECT_TRUE(h.drew("Foundautomatically"));
    EXPECT_EQ(colour_of("FDSBIOSOK"), packed(theme.good));
    click("Select BIOS...", body, ImVec2(600, 900));
    EXPECT_STREQ(browser_state().title, "Select FDS BIOS");

    init("psx");
    panel(body);
    EXPECT_TRUE(h.drew("OpenBIOS"));
    ASSERT_NE(h.find("Use OpenBIOS"), nullptr);
    // No BIOS path is set, so OpenBIOS is already in use and there is nothing to switch from.
    EXPECT_TRUE(h.find("Use OpenBIOS")->disabled());
    EXPECT_FALSE(h.drew("OptimizeFMVPlayback"));  // no optimisation callback

    init("gba");
    panel(body);
    EXPECT_TRUE(h.drew("RetailGBABIOSrequired"));
    EXPECT_EQ(h.find("Clear"), nullptr);
    EXPECT_EQ(h.find("Use OpenBIOS"), nullptr);
    click("Browse##bios", body, ImVec2(600, 900));
    EXPECT_STREQ(browser_state().title, "Select Game Boy Advance BIOS (gba_bios.bin)");
    // The test creates no such file: a stored path is enough to bring up the Clear button.
    std::snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "%s", "/bios/gba_bios.bin");
    panel(body);
    EXPECT_NE(h.find("Clear##bios"), nullptr);
}

TEST_F(Settings, FmvOptimisationNeedsADiscAndNoJob) {
    init("psx", [](LauncherDescriptor& d) {
        d.fmv_optimize = fake_fmv;
        d.toolchain_setup = 1;
    });
    auto body = [&] { draw_system_controls(m.get(), theme); };
    // The first case meets every condition, and each later one breaks just one: a running job, no
    // disc result, an empty media path, or "--" as the disc id.
    struct Case {
        bool result;
        const char* media;
        const char* id;
        bool job;
        bool enabled;
    } cases[] = {
        {true, "/games/a.cue", "SLUS-00001", false, true},
        {true, "/games/a.cue", "SLUS-00001", true, false},
        {false, "/games/a.cue", "SLUS-00001", false, false},
        {true, "", "SLUS-00001", false, false},
        {true, "/games/a.cue", "--", false, false},
    };
    for (const Case& c : cases) {
        m->disc_result_present = c.result;
        std::snprintf(m->media_path, sizeof m->media_path, "%s", c.media);
        std::snprintf(m->disc_id, sizeof m->disc_id, "%s", c.id);
        m->job_running = c.job;
        panel(body);
        const HarnessItem* b = h.find("Optimize FMV Playback");
        // The button must exist in every case; a condition that fails disables it but does not
        // hide it.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(!b->disabled(), c.enabled) << c.media << " " << c.id << " " << c.job;
    }
    // The last case leaves "--" as the disc id, so the enabled state is set up again before the
    // click.
    m->job_running = 0;
    m->disc_result_present = 1;
    std::snprintf(m->disc_id, sizeof m->disc_id, "%s", "SLUS-00001");
    std::snprintf(m->media_path, sizeof m->media_path, "%s", "/games/a.cue");
    panel(body);
    click("Optimize FMV Playback", body, ImVec2(600, 900));
    // The click is expected to raise the confirmation flag.
    EXPECT_TRUE(m->fmv_optimize_confirm);
}

TEST_F(Settings, BiosPickerDefaults) {
    init("psx");
    // The cast gives both list elements the type const char*, which the loop needs to deduce one.
    // A null title and an empty one must both fall back to the default.
    for (const char* title : {static_cast<const char*>(nullptr), ""}) {
        request_bios_picker(m.get(), title, 0);
        ASSERT_TRUE(browser_state().open);
        EXPECT_STREQ(browser_state().title, "Select BIOS file");
        EXPECT_EQ(browser_state().patterns, (std::vector<std::string>{"*.bin", "*.rom"}));
        EXPECT_EQ(browser_state().label, "BIOS image (.bin .rom)");
    }
    // The count below says 2 but the second entry is null; it must be left out, so one pattern
    // arrives.
    static const char* const pats[] = {"*.bios", nullptr};
    m->bios_patterns = pats;
    m->bios_pattern_count = 2;
    // A null label with the port's own patterns gives plain "BIOS image", without the extensions
    // named in the default label.
    m->bios_filter_label = nullptr;
    request_bios_picker(m.get(), "Pick", 0);
    EXPECT_EQ(browser_state().patterns, (std::vector<std::string>{"*.bios"}));
    EXPECT_EQ(browser_state().label, "BIOS image");
}

}  // namespace
