// The port's menu rows over fakes of the window, presenter, audio stream and
// browser: stored values and their display, what each change does and that
// it is saved, the actions, the binding labels and captures, and the menu
// keys and buttons through the loop's real event dispatch.
#include <filesystem>
#include <random>

#include "frontend/frame_loop.h"
#include "frontend/input.h"
#include "frontend/menu_texts.h"
#include "frontend/settings.h"
#include "menu_items_fixture.h"
#include "settings_edit.h"

namespace {

// What the row shows: the choice label at the value, or the number.
std::string shown(SettingsMenu* m, int row) {
    const SettingsMenuItem& it = menu_port()->items[row];
    int v = 0;
    // Rows that hold no value, such as the actions, come out as "?" because the lookup reports
    // failure before v is used.
    if (!settings_menu_item_value(m, &it, &v)) return "?";
    if (it.kind != SETTINGS_ITEM_CHOICE) return std::to_string(v);
    const int n = static_cast<int>(it.choice_count);
    // Choices are indexed from the row's minimum. A value outside the list gives "?" instead of
    // reading past the array: a shader value of 5 against five choices ends up here.
    return (v - it.min >= 0 && v - it.min < n) ? it.choices[v - it.min] : "?";
}

TEST_F(MenuItems, TableShapeAndCategories) {
    ASSERT_EQ(m()->category_count, 8u);
    const char* const k_cats[] = {"Display", "Graphics", "Audio", "Level select",
                                  "Practice", "Controls", "System", "About"};
    for (size_t i = 0; i < 8; ++i) EXPECT_STREQ(m()->categories[i], k_cats[i]);
    EXPECT_EQ(settings_menu_category_item_count(m(), 5), 14u);  // 13 bindings and Reset defaults
    const SettingsMenuItem& shader = menu_port()->items[MENU_ROW_SHADER];
    // The five choices are "off" and four presets, with values 0 to 4. A custom shader path adds a
    // sixth, which CustomShaderPathSurvivesSteppingAway covers.
    EXPECT_EQ(shader.choice_count, 5u);
    EXPECT_EQ(shader.max, 4);
    EXPECT_EQ(menu_port()->items[MENU_ROW_LEVEL].choice_count, 14u);
    // The name is set between "Start " and "  [Enter/A]", so a name of 30 characters makes a Start
    // label of 6 + 30 + 11 = 47.
    for (const char* name : k_level_names) EXPECT_LE(strlen(name), 30u) << name;
    EXPECT_EQ(row_label(MENU_ROW_START), "Start Level 1  [Enter/A]");
}

TEST_F(MenuItems, StoredValuesAndTheirDisplay) {
    struct Case {
        int row;
        // A lambda without captures converts to this plain function pointer, so the table only
        // describes the store; it runs in the loop, after the defaults are back.
        void (*store)();
        int value;
        const char* text;  // as the menu shows it; null: not checked
    };
    // The value is what the row reports, which is not always what is stored. HD Mode 7 turns a
    // factor into a choice index (2, 3, 4 become 1, 2, 3) and pulls strays to the nearest end,
    // aspect 7 falls back to 0, while scale 12 is passed through raw. A shader path must match
    // exactly: one trailing space makes it 5, one past the row's maximum of 4.
    const Case k_cases[] = {
        {MENU_ROW_SCALE, [] { SettingsEdit()->scale = 12; }, 12, "12"},
        {MENU_ROW_ASPECT, [] { SettingsEdit()->aspect = 7; }, 0, "4:3 TV"},
        {MENU_ROW_ASPECT, [] { SettingsEdit()->aspect = 2; }, 2, "1:1"},
        {MENU_ROW_HD_MODE7, [] { SettingsEdit()->hd_mode7 = 0; }, 0, "off"},
        {MENU_ROW_HD_MODE7, [] { SettingsEdit()->hd_mode7 = 2; }, 1, "2x"},
        {MENU_ROW_HD_MODE7, [] { SettingsEdit()->hd_mode7 = 3; }, 2, "3x"},
        {MENU_ROW_HD_MODE7, [] { SettingsEdit()->hd_mode7 = 4; }, 3, "4x"},
        {MENU_ROW_HD_MODE7, [] { SettingsEdit()->hd_mode7 = 1; }, 0, "off"},   // below the loader's clamp
        {MENU_ROW_HD_MODE7, [] { SettingsEdit()->hd_mode7 = 9; }, 3, "4x"},    // above it
        {MENU_ROW_SHADER, [] { SettingsEdit()->shader[0] = 0; }, 0, "off"},
        {MENU_ROW_SHADER, [] { strcpy(SettingsEdit()->shader, "assets/shaders/crt-soft.glslp"); }, 1, "CRT"},
        {MENU_ROW_SHADER, [] { strcpy(SettingsEdit()->shader, "assets/shaders/lcd-grid.glslp"); }, 2, "LCD grid"},
        {MENU_ROW_SHADER, [] { strcpy(SettingsEdit()->shader, "assets/shaders/sharp.glslp"); }, 3, "Sharpen"},
        {MENU_ROW_SHADER, [] { strcpy(SettingsEdit()->shader, "assets/shaders/warm-composite.glslp"); }, 4,
         "Composite"},
        {MENU_ROW_SHADER, [] { strcpy(SettingsEdit()->shader, "assets/shaders/sharp.glslp "); }, 5, nullptr},
        {MENU_ROW_WIDESCREEN, [] { SettingsEdit()->widescreen = 3; }, 3, "fit window"},
        {MENU_ROW_VOLUME, [] { SettingsEdit()->volume = 35; }, 35, "35"},
        {MENU_ROW_PRACTICE, [] { SettingsEdit()->speedrun = 1; }, 1, nullptr},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " value " << c.value);
        // Without the reset, a case would inherit the fields stored by the cases before it.
        settings_reset_defaults(SettingsEdit().get());
        c.store();
        EXPECT_EQ(value(c.row), c.value);
        if (c.text) {
            EXPECT_EQ(shown(m(), c.row), c.text);
        }
    }
    for (int row : {MENU_ROW_START, MENU_ROW_BIND_FIRST, MENU_ROW_RESET_BINDINGS, MENU_ROW_QUIT, MENU_ROW_SOURCE}) {
        // 77 is a marker: rows without a value must return 0 and also leave the caller's variable
        // untouched, so a caller may not rely on it being set to zero.
        int v = 77;
        EXPECT_EQ(port_get_value(nullptr, &menu_port()->items[row], &v), 0) << row;
        EXPECT_EQ(v, 77);
    }
}

TEST_F(MenuItems, ScaleFromTheFileStepsToTheRangeMaximum) {
    // A scale of 12 lies above the row's range. Both directions must land on the maximum of 8; a
    // plain step down would give 11, which is still out of range.
    for (int dir : {+1, -1}) {
        SettingsEdit()->scale = 12;
        select(MENU_ROW_SCALE);
        step(dir);
        EXPECT_EQ(settings_current()->scale, 8) << dir;
    }
}

TEST_F(MenuItems, ChangesApplyAndAreSaved) {
    struct Case {
        int row, dir;
        // Put in place before the step, because a new scale resizes the window only when it is not
        // fullscreen; the two scale rows of the table differ in nothing else.
        bool fullscreen;
        const char* expect_call;   // must be made
        const char* absent_call;   // must not be made (null: none)
        const char* saved;         // line of the file afterwards
    };
    // Each step starts from the defaults, so the saved text is one step away from them. HD Mode 7
    // goes from off straight to 2, as its choice index 1 stands for the factor 2. For widescreen
    // only the presence of the line is checked, not its value.
    const Case k_cases[] = {
        {MENU_ROW_SCALE, +1, false, "reset_size", nullptr, "scale = 4"},
        {MENU_ROW_SCALE, +1, true, nullptr, "reset_size", "scale = 4"},
        {MENU_ROW_FULLSCREEN, +1, false, "fullscreen 1", nullptr, "fullscreen = 1"},
        {MENU_ROW_ASPECT, -1, false, "configure  0 0", nullptr, "aspect = 4:3"},
        {MENU_ROW_WIDESCREEN, +1, false, "widescreen 1", nullptr, "widescreen = "},
        {MENU_ROW_HD_MODE7, +1, false, "hd_mode7_bind 2", nullptr, "hd_mode7 = 2"},
        {MENU_ROW_SMOOTH, +1, false, "configure  1 1", nullptr, "smooth = 1"},
        {MENU_ROW_DIM, -1, false, nullptr, nullptr, "menu_dim = 50"},
        {MENU_ROW_VOLUME, -1, false, nullptr, nullptr, "volume = 90"},
        {MENU_ROW_INTEGER_SCALE, +1, false, nullptr, nullptr, "integer_scale = 1"},
        {MENU_ROW_SHADER, +1, false, "apply", nullptr, "shader = assets/shaders/crt-soft.glslp"},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        // This resets the settings but not the menu's own dim, which is why the 0.5 set by the
        // dimming case can still be checked after the loop.
        settings_reset_defaults(SettingsEdit().get());
        SettingsEdit()->fullscreen = c.fullscreen;
        // The old file and the recorded calls go before the step, so that whatever is found
        // afterwards was produced by this case alone.
        std::filesystem::remove(ini_path_);
        g_fakes.calls.clear();
        select(c.row);
        step(c.dir);
        EXPECT_STREQ(m()->notice, "Saved");
        if (c.expect_call) {
            // Exactly one call: a change that is applied twice fails as well as one that is not
            // applied.
            EXPECT_EQ(count(c.expect_call), 1);
        }
        if (c.absent_call) {
            EXPECT_EQ(count(c.absent_call), 0);
        }
        EXPECT_NE(ini().find(c.saved), std::string::npos) << ini();
    }
    // Widescreen also resizes; game dimming restyles the menu at once.
    EXPECT_FLOAT_EQ(m()->dim, 0.5f);
}

TEST_F(MenuItems, VsyncFollowsThePacingFlag) {
    // The stored setting becomes 1 in both rounds, but the presenter is told "vsync 1" only with
    // the pacing flag set. With the flag clear it gets "vsync 0" although the user has switched
    // vsync on.
    for (int pacing : {1, 0}) {
        loop_state()->pacing = pacing;
        SettingsEdit()->vsync = 0;
        g_fakes.calls.clear();
        select(MENU_ROW_VSYNC);
        step(+1);
        EXPECT_EQ(settings_current()->vsync, 1);
        EXPECT_EQ(count(pacing ? "vsync 1" : "vsync 0"), 1) << pacing;
    }
}

TEST_F(MenuItems, AudioStreamOpensClosesOrFailsWithoutSaving) {
    SettingsEdit()->audio = 0;
    select(MENU_ROW_AUDIO);
    step(+1);
    // The fake's count and the loop's pointer are checked together: opening must raise both, and
    // closing must bring the count back to 0 and clear the pointer, so no stream stays open
    // unowned.
    EXPECT_EQ(g_fakes.audio_streams, 1);
    EXPECT_NE(loop_state()->audio, nullptr);
    EXPECT_NE(ini().find("audio = 1"), std::string::npos);
    step(-1);
    EXPECT_EQ(g_fakes.audio_streams, 0);
    EXPECT_EQ(loop_state()->audio, nullptr);

    // The two steps above have already saved and set a notice. Both traces are removed here, or
    // the checks on the failing step would be looking at the old ones.
    std::filesystem::remove(ini_path_);
    m()->notice[0] = 0;
    g_fakes.audio_fails = true;
    testing::internal::CaptureStderr();
    step(+1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("audio: no playback device\n"), std::string::npos) << err;
    // A stream that cannot open puts the setting back to 0, so the row shows the real state and
    // the ini is not written with a value that did not take effect.
    EXPECT_EQ(settings_current()->audio, 0);
    EXPECT_EQ(value(MENU_ROW_AUDIO), 0);
    EXPECT_STRNE(m()->notice, "Saved");
    EXPECT_FALSE(std::filesystem::exists(ini_path_));
}

TEST_F(MenuItems, LevelChoicesWriteNothingAndRenameStart) {
    select(MENU_ROW_LEVEL);
    step(+1);
    step(+1);
    // Level and invulnerability are kept in the menu port, not in the settings, so a change gives
    // this hint instead of "Saved" and leaves no ini behind.
    EXPECT_STREQ(m()->notice, "Now Enter/A on Start");
    EXPECT_EQ(row_label(MENU_ROW_START), "Start Level 3  [Enter/A]");
    select(MENU_ROW_LEVEL);
    step(-1);
    step(-1);
    step(-1);  // wraps or clamps: either way a name of the list
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with"; the same idiom is used further down.
    EXPECT_EQ(row_label(MENU_ROW_START).rfind("Start ", 0), 0u);
    select(MENU_ROW_INVUL);
    step(+1);
    EXPECT_EQ(menu_port()->invul_choice, 1);
    EXPECT_STREQ(m()->notice, "Now Enter/A on Start");
    EXPECT_FALSE(std::filesystem::exists(ini_path_));
    // Writing the choice directly does not touch the row's text, so the label has to be formatted
    // again by hand. 13 is the last of the 14 levels.
    menu_port()->level_choice = 13;
    start_label_format();
    EXPECT_EQ(row_label(MENU_ROW_START), "Start Bonus Trial 3  [Enter/A]");
}

TEST_F(MenuItems, ShaderAndAboutRowsGreyedOutWithoutTheirHosts) {
    menu_port()->gl_running = false;
    EXPECT_FALSE(settings_menu_item_enabled(m(), &menu_port()->items[MENU_ROW_SHADER]));
    EXPECT_FALSE(settings_menu_item_enabled(m(), &menu_port()->items[MENU_ROW_ABOUT]));
    // A greyed row can still be selected, but stepping it must neither change the setting nor
    // reach the presenter, and accepting it must not show the About view.
    select(MENU_ROW_SHADER);
    step(+1);
    EXPECT_STREQ(settings_current()->shader, "");
    EXPECT_TRUE(g_fakes.calls.empty());
    select(MENU_ROW_ABOUT);
    accept();
    EXPECT_EQ(loop_state()->about_shown, 0);
    // The flag is read when the question is asked: the row becomes usable again without the menu
    // being rebuilt.
    menu_port()->gl_running = true;
    EXPECT_TRUE(settings_menu_item_enabled(m(), &menu_port()->items[MENU_ROW_SHADER]));
    EXPECT_TRUE(settings_menu_item_enabled(m(), &menu_port()->items[MENU_ROW_SCALE]));
}

TEST_F(MenuItems, QuitNeedsTwoAcceptsResumeOne) {
    select(MENU_ROW_QUIT);
    accept();
    // The first accept only arms the row and says so; the loop's running flag falls on the second.
    EXPECT_EQ(loop_state()->running, 1);
    EXPECT_STREQ(m()->notice, "Press again to quit");
    accept();
    EXPECT_EQ(loop_state()->running, 0);
    // The flag is raised again by hand so that the Resume half does not start from a loop that has
    // already been told to stop.
    loop_state()->running = 1;
    select(MENU_ROW_RESUME);
    accept();
    EXPECT_FALSE(settings_menu_is_open(m()));
    EXPECT_EQ(loop_state()->menu_open, 0);
}

TEST_F(MenuItems, ResetDefaultsWritesOrKeepsItsNotice) {
    // One key and one pad button are changed, at different indices, to show that the reset covers
    // both tables.
    SettingsEdit()->keys[0] = SDLK_Q;
    SettingsEdit()->pads[3] = 9;
    select(MENU_ROW_RESET_BINDINGS);
    accept();
    EXPECT_EQ(settings_current()->keys[0], k_default_keys[0]);
    EXPECT_EQ(settings_current()->pads[3], k_default_pads[3]);
    EXPECT_STREQ(m()->notice, "Done");
    EXPECT_TRUE(std::filesystem::exists(ini_path_));

    // A directory that does not exist makes the save fail. The accept below still acts on the
    // reset row, since the selection has not moved.
    const std::string missing = dir_ + "/no such dir/zep_sdl.ini";
    settings_set_path(missing.c_str());
    testing::internal::CaptureStderr();
    accept();
    testing::internal::GetCapturedStderr();
    // The failure text must outlast the action: the general "Done" of a successful accept may not
    // replace it.
    EXPECT_STREQ(m()->notice, "Cannot write the ini");
    // A failing save after a value change says so too, over "Saved".
    testing::internal::CaptureStderr();
    select(MENU_ROW_VOLUME);
    step(-1);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(m()->notice, "Cannot write the ini");
    EXPECT_EQ(settings_current()->volume, 90);  // the change stays in effect
}

TEST_F(MenuItems, CustomShaderPathSurvivesSteppingAway) {
    // The sixth shader choice is made while the menu is being built, from the path stored at that
    // moment. The menu is therefore freed, the path stored, and only then are the rows prepared
    // and the menu created; in another order the row would keep its five choices.
    menu_free();
    std::string path(1023, 'x');
    // Nine characters replace nine, so the path stays 1023 long. The copy below takes the
    // terminator too, 1024 bytes in all, which the shader field has to hold.
    path.replace(0, 9, "/tmp/own/");
    memcpy(SettingsEdit()->shader, path.c_str(), path.size() + 1);
    menu_items_prepare();
    ASSERT_TRUE(menu_create());
    EXPECT_EQ(menu_port()->items[MENU_ROW_SHADER].choice_count, 6u);
    EXPECT_EQ(menu_port()->items[MENU_ROW_SHADER].max, 5);
    EXPECT_EQ(shown(m(), MENU_ROW_SHADER), "custom");
    select(MENU_ROW_SHADER);
    // From 5 to 4, and the preset's path now overwrites the custom one in the settings. Stepping
    // back can bring the long path back only from a copy kept outside them.
    step(-1);
    EXPECT_STREQ(settings_current()->shader, "assets/shaders/warm-composite.glslp");
    step(+1);
    EXPECT_EQ(std::string(settings_current()->shader), path);
    EXPECT_EQ(value(MENU_ROW_SHADER), 5);
}

TEST_F(MenuItems, AboutRowsOpenWhatTheBuildHas) {
    // No web page: the README and the folder the program was built from.
    const std::string readme = std::string(k_menu_author_url);
    const std::string folder = std::string(k_menu_source_url);
    ASSERT_EQ(readme.rfind("file://", 0), 0u) << readme;
    ASSERT_EQ(folder.rfind("file://", 0), 0u) << folder;
    EXPECT_TRUE(std::filesystem::is_regular_file(readme.substr(7))) << readme;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.substr(7) + "/README.md")) << folder;
    EXPECT_EQ(readme, folder + "/README.md");
}

TEST_F(MenuItems, EveryHelpFitsTheSoftwareHintLines) {
    // The software view shows a help on two lines of 38 glyphs, broken at the
    // last space that fits: every help of the port must be read whole there.
    constexpr size_t k_line = 38;
    for (size_t i = 0; i < MENU_ITEM_COUNT; ++i) {
        const SettingsMenuItem& it = menu_port()->items[i];
        if (!it.help) continue;
        SCOPED_TRACE(it.label ? it.label : "?");
        std::string rest = it.help;
        if (rest.size() > k_line) {
            // The search starts at index 38, one past a full line, because a space there still
            // leaves 38 glyphs for the first line. With 60 characters and the last fitting space
            // at 35, the first line takes 35 and 24 are left.
            size_t cut = k_line;
            while (cut > 0 && rest[cut] != ' ') --cut;
            // A cut of 0 means there is no space to break at.
            ASSERT_GT(cut, 0u) << it.help;
            rest = rest.substr(cut + 1);
        }
        // The second line is not broken again, so what remains must fit whole. The longest help
        // that can pass is 38 + 1 + 38 = 77 characters.
        EXPECT_LE(rest.size(), k_line) << it.help;
    }
    // Widescreen wins over HD Mode 7: both rows say so.
    EXPECT_NE(std::string(menu_port()->items[MENU_ROW_HD_MODE7].help).find("Widescreen"), std::string::npos);
    EXPECT_NE(std::string(menu_port()->items[MENU_ROW_WIDESCREEN].help).find("HD Mode 7 not shown"), std::string::npos);
}

TEST_F(MenuItems, AddressesGoToTheBrowserSeam) {
    select(MENU_ROW_AUTHOR);
    accept();
    select(MENU_ROW_SOURCE);
    accept();
    // The fake records the addresses instead of opening a browser, so two accepts must leave
    // exactly two entries, in the order of the accepts.
    ASSERT_EQ(g_fakes.urls.size(), 2u);
    EXPECT_EQ(g_fakes.urls[0], k_menu_author_url);
    EXPECT_EQ(g_fakes.urls[1], k_menu_source_url);
    EXPECT_STREQ(m()->notice, "Done");
    EXPECT_FALSE(settings_menu_has_overlay(m()));
    g_fakes.url_fails = true;
    testing::internal::CaptureStderr();
    // The selection is still on the source row, so this is the same address again, now with a
    // browser that fails.
    accept();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(m()->notice, "Cannot open the browser");
    // Where it points is shown whole, to be opened by hand.
    EXPECT_STREQ(m()->overlay_title, "Cannot open the browser");
    char lines[320];
    menu_address_lines(k_menu_source_url, lines, sizeof lines);
    EXPECT_EQ(std::string(m()->overlay_body), std::string("Open it by hand:\n") + lines);
    // With the line breaks taken out the text must equal the address: cutting may add newlines but
    // may not drop or change a character.
    std::string joined;
    for (const char* p = lines; *p; ++p)
        if (*p != '\n') joined += *p;
    EXPECT_EQ(joined, k_menu_source_url);
    // The console gets the address in one piece, so that it can be copied, while the box gets it
    // in lines.
    EXPECT_EQ(err, std::string("Cannot open the browser; open ") + k_menu_source_url + " by hand\n");
    // The box goes when the menu closes, and after an address that opens.
    settings_menu_close(m());
    EXPECT_FALSE(settings_menu_has_overlay(m()));
    select(MENU_ROW_SOURCE);
    testing::internal::CaptureStderr();
    accept();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(settings_menu_has_overlay(m()));
    // The box from the failure above is still up; a successful accept on the same row has to take
    // it down.
    g_fakes.url_fails = false;
    accept();
    EXPECT_FALSE(settings_menu_has_overlay(m()));
}

// Addresses are cut into lines the software view's box can show (40
// characters), after a slash where one is near.
TEST(MenuAddress, LinesBreakAfterSlashesAndNeverPassForty) {
    struct Case {
        std::string url, lines;
    };
    // In the second case the last slash within 40 characters ends a piece of 38, and "README.md"
    // would bring it to 47, so it moves to the next line. In the third the slash comes after 10
    // characters, and the 59 that follow hold none, so they are split into 40 and 19.
    const Case k_cases[] = {
        {"file:///src/zep/README.md", "file:///src/zep/README.md"},  // fits: one line
        {"file:///home/someone/projects/zep_sdl/README.md", "file:///home/someone/projects/zep_sdl/\nREADME.md"},
        // A name longer than a line is cut at 40.
        {"file:///a/" + std::string(59, 'b'), "file:///a/\n" + std::string(40, 'b') + "\n" + std::string(19, 'b')},
    };
    for (const Case& c : k_cases) {
        char out[320];
        menu_address_lines(c.url.c_str(), out, sizeof out);
        EXPECT_EQ(std::string(out), c.lines);
    }
}

TEST_F(MenuItems, BindingLabels) {
    // The position in this list is SDL's gamepad button number, so the order must follow SDL's
    // enumeration.
    const char* const k_buttons[] = {"Bottom", "Right", "Left", "Top",  "Back",   "Guide",  "Start",  "L3",
                                     "R3",     "LB",    "RB",   "D-Up", "D-Down", "D-Left", "D-Right"};
    for (int b = 0; b < 15; ++b) {
        SettingsEdit()->pads[0] = b;
        SettingsEdit()->keys[0] = SDLK_X;
        // The labels are stored text. Editing the settings directly does not refresh them, so this
        // call has to follow every such edit.
        bindings_format_labels();
        EXPECT_EQ(std::string(menu_port()->binding_labels[0]), std::string("B:  X  /  ") + k_buttons[b]);
    }
    SettingsEdit()->pads[12] = 99;  // no name anywhere
    SettingsEdit()->keys[12] = SDLK_KP_ENTER;
    bindings_format_labels();
    EXPECT_STREQ(menu_port()->binding_labels[12], "Turbo:  Keypad Enter  /  -");
    // Unusual keys keep SDL's name and the label its 63 characters at most.
    const SDL_Keycode k_keys[] = {SDLK_AC_BOOKMARKS, SDLK_MEDIA_FAST_FORWARD, 0x10ffff, SDLK_UNKNOWN};
    for (SDL_Keycode k : k_keys) {
        SettingsEdit()->keys[2] = k;
        // A paddle lies beyond the fifteen buttons named above, so the pad half of the label is
        // exercised with an unusual value too.
        SettingsEdit()->pads[2] = SDL_GAMEPAD_BUTTON_RIGHT_PADDLE1;
        bindings_format_labels();
        const std::string label = menu_port()->binding_labels[2];
        EXPECT_LE(label.size(), 63u);
        EXPECT_EQ(label.rfind("Select:  ", 0), 0u) << label;
        // "Select:  " takes 9 characters and the key's name follows. It is compared with what SDL
        // returns, so the test does not depend on SDL's spelling.
        EXPECT_EQ(label.substr(9, strlen(SDL_GetKeyName(k))), SDL_GetKeyName(k)) << label;
    }
    // A pending capture of row 0, cancelled by closing and by opening again.
    for (bool reopen : {false, true}) {
        select(MENU_ROW_BIND_FIRST);
        accept();
        EXPECT_STREQ(menu_port()->binding_labels[0], "B:  press a key or button");
        settings_menu_close(m());
        if (reopen) {
            loop_state()->binding_capture = 0;  // left over from before the close
            settings_menu_open(m());
        }
        // -1 means that no capture is pending; otherwise the field holds the index of the binding.
        // Both closing and opening must clear it and give the row its normal label back.
        EXPECT_EQ(loop_state()->binding_capture, -1);
        EXPECT_STRNE(menu_port()->binding_labels[0], "B:  press a key or button");
    }
}

// --- the loop's event dispatch -------------------------------------------------------

TEST_F(MenuItems, KeysOpenAndCloseTheMenu) {
    struct Case { SDL_Keycode open; std::vector<SDL_Keycode> close; };
    const Case k_cases[] = {
        {SDLK_TAB, {SDLK_TAB}},
        {SDLK_ESCAPE, {SDLK_TAB}},
        {SDLK_TAB, {SDLK_ESCAPE}},                             // back on the category list closes
        {SDLK_TAB, {SDLK_RETURN, SDLK_BACKSPACE, SDLK_ESCAPE}}, // page, then the back chain
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.open);
        // The key stays down on purpose: if opening did not clear it, the game would still see
        // Left held while the menu has the input.
        push_key(SDLK_LEFT);  // held in the game
        EXPECT_NE(input_keyboard_word(), 0);
        push_key(c.open);
        EXPECT_EQ(loop_state()->menu_open, 1);
        EXPECT_EQ(input_keyboard_word(), 0);  // opening clears held keys
        for (SDL_Keycode k : c.close) push_key(k);
        EXPECT_EQ(loop_state()->menu_open, 0);
        push_key(SDLK_LEFT, false);
    }
    push_button(SDL_GAMEPAD_BUTTON_GUIDE);
    EXPECT_EQ(loop_state()->menu_open, 1);
    // On the category list the pad's back button closes the menu, as Escape does in the third case
    // above.
    push_button(SDL_GAMEPAD_BUTTON_EAST);
    EXPECT_EQ(loop_state()->menu_open, 0);
}

TEST_F(MenuItems, KeyCaptureSavesTheKeyEscapeCancels) {
    push_key(SDLK_TAB);
    select(MENU_ROW_BIND_FIRST + 1);  // Y
    push_key(SDLK_RETURN);
    // The capture index counts from the first binding row, so the second row gives 1, the same
    // index used for keys, pads and labels below.
    ASSERT_EQ(loop_state()->binding_capture, 1);
    push_key(SDLK_K);
    EXPECT_EQ(loop_state()->binding_capture, -1);
    EXPECT_EQ(settings_current()->keys[1], static_cast<uint32_t>(SDLK_K));
    EXPECT_NE(ini().find("= K"), std::string::npos) << ini();
    // The notice repeats the new label, cut to the 47 characters it can show.
    EXPECT_EQ(std::string(m()->notice), std::string(menu_port()->binding_labels[1]).substr(0, 47));
    EXPECT_EQ(std::string(menu_port()->binding_labels[1]).rfind("Y:  K  /  ", 0), 0u);

    // Kept to show that a cancelled capture leaves the file byte for byte as it was.
    const std::string before = ini();
    push_key(SDLK_RETURN);
    push_key(SDLK_ESCAPE);
    EXPECT_STREQ(m()->notice, "Cancelled");
    EXPECT_EQ(settings_current()->keys[1], static_cast<uint32_t>(SDLK_K));
    EXPECT_EQ(ini(), before);
    EXPECT_EQ(loop_state()->menu_open, 1);  // the Escape only cancelled

    // A pad capture, and a capture whose save fails.
    push_key(SDLK_RETURN);
    push_button(SDL_GAMEPAD_BUTTON_WEST);
    EXPECT_EQ(settings_current()->pads[1], SDL_GAMEPAD_BUTTON_WEST);
    push_key(SDLK_RETURN);
    // Guide normally works the menu itself, so during a capture it cancels instead of being bound,
    // and it must not close the menu either.
    push_button(SDL_GAMEPAD_BUTTON_GUIDE);
    EXPECT_STREQ(m()->notice, "Cancelled");
    EXPECT_EQ(loop_state()->menu_open, 1);
    const std::string missing = dir_ + "/gone/zep_sdl.ini";
    settings_set_path(missing.c_str());
    // The capture is started before stderr is redirected; only the key press that ends it triggers
    // the save that fails.
    push_key(SDLK_RETURN);
    testing::internal::CaptureStderr();
    push_key(SDLK_J);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(m()->notice, "Cannot write the ini");
}

TEST_F(MenuItems, StartWithBackOpensAndClosingWaitsForRelease) {
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD)) << SDL_GetError();
    SDL_VirtualJoystickDesc desc;
    // This clears the structure and sets its version, so it has to come before the fields are
    // filled in.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "zep menu pad";
    // The pad is attached before gamepad_open() so that there is one to find. The separate
    // joystick handle opened next is what feeds it button and axis states.
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(id, 0u) << SDL_GetError();
    SDL_Joystick* joy = SDL_OpenJoystick(id);
    testing::internal::CaptureStderr();
    gamepad_open();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(input_gamepad(), nullptr);
    // A trigger at rest is at the low end of its axis. At the centre it would read as half pulled,
    // and the gate below, which waits for everything to be up, might not open.
    SDL_SetJoystickVirtualAxis(joy, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);
    SDL_SetJoystickVirtualAxis(joy, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768);
    // Events are pumped after each change, so the loop handles every press and release by itself
    // and in order, as it would over several frames.
    auto press = [&](SDL_GamepadButton b, bool down) {
        SDL_SetJoystickVirtualButton(joy, b, down);
        events_pump();
    };
    press(SDL_GAMEPAD_BUTTON_BACK, true);
    EXPECT_EQ(loop_state()->menu_open, 0);
    press(SDL_GAMEPAD_BUTTON_START, true);  // with Back held
    EXPECT_EQ(loop_state()->menu_open, 1);
    press(SDL_GAMEPAD_BUTTON_START, false);
    press(SDL_GAMEPAD_BUTTON_BACK, false);
    // Entering a page first shows that Start closes the menu from inside a category and not only
    // from the list.
    press(SDL_GAMEPAD_BUTTON_SOUTH, true);   // enters Display
    press(SDL_GAMEPAD_BUTTON_SOUTH, false);
    press(SDL_GAMEPAD_BUTTON_START, true);   // closes
    EXPECT_EQ(loop_state()->menu_open, 0);
    press(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(input_poll_pad(), 0);  // the gate holds while anything is down
    press(SDL_GAMEPAD_BUTTON_SOUTH, false);
    press(SDL_GAMEPAD_BUTTON_START, false);
    // This poll does more than check: it has to see the pad with nothing held before the next
    // press may reach the game. Without it, South pressed below could still be held back.
    EXPECT_EQ(input_poll_pad(), 0);  // everything up: the gate opens
    press(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_NE(input_poll_pad(), 0);
    gamepad_close();
    SDL_CloseJoystick(joy);
    SDL_DetachVirtualJoystick(id);
}

// Seeded random key and button events, binding captures included, over the
// real dispatch: nothing outside (under the sanitizers), and the settings
// file is whole after every event.
TEST_F(MenuItems, RandomEventsKeepTheFileWhole) {
    const SDL_Keycode k_keys[] = {SDLK_TAB,  SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_UP,   SDLK_DOWN, SDLK_LEFT,
                                  SDLK_RIGHT, SDLK_RETURN, SDLK_KP_ENTER, SDLK_K,    SDLK_F11,  SDLK_AC_BOOKMARKS,
                                  SDLK_Z,    SDLK_X,      SDLK_A,         0x10ffff};
    // The fixed seed gives the same events in each run, so the index printed by a failing check
    // leads back to the same place.
    std::mt19937 rng(0x5eed29);
    g_fakes.url_fails = true;
    // A file of this name left beside the ini would mean a save that did not finish.
    const std::string tmp = ini_path_ + ".tmp";
    constexpr int k_events = 20000;
    for (int i = 0; i < k_events; ++i) {
        // One draw decides the whole event from different bits: about one in five is a button, a
        // key is a press seven times out of eight, the last key argument is true one time in
        // eight, and bit 24 makes the audio stream fail.
        const unsigned r = rng();
        // The range runs two past SDL's last button, so numbers without a button go through the
        // dispatch too.
        if (r % 5 == 0) push_button(static_cast<int>((r >> 8) % (SDL_GAMEPAD_BUTTON_COUNT + 2)));
        else push_key(k_keys[(r >> 8) % (sizeof k_keys / sizeof *k_keys)], ((r >> 16) & 7) != 0, ((r >> 20) & 7) == 0);
        loop_state()->running = 1;  // Quit stays reachable, the run does not end
        g_fakes.audio_fails = (r >> 24) & 1;
        // The file is read on every 97th event, 207 times in the run, while the notice and label
        // lengths below are checked after each one.
        if (i % 97 == 0) {
            ASSERT_FALSE(std::filesystem::exists(tmp)) << i;
            const std::string text = ini();
            // Empty text means that nothing has been saved yet. Once there is a file, it must hold
            // the pad line of Turbo, the last of the thirteen bindings.
            if (!text.empty()) {
                ASSERT_NE(text.find("pad_turbo = "), std::string::npos) << i;
            }
        }
        ASSERT_LE(strlen(m()->notice), 47u);
        for (const auto& label : menu_port()->binding_labels) ASSERT_LE(strlen(label), 63u);
    }
    // If no event had led to a save, the checks on the file's text would have passed without
    // testing anything.
    EXPECT_FALSE(ini().empty()) << "the run should have saved at least once";
    RecordProperty("events", k_events);
}

}  // namespace
