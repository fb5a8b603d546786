// The first-run setup through the harness: console families, the psx BIOS
// row, the disc slots, the track-image warning, the toolchain page, the
// popup that cannot be dismissed, the embedded browser and the progress
// modal's two-line message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "launcher/imgui_harness.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_test_util.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/setup_wizard.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the setup modal alone, from a model filled in by hand with no port behind it. A test
// changes model fields or files on disk, calls draw() or click(), and reads the harness's last
// frame or browser_state().
class Wizard : public TempDirTest {
protected:
    ImguiHarness h{ImVec2(1280, 900)};
    std::unique_ptr<LauncherModel> m{new LauncherModel()};
    LauncherTheme theme = launcher_ui_theme();
    LauncherDiscEntry discs[3] = {};
    // Owns the text that discs[i].default_path points at, so both arrays must stay in place while
    // the model is drawn.
    std::string disc_paths[3];

    void SetUp() override {
        TempDirTest::SetUp();
        setenv("VARN_UI_BUILTIN_FILE_PICKER", "1", 1);
        browser_state() = BrowserState{};
        m->toolchain_setup = 1;
        // Keeps the modal up; PopupIsAskedForAgainWhileSetupIsRequired clears it to make the modal
        // go away.
        m->setup_wizard = 1;
        m->title = "Test Game";
        m->platform_name = "PlayStation";
        m->media_noun = "disc image";
        std::strcpy(m->media_check, "--");
    }
    void TearDown() override {
        browser_state() = BrowserState{};
        TempDirTest::TearDown();
    }
    void body() { draw_setup_wizard_modal(m.get(), theme); }
    void draw() {
        h.frame([this] { body(); });
        h.frame([this] { body(); });  // a popup shows from its second frame
    }
    // Runs frames until pending input is used up, then draws again so that a popup opened or
    // changed by it is fully shown in the recorded frame.
    void settle() {
        h.frames_until_idle([this] { body(); });
        draw();
    }
    // Draws first, so the position comes from the current layout. A failed ASSERT_NE leaves only
    // this helper; the calling test carries on.
    void click(const char* label) {
        draw();
        const HarnessItem* it = h.find(label);
        ASSERT_NE(it, nullptr) << label << " in " << h.drawn_text();
        h.click(it->centre());
        settle();
    }
    // The colour of the first glyph of `text` in the last frame.
    ImU32 colour_of(const char* text) const {
        // The text must be given without spaces, as in "1of3located". Text that was not drawn
        // yields 0, which cannot equal an opaque theme colour.
        const size_t at = h.drawn_text().find(text);
        return at == std::string::npos ? 0 : h.glyphs()[at].colour;
    }
    // Fills all three slots but writes files only for the first `present` of them. It never
    // deletes, so going back to fewer discs needs std::remove as well.
    void make_discs(int present) {
        for (int i = 0; i < 3; ++i) {
            disc_paths[i] = path("disc" + std::to_string(i + 1) + ".cue");
            discs[i].default_path = disc_paths[i].c_str();
            // The unnamed stream is destroyed at the end of the statement, so the file is written
            // and closed before the next draw looks for it.
            if (i < present) std::ofstream(disc_paths[i]) << "FILE";
        }
        m->discs = discs;
        m->disc_count = 3;
    }
};

// Tests the name lookup without any drawing. A name may stand inside longer text, as in "my ps1
// port", and null, empty and unknown names all give SETUP_OTHER.
TEST(SetupFamily, NamesPickTheFamilyInAnyCase) {
    struct Case {
        const char* name;
        SetupFamily want;
    } cases[] = {
        {"PlayStation", SETUP_PSX}, {"my ps1 port", SETUP_PSX}, {"PS1", SETUP_PSX},  {"Psx", SETUP_PSX},
        {"GAME BOY ADVANCE", SETUP_GBA}, {"gba", SETUP_GBA},   {"snes", SETUP_SNES}, {"Super Nintendo", SETUP_SNES},
        {"", SETUP_OTHER},          {nullptr, SETUP_OTHER},     {"Genesis", SETUP_OTHER},
    };
    for (const Case& c : cases) EXPECT_EQ(setup_family(c.name), c.want) << (c.name ? c.name : "(null)");
}

TEST_F(Wizard, PsxWithoutBiosShowsOpenBiosAndDisabledSwitch) {
    // Even with this flag set, the psx step is titled optional, because OpenBIOS stands in when no
    // file is chosen.
    m->bios_required = 1;
    draw();
    EXPECT_TRUE(h.drew("1. PlayStation BIOS (optional)")) << h.drawn_text();
    EXPECT_TRUE(h.drew("OpenBIOS"));
    EXPECT_TRUE(h.drew("Needed"));
    const HarnessItem* use = h.find("Use OpenBIOS##setup");
    ASSERT_NE(use, nullptr);
    // With no BIOS path OpenBIOS is already in use, so the switch back to it has nothing to do.
    EXPECT_TRUE(use->disabled());
    EXPECT_EQ(use->rect.GetWidth(), 128.0f);
    EXPECT_TRUE(h.drew("2. disc image image"));  // the game file is step 2 with a BIOS
    // With a BIOS chosen the switch is enabled.
    std::snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "/bios/scph1001.bin");
    draw();
    EXPECT_FALSE(h.find("Use OpenBIOS##setup")->disabled());
    // The wizard's pickers draw inside it.
    click("Browse BIOS##setup");
    ASSERT_TRUE(browser_state().open);
    EXPECT_STREQ(browser_state().title, "Select PlayStation BIOS (SCPH1001.BIN)");
    EXPECT_EQ(browser_state().embedded, 1);
    // Closes the browser between the two clicks. While it is open the modal holds only the
    // browser, so the next Browse button would not be found, and a leftover open flag would prove
    // nothing.
    browser_state() = BrowserState{};
    click("Browse disc image##setup");
    ASSERT_TRUE(browser_state().open);
    EXPECT_STREQ(browser_state().title, "Select disc image (.cue/.bin/.car/.chd)");
    EXPECT_EQ(browser_state().embedded, 1);
}

// The search button needs one disc located and another still missing: 1 of 3 enables it, while 3
// of 3 and 0 of 3 disable it.
TEST_F(Wizard, FindOtherDiscsNeedsSomeButNotAll) {
    make_discs(1);
    draw();
    EXPECT_TRUE(h.drew("1 of 3 located")) << h.drawn_text();
    const ImU32 warn = ui_colour(theme.warn), good = ui_colour(theme.good);
    EXPECT_EQ(colour_of("1of3located"), warn);
    ASSERT_NE(h.find("Find other discs"), nullptr);
    EXPECT_FALSE(h.find("Find other discs")->disabled());
    EXPECT_TRUE(h.drew("disc2.cue"));  // the default name of a missing slot

    // Only files change here, not the model, so the next draw has to look at the disk again to
    // reach 3 of 3.
    for (int i = 1; i < 3; ++i) std::ofstream(disc_paths[i]) << "FILE";
    draw();
    EXPECT_TRUE(h.drew("3 of 3 located"));
    EXPECT_EQ(colour_of("3of3located"), good);
    EXPECT_TRUE(h.find("Find other discs")->disabled());

    make_discs(0);
    // make_discs(0) refills the slots but leaves the files made above, so they are deleted here to
    // reach the state with none located.
    for (int i = 0; i < 3; ++i) std::remove(disc_paths[i].c_str());
    draw();
    EXPECT_TRUE(h.find("Find other discs")->disabled());

    // A slot's Browse asks for that slot, embedded in the wizard.
    click("Browse");
    ASSERT_TRUE(browser_state().open);
    EXPECT_STREQ(browser_state().title, "Select Disc 1 (.cue/.bin/.car/.chd)");
    EXPECT_EQ(browser_state().embedded, 1);
    EXPECT_EQ(browser_state().patterns.size(), 6u);
}

TEST_F(Wizard, TrackImageWarningKeepsTheExtensionsCase) {
    m->media_selected = 1;
    // The file is never created; the warning goes by the extension in the path, and quotes it as
    // ".BIN" in the case it was given.
    std::snprintf(m->media_path, sizeof m->media_path, "/games/GAME.BIN");
    draw();
    EXPECT_TRUE(h.drew("You picked a track image (.BIN).")) << h.drawn_text();
    std::snprintf(m->media_path, sizeof m->media_path, "/games/game.cue");
    draw();
    EXPECT_FALSE(h.drew("You picked a track image"));
    // The same .BIN path now gives no warning, since the platform name puts the wizard in the snes
    // family.
    m->platform_name = "snes";
    std::snprintf(m->media_path, sizeof m->media_path, "/games/GAME.BIN");
    draw();
    EXPECT_FALSE(h.drew("You picked a track image"));
    EXPECT_TRUE(h.drew("Select your Super Nintendo ROM (.sfc / .smc)."));
}

TEST_F(Wizard, ToolchainPageNeedsAZipWhenDownloadIsOff) {
    LauncherDescriptor d{};
    d.toolchain_setup = 1;
    d.toolchain_required = 1;
    // The model keeps a plain pointer to this local, so d must outlive the draws that follow.
    m->descriptor = &d;
    m->toolchain_state = 0;  // the toolchain step is pending
    m->toolchain_auto_download = 1;
    draw();
    EXPECT_TRUE(h.drew("Build tools"));
    EXPECT_FALSE(h.drew("Toolchain zip"));
    // The click unticks the box, which started at 1. With the download off, a local zip becomes
    // necessary and Next stays disabled until one is chosen.
    click("Download latest portable toolchain##tc");
    EXPECT_EQ(m->toolchain_auto_download, 0);
    EXPECT_TRUE(h.drew("Toolchain zip"));
    EXPECT_TRUE(h.drew("Needed"));
    EXPECT_TRUE(h.drew("(none selected)"));
    ASSERT_NE(h.find("Next##tc_next"), nullptr);
    EXPECT_TRUE(h.find("Next##tc_next")->disabled());
    // No addresses from the port: no links.
    EXPECT_FALSE(h.drew("Source / manual download:"));
    // The three escaped bytes are the UTF-8 form of "…", which is part of the label the lookup
    // compares.
    click("Browse zip\xE2\x80\xA6##tc");
    ASSERT_TRUE(browser_state().open);
    EXPECT_STREQ(browser_state().title, "Select cmake-clang-v1 toolchain zip");
    // A leftover message, put there so that the check after the delivery can show it being
    // cleared.
    std::snprintf(m->status_line, sizeof m->status_line, "old failure");
    // Takes the place of the user picking a file: the path goes to the request made by the zip
    // button just clicked.
    picker_deliver_result("/dl/cmake-clang-v1.zip");
    EXPECT_STREQ(m->toolchain_zip, "/dl/cmake-clang-v1.zip");
    EXPECT_EQ(m->status_line[0], 0);
    // Passing the step leads to the media page; Back returns.
    m->toolchain_step = 1;
    draw();
    EXPECT_TRUE(h.drew("Setup required"));
    click("Back");
    EXPECT_EQ(m->toolchain_step, 0);
    EXPECT_TRUE(h.drew("Build tools"));
    click("Quit");
    EXPECT_EQ(m->launch_state, 2);
}

// The toolchain text points at "the repo below" only when the port gives
// the repository's address, and so a link stands below it.
TEST_F(Wizard, ToolchainTextNamesTheRepoOnlyWhenOneIsShown) {
    LauncherDescriptor d{};
    d.toolchain_setup = 1;
    d.toolchain_required = 1;
    m->descriptor = &d;
    m->toolchain_state = 0;
    m->toolchain_auto_download = 1;
    struct Case {
        const char* repo;
        bool below;
    } cases[] = {{nullptr, false}, {"", false}, {"https://example.org/quillet/quillet-toolchains", true}};
    // A null address and an empty one must act alike: neither the mention in the text nor the link
    // heading appears.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repo ? c.repo : "(null)");
        m->toolchain_repo_url = c.repo;
        draw();
        EXPECT_TRUE(h.drew("Uncheck to browse a local zip instead"));
        EXPECT_EQ(h.drew("grab a release asset from the repo below"), c.below);
        EXPECT_EQ(h.drew("Source / manual download:"), c.below);
    }
}

TEST_F(Wizard, PopupIsAskedForAgainWhileSetupIsRequired) {
    draw();
    ASSERT_TRUE(h.drew("Setup required"));
    // Something else closes every popup; the next frame brings it back.
    h.frame([this] {
        // With a null window ImGui closes the whole popup stack. This runs before body() in the
        // same frame, so the wizard has to notice the loss and open its popup anew.
        ImGui::ClosePopupsOverWindow(nullptr, false);
        body();
    });
    draw();
    EXPECT_TRUE(h.drew("Setup required"));
    m->setup_wizard = 0;
    draw();
    EXPECT_FALSE(h.drew("Setup required"));
}

TEST_F(Wizard, EmbeddedBrowserDrawsInsideTheWizardOnly) {
    // The request goes straight to the picker with embedded set, as the wizard's own Browse
    // buttons do.
    PickerRequest r;
    r.embedded = 1;
    r.title = "Pick";
    picker_request(m.get(), r);
    ASSERT_TRUE(browser_state().open);
    // The whole launcher frame is drawn, not the wizard alone, so that the picker's separate popup
    // would show up here if it were opened as well.
    h.frame([this] { draw_launcher_frame(m.get(), theme, 1280); });
    h.frame([this] { draw_launcher_frame(m.get(), theme, 1280); });
    bool in_wizard = false, own_popup = false;
    for (const HarnessItem& it : h.items()) {
        if (it.window.find("First-run setup") != std::string::npos && it.label == "##builtin_picker_directory")
            in_wizard = true;
        // The picker's own modal must not exist beside the embedded browser.
        if (it.window.find("##builtin_picker_modal") != std::string::npos) own_popup = true;
    }
    EXPECT_TRUE(in_wizard);
    EXPECT_FALSE(own_popup);
    EXPECT_FALSE(h.drew("Setup required"));  // the modal holds only the browser
}

TEST_F(Wizard, ProgressMessageTakesTwoLinesAndTheBarStays) {
    m->job_running = 1;
    std::snprintf(m->job_title, sizeof m->job_title, "Preparing disc");
    std::snprintf(m->job_message, sizeof m->job_message, "Short message");
    h.frame([this] { draw_setup_progress_modal(m.get(), theme); });
    h.frame([this] { draw_setup_progress_modal(m.get(), theme); });
    EXPECT_TRUE(h.drew("Preparing disc"));
    EXPECT_TRUE(h.drew("Short message"));
    // The bar records no item; the detail line below it shows where it is.
    std::snprintf(m->status_line, sizeof m->status_line, "DETAILLINE");
    h.frame([this] { draw_setup_progress_modal(m.get(), theme); });
    h.frame([this] { draw_setup_progress_modal(m.get(), theme); });
    // Returns the height at which the detail line is drawn, or -1 if it is missing. The text is
    // searched by byte but glyphs are stored one for each character, so the byte offset has to be
    // turned into a glyph index.
    auto detail_y = [this]() {
        const std::string drawn = h.drawn_text();
        const size_t at = drawn.find("DETAILLINE");
        if (at == std::string::npos) return -1.0f;
        size_t glyph = 0;  // code points before it
        // Counts every byte except UTF-8 continuation bytes, which have the form 10xxxxxx. An "é"
        // is C3 A9: C3 is counted and A9 is not, so the pair adds one.
        for (size_t i = 0; i < at; ++i) glyph += (static_cast<unsigned char>(drawn[i]) & 0xC0) != 0x80;
        return h.glyphs()[glyph].pos.y;
    };
    const float before = detail_y();
    ASSERT_GT(before, 0.0f);
    // Each repeat is 15 bytes, so the loop stops after 16 of them at exactly 240. The accented
    // letters give the cut a chance to fall inside a character.
    std::string long_text;
    while (long_text.size() < 240) long_text += "\xC3\xA9t\xC3\xA9 progress ";
    std::snprintf(m->job_message, sizeof m->job_message, "%s", long_text.c_str());
    h.frame([this] { draw_setup_progress_modal(m.get(), theme); });
    h.frame([this] { draw_setup_progress_modal(m.get(), theme); });
    // The one-line message and the long one must leave the detail line at the same height, so room
    // for two lines is kept from the start.
    EXPECT_EQ(detail_y(), before);
    // Cut short: fewer repeats drawn than the message holds.
    auto count = [](const std::string& s) {
        size_t n = 0;
        for (size_t at = s.find("progress"); at != std::string::npos; at = s.find("progress", at + 1)) ++n;
        return n;
    };
    EXPECT_LT(count(h.drawn_text()), count(long_text));

    // The cut itself: on a code point, with "…", fitting two lines.
    char out[260];
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    ASSERT_NE(ctx, nullptr);
    h.frame([&] {
        const float line = ImGui::GetTextLineHeight();
        // Allows a width of 200 and two text lines plus one pixel of slack. The result is then
        // measured with the same wrap width, inside the frame where the font is current.
        setup_fit_two_lines(long_text.c_str(), 200.0f, line * 2 + 1, out, sizeof out);
        EXPECT_LE(ImGui::CalcTextSize(out, nullptr, false, 200.0f).y, line * 2 + 1);
    });
    const size_t n = std::strlen(out);
    ASSERT_GE(n, 3u);
    EXPECT_EQ(std::string(out + n - 3), "\xE2\x80\xA6");
    // The byte just before the three bytes of "…". A cut between C3 and A9 would leave the C3 of
    // an "é" standing here.
    const unsigned char before_dots = static_cast<unsigned char>(out[n - 4]);
    EXPECT_NE(before_dots, 0xC3) << "a lead byte left without its continuation";
}

}  // namespace
