// The solar panel, the Assist Tools page, the two host shortcut tables and
// the camera table through the harness, and the folder check.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "controller_page_fixture.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_mod_provider.h"
#include "launcher/ui/page_shared.h"

namespace {

// Draws launcher pages into a test harness and clicks their widgets by label, then checks what was
// drawn and what the clicks left in the model. A test calls load() with a console id and writes
// model fields directly. It then draws with solar(), assist() or panel(), and click() presses a
// widget and redraws through run(), so later lookups see the result. Key captures opened by a
// click are finished with send() and another draw. The folder test uses no drawing and calls
// folder_open_url() on the fixture's temp folder.
class Pages : public PageFixture {
protected:
    // Draws exactly two frames, where run() first waits for the harness to go idle. ImGui can
    // settle sizes on the second frame, so widths read afterwards do not come from a first layout.
    void solar() {
        for (int i = 0; i < 2; ++i) h().frame([this] { window([this] { draw_solar_panel(m(), theme_); }); });
    }
    void assist() {
        for (int i = 0; i < 2; ++i) h().frame([this] { window([this] { draw_assist_tools_page(m(), theme_); }); });
    }
public:
    enum View { SOLAR, ASSIST, PANEL };
    // PANEL is the final else, so a new View value without its own branch would draw the
    // controller panel.
    void draw_view(View v) {
        window([this, v] {
            if (v == SOLAR)
                draw_solar_panel(m(), theme_);
            else if (v == ASSIST)
                draw_assist_tools_page(m(), theme_);
            else
                draw_controller_config_panel(m(), theme_);
        });
    }
    // The idle wait lets a click take effect, and the two extra frames redraw the page from the
    // changed model before a test looks items up.
    void run(View v) {
        h().frames_until_idle([this, v] { draw_view(v); });
        for (int i = 0; i < 2; ++i) h().frame([this, v] { draw_view(v); });
    }
    // A missing label is a fatal failure, but ASSERT_TRUE returns from this helper alone: run() is
    // skipped and the calling test carries on with the old frame.
    void click(View v, const char* label) {
        ASSERT_TRUE(h().click(label)) << label;
        run(v);
    }
};

TEST_F(Pages, SolarFixedHidesTheLiveRows) {
    load("gb");
    m()->solar_offered = 1;
    m()->settings.solar_full_sun = 0;
    solar();
    EXPECT_TRUE(h().drew("SOLAR SENSOR"));
    EXPECT_TRUE(h().drew("Live ✓") || h().drew("Live"));
    EXPECT_NE(h().find("##solarfullsun"), nullptr);
    EXPECT_TRUE(h().drew("900 W/m"));  // a stored 0 shows 900
    EXPECT_TRUE(h().drew("(not set"));
    EXPECT_TRUE(h().drew("us"));
    EXPECT_EQ(h().find("##solarlevel"), nullptr);
    click(SOLAR, "Fixed");
    EXPECT_EQ(m()->settings.solar_fixed, 1);
    EXPECT_NE(h().find("##solarlevel"), nullptr);
    // Fixed mode must drop both Edit buttons. ImGui shows no text after ##, so the postal code's
    // button and the country's look alike and differ by id.
    for (const char* gone : {"##solarfullsun", "Edit", "Edit##cc", "##solarzip"}) EXPECT_EQ(h().find(gone), nullptr);
    EXPECT_TRUE(h().drew("0 / 8"));
    EXPECT_FLOAT_EQ(h().find("##solarlevel")->rect.GetWidth(), 200.0f);
    click(SOLAR, "Live");
    EXPECT_EQ(m()->settings.solar_fixed, 0);
}

TEST_F(Pages, SolarEnterStoresAndCancelKeeps) {
    load("gb");
    m()->solar_offered = 1;
    snprintf(m()->settings.solar_postal_code, 16, "%s", "10115");
    solar();
    EXPECT_TRUE(h().drew("10115"));
    click(SOLAR, "Edit");
    ASSERT_NE(h().find("##solarzip"), nullptr);
    ASSERT_TRUE(h().click("##solarzip"));
    // Five presses, one for each character of 10115, so that 80331 replaces the old code instead
    // of being added to it.
    for (int i = 0; i < 5; ++i) h().key(ImGuiKey_Backspace);
    h().text("80331");
    h().key(ImGuiKey_Enter);  // stores without Save
    run(SOLAR);
    EXPECT_STREQ(m()->settings.solar_postal_code, "80331");
    EXPECT_EQ(h().find("##solarzip"), nullptr);

    click(SOLAR, "Edit");
    ASSERT_TRUE(h().click("##solarzip"));
    // The old code is not erased first because the draft's exact text does not matter: Cancel has
    // to drop it and leave 80331 stored.
    h().text("999");
    run(SOLAR);
    click(SOLAR, "Cancel");
    EXPECT_STREQ(m()->settings.solar_postal_code, "80331");

    // A stored code with blanks and tabs shows, loads into the field and
    // goes back through the store operation as it stands.
    snprintf(m()->settings.solar_country, 8, "%s", "\td e\t");
    solar();
    EXPECT_TRUE(h().drew("de"));
    click(SOLAR, "Edit##cc");
    click(SOLAR, "Save##cc");
    // The expected country comes from passing the same text through the store operation on a
    // second model, so the check holds whatever that operation does with blanks and tabs.
    LauncherModel direct{};
    direct.solar_offered = 1;
    launcher_solar_country_set(&direct, "\td e\t");
    EXPECT_STREQ(m()->settings.solar_country, direct.settings.solar_country);
}

TEST_F(Pages, AssistPageSliderAndShortcuts) {
    load("snes");
    static const char* const names[] = {"Fast-forward", "Rewind", "Save state"};
    m()->fast_forward_min = 2;
    m()->fast_forward_max = 2;
    m()->shortcut_names = names;
    m()->shortcut_count = 3;
    m()->settings.shortcut_keys[0] = SDL_SCANCODE_TAB;
    m()->settings.shortcut_keys[1] = 9999;  // out of range
    m()->settings.shortcut_keys[2] = -5;
    assist();
    EXPECT_TRUE(h().drew("ASSIST TOOLS / CHEATS"));
    EXPECT_TRUE(h().drew("This optional host mode enables game-specific convenience features."));
    EXPECT_EQ(h().find("##assist_fast_forward_speed"), nullptr);  // min = max
    EXPECT_TRUE(h().drew("HOST SHORTCUTS"));
    EXPECT_TRUE(h().drew("Press a controller button or chord."));
    ASSERT_NE(h().find("Tab"), nullptr);
    EXPECT_FLOAT_EQ(h().find("Tab")->rect.GetWidth(), 170.0f);
    EXPECT_NE(h().find("(unbound)", 1), nullptr);  // 9999 and -5 have no names
    // The non-psx Controller column is there (its texts are the binding
    // code's, drawn by the input widgets).
    EXPECT_TRUE(h().drew("Controller"));
    EXPECT_NE(h().find("Reset Host Shortcuts"), nullptr);

    // A range of 2 to 8 brings the slider back, and shortcuts_are_assist changes the heading and
    // the reset button of the same shortcut table.
    m()->fast_forward_max = 8;
    m()->shortcuts_are_assist = 1;
    m()->assist_tools_text = "Cheats for this game.";
    assist();
    ASSERT_NE(h().find("##assist_fast_forward_speed"), nullptr);
    EXPECT_FLOAT_EQ(h().find("##assist_fast_forward_speed")->rect.GetWidth(), 360.0f);
    EXPECT_TRUE(h().drew("FAST-FORWARD SPEED"));
    EXPECT_TRUE(h().drew("ASSIST CONTROLS"));
    EXPECT_TRUE(h().drew("Cheats for this game."));
    EXPECT_NE(h().find("Reset Assist Controls"), nullptr);

    click(ASSIST, "Enable Assist Tools / Cheats");
    EXPECT_EQ(m()->settings.assist_tools, 1);
    click(ASSIST, "Tab");
    // Shortcut captures share capture_active and capture_input with the input bindings.
    // shortcut_capture tells them apart, capture_pad is clear for a keyboard cell, and
    // capture_input holds the row.
    EXPECT_TRUE(m()->capture_active && m()->shortcut_capture && !m()->capture_pad);
    EXPECT_EQ(m()->capture_input, 0);
    EXPECT_NE(h().find("[ press a key... ]"), nullptr);
    EXPECT_TRUE(h().drew("Listening... (Esc cancels, Backspace unbinds)"));
    send(key(SDL_SCANCODE_F2));
    assist();
    EXPECT_NE(h().find("F2"), nullptr);
    EXPECT_EQ(m()->settings.shortcut_keys[0], SDL_SCANCODE_F2);
    // The default is set just before the reset, so going from F2 back to Tab can come from nothing
    // but the reset.
    m()->default_shortcut_keys[0] = SDL_SCANCODE_TAB;
    click(ASSIST, "Reset Assist Controls");
    EXPECT_EQ(m()->settings.shortcut_keys[0], SDL_SCANCODE_TAB);
}

TEST_F(Pages, PsxShortcutTablesPrefixSelectOnSingleCodes) {
    load("psx");
    static const char* const names[] = {"Menu", "Turbo"};
    m()->shortcut_names = names;
    m()->shortcut_count = 2;
    // 1003 is 1000 plus the button mask 3 (bits 0 and 1), so it is a chord. 5 lies below 1000 and
    // is the code of a single button.
    m()->settings.shortcut_pads[0] = 1003;  // a chord: no prefix
    m()->settings.shortcut_pads[1] = 5;     // one button
    for (bool page : {true, false}) {
        if (page)
            assist();
        else
            panel();
        if (!shortcut_pad_column_visible(m())) {
            // Player 1 on the keyboard: two columns and the hint, which is
            // the only text naming the controller.
            const char* hint = "Controller shortcuts hidden: set Player 1's input source to a gamepad.";
            EXPECT_TRUE(h().drew(hint));
            // The hint itself contains the word Controller, so it is cut out before the search.
            // Its spaces are removed first so that it can match the drawn text. Any Controller
            // still left would be a column heading.
            std::string text = h().drawn_text();
            std::string spaceless;
            for (const char* c = hint; *c; ++c)
                if (*c != ' ') spaceless += *c;
            const size_t at = text.find(spaceless);
            if (at != std::string::npos) text.erase(at, spaceless.size());
            EXPECT_EQ(text.find("Controller"), std::string::npos) << "a Controller column";
            continue;
        }
        // The pad cells: "select + " before a single code only.
        int prefixed = 0;
        // rfind with position 0 is a starts-with test, and its result adds 0 or 1. Row 1 with code
        // 5 counts and row 0 with its chord does not, which gives 1.
        for (const HarnessItem& it : h().items()) prefixed += it.label.rfind("select + ", 0) == 0;
        EXPECT_EQ(prefixed, 1) << page;
    }
    m()->settings.input_source[0] = 2;
    m()->settings.shortcut_keys[1] = SDL_SCANCODE_F11;
    panel();
    EXPECT_TRUE(h().drew("HOST SHORTCUTS"));
    EXPECT_TRUE(h().drew("(keyboard and controller)"));
    if (!shortcut_pad_column_visible(m())) {
        EXPECT_TRUE(h().drew("Controller shortcuts hidden: Player 1's gamepad is not connected."));
    }
    // The Controller page's table reads the short capture texts.
    ASSERT_TRUE(h().click("F11"));
    run(PANEL);
    EXPECT_NE(h().find("[ key... ]"), nullptr);
    EXPECT_EQ(m()->capture_input, 1);
    launcher_capture_cancel(m());
}

struct CameraFeature {
    LauncherModProvider table{};
    CameraFeature() {
        table.feature_count = [](void*) { return 1; };
        table.get_feature = [](void*, int, VarnLauncherCModFeature* out) {
            out->enabled = 1;
            const int32_t camera = 1;
            std::memcpy(out->reserved_c, &camera, sizeof camera);
            return 1;
        };
    }
};

TEST_F(Pages, CameraTableCapturesAndResets) {
    CameraFeature feature;
    load("nes");
    m()->mod_provider = &feature.table;
    panel();
    ASSERT_TRUE(section("cfg_camera"));
    EXPECT_TRUE(h().drew("3D CAMERA"));
    EXPECT_TRUE(h().drew("Right stick up"));
    EXPECT_TRUE(h().drew("Toggle Voxel 3D"));
    // A copy, because binding a key overwrites the label in the model and the reset is later
    // compared with this text.
    const std::string first = m()->camera_labels[0];
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(h().click(first.c_str()));
    run(PANEL);
    EXPECT_TRUE(m()->camera_capture);
    EXPECT_EQ(m()->camera_action, 0);
    EXPECT_NE(h().find("[ press a key... ]"), nullptr);
    send(key(SDL_SCANCODE_KP_9));
    panel();
    EXPECT_STREQ(m()->camera_labels[0], SDL_GetScancodeName(SDL_SCANCODE_KP_9));
    ASSERT_TRUE(h().click("Reset Camera Bindings"));
    run(PANEL);
    EXPECT_EQ(std::string(m()->camera_labels[0]), first);
    // Player 2 never gets it.
    m()->configured_player = 1;
    panel();
    EXPECT_FALSE(section("cfg_camera"));
}

TEST_F(Pages, FolderOpenUrl) {
    const std::string spaced = path("a b");
    ASSERT_EQ(mkdir(spaced.c_str(), 0755), 0);
    // error starts out non-empty to show that a successful call clears it.
    std::string url, error = "x";
    EXPECT_TRUE(folder_open_url(spaced.c_str(), &url, &error));
    EXPECT_EQ(url, "file://" + dir_ + "/a%20b");
    EXPECT_EQ(error, "");
    // Relative to the working folder (the fixture's temp folder).
    EXPECT_TRUE(folder_open_url("./a b/../a b", &url, &error));
    // The dots are resolved, so both spellings give one URL. dir_ is compared as it stands, which
    // needs a temp path without symbolic links or characters to escape.
    EXPECT_EQ(url, "file://" + dir_ + "/a%20b");
    struct Case {
        const char* folder;
        const char* error;
    } cases[] = {
        {nullptr, "No folder selected."},
        {"", "No folder selected."},
        {"missing", "The selected folder does not exist."},
        {"/nonexistent/zep/folder", "The selected folder does not exist."},
    };
    for (const Case& c : cases) {
        // Refilled for each case, so an empty url afterwards proves that the failing call cleared
        // it.
        url = "stale";
        EXPECT_FALSE(folder_open_url(c.folder, &url, &error)) << (c.folder ? c.folder : "null");
        EXPECT_EQ(url, "");
        EXPECT_EQ(error, c.error);
    }
    // A file is not a folder.
    ASSERT_TRUE(file_write_atomic(path("plain").c_str(), "x", 1, nullptr, 0));
    EXPECT_FALSE(folder_open_url(path("plain").c_str(), &url, &error));
    EXPECT_EQ(error, "The selected folder does not exist.");
    // Both output pointers may be null on failure; the result is then the return value alone.
    EXPECT_FALSE(folder_open_url(nullptr, nullptr, nullptr));
}

}  // namespace
