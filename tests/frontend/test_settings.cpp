/*
 * Checks how the frontend's settings get from an ini file into the current record, from the record
 * back to disk, and on to the code that listens for changes. The load tests write a file, reset
 * the record to its defaults, load, and compare both the fields and the exact warnings on standard
 * error. The save tests name the file with settings_set_path before settings_save, then reset and
 * reload, or read the text, to see what was really written. The current record and the settings
 * path are shared by the whole process, so a test puts the record into a known state before it
 * relies on it.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/cmdline.h"
#include "frontend/frontend_fixture.h"
#include "frontend/settings.h"
#include "settings_edit.h"

namespace {
// Loads `ini` over the defaults and returns the record.
FrontendSettings load_ini(const std::string& ini) {
    // Repeated calls use the same directory name and file, so the tests can work out the path that
    // the warnings quote by calling scratch_dir with that name again. The reset before the load
    // keeps values from an earlier case out of the result, and the return is a copy, which a later
    // load leaves alone.
    std::string dir = scratch_dir("settings_load");
    std::string path = dir + "/zep_sdl.ini";
    write_text(path, ini);
    settings_reset_defaults(SettingsEdit().get());
    settings_load(path.c_str());
    return *settings_current();
}
}  // namespace

// Each row loads one file over the defaults: the field it sets, and the one
// line it must print ("" for none). A value that cannot be used is named
// with the file and line and what is used instead; a usable one says nothing.
TEST(SettingsLoad, EveryKeyTakesItsValuesAndNamesWhatItCannotUse) {
    // `field` is a pointer to member, so one table can reach any int32_t setting and the loop
    // reads it with `s.*c.field`. The message starts at the line number, because the path in front
    // of it is only known at run time.
    struct Case {
        const char* ini;
        int32_t FrontendSettings::*field;
        int32_t expect;
        const char* message;  // after "config: <path>:"
    };
    // What replaces a bad value depends on the key. Scale keeps the value it had: after "scale =
    // 4" an empty scale leaves 4, and 17 leaves the default 3. Volume, audio_rate, turbo_speed and
    // the two menu percentages go to the nearer limit when out of range, so turbo_speed 99 gives
    // 16 and 1 gives 2. For hd_mode7, 9 gives 4 but 1 gives 0, since 1 lies in the gap between off
    // and 2. A wrong widescreen name gives off even after a good 16:9 line.
    static const Case k_cases[] = {
        {"Scale=5\n", &FrontendSettings::scale, 5, ""},              // key case and no blanks
        {"  scale   =   7  \r\n", &FrontendSettings::scale, 7, ""},  // blanks and CRLF trimmed
        {"[video]\nscale = 4\n", &FrontendSettings::scale, 4, ""},   // section header skipped
        {"# scale = 9\n; scale = 9\n", &FrontendSettings::scale, 3, ""},  // comments
        {"scale 9\n", &FrontendSettings::scale, 3, "1: 'scale 9' is not a key = value line; ignored"},
        {"scale = abc\n", &FrontendSettings::scale, 3, "1: scale 'abc' is not a whole number; using 3"},
        // Trailing junk is refused, not read as its leading digits.
        {"scale = 2x\n", &FrontendSettings::scale, 3, "1: scale '2x' is not a whole number; using 3"},
        {"scale = 17\n", &FrontendSettings::scale, 3, "1: scale '17' is outside 1..16; using 3"},
        {"scale = 4\nscale =\n", &FrontendSettings::scale, 4, "2: scale '' is not a whole number; using 4"},
        {"fullscreen = maybe\n", &FrontendSettings::fullscreen, 0, "1: fullscreen 'maybe' is not 0 or 1; using 0"},
        {"fullscreen = 1\n", &FrontendSettings::fullscreen, 1, ""},
        {"vsync = 2\n", &FrontendSettings::vsync, 0, "1: vsync '2' is not 0 or 1; using 0"},
        {"audio = yes\n", &FrontendSettings::audio, 1, "1: audio 'yes' is not 0 or 1; using 1"},
        {"smooth = -1\n", &FrontendSettings::smooth, 0, "1: smooth '-1' is not 0 or 1; using 0"},
        {"integer_scale = 1\n", &FrontendSettings::integer_scale, 1, ""},
        {"opengl = off\n", &FrontendSettings::opengl, 1, "1: opengl 'off' is not 0 or 1; using 1"},
        {"audio_rate = 44100\n", &FrontendSettings::audio_rate, 44100, ""},
        {"audio_rate = 0\n", &FrontendSettings::audio_rate, 8000, "1: audio_rate '0' is outside 8000..192000; using 8000"},
        {"volume = 150\n", &FrontendSettings::volume, 100, "1: volume '150' is outside 0..100; using 100"},
        {"volume = 4O\n", &FrontendSettings::volume, 100, "1: volume '4O' is not a whole number; using 100"},
        {"aspect = crt\n", &FrontendSettings::aspect, 0, ""},
        {"aspect = SquareFrame\n", &FrontendSettings::aspect, 2, ""},
        {"aspect = 8:7\n", &FrontendSettings::aspect, 1, ""},
        {"aspect = wide\n", &FrontendSettings::aspect, 1, "1: aspect 'wide' is not 4:3, 8:7 or 1:1; using 8:7"},
        {"hd_mode7 = 3\n", &FrontendSettings::hd_mode7, 3, ""},
        {"hd_mode7 = 0\n", &FrontendSettings::hd_mode7, 0, ""},
        {"hd_mode7 = 1\n", &FrontendSettings::hd_mode7, 0, "1: hd_mode7 '1' is not 0 (off) or 2..4; using 0"},
        {"hd_mode7 = 9\n", &FrontendSettings::hd_mode7, 4, "1: hd_mode7 '9' is not 0 (off) or 2..4; using 4"},
        {"hd_mode7 = 2x\n", &FrontendSettings::hd_mode7, 0, "1: hd_mode7 '2x' is not a whole number; using 0"},
        {"widescreen = adaptive\n", &FrontendSettings::widescreen, 3, ""},
        {"widescreen = 21:9\n", &FrontendSettings::widescreen, 2, ""},
        {"widescreen = off\n", &FrontendSettings::widescreen, 0, ""},
        {"widescreen = 16:9\nwidescreen = ADAPTIVE\n", &FrontendSettings::widescreen, 0,  // exact case
         "2: widescreen 'ADAPTIVE' is not off, 16:9, 21:9 or adaptive; using off"},
        {"widescreen_hud = in place\n", &FrontendSettings::widescreen_hud, 0, ""},
        {"widescreen_hud = edges\n", &FrontendSettings::widescreen_hud, 1, ""},
        {"widescreen_hud = left\n", &FrontendSettings::widescreen_hud, 1,
         "1: widescreen_hud 'left' is not in place or edges; using edges"},
        {"widescreen_enemies = out of view\n", &FrontendSettings::widescreen_enemies, 1, ""},
        {"widescreen_enemies = hidden\n", &FrontendSettings::widescreen_enemies, 0,
         "1: widescreen_enemies 'hidden' is not as the game or out of view; using as the game"},
        {"turbo_speed = 8\n", &FrontendSettings::turbo_speed, 8, ""},
        {"turbo_speed = 1\n", &FrontendSettings::turbo_speed, 2, "1: turbo_speed '1' is outside 2..16; using 2"},
        {"turbo_speed = 99\n", &FrontendSettings::turbo_speed, 16, "1: turbo_speed '99' is outside 2..16; using 16"},
        {"speedrun = practice\n", &FrontendSettings::speedrun, 1, ""},
        {"speedrun = off\n", &FrontendSettings::speedrun, 0, ""},
        {"speedrun = Practice\n", &FrontendSettings::speedrun, 0,
         "1: speedrun 'Practice' is not off or practice; using off"},
        {"menu_dim = 30\n", &FrontendSettings::menu_dim, 30, ""},
        {"menu_dim = -5\n", &FrontendSettings::menu_dim, 0, "1: menu_dim '-5' is outside 0..100; using 0"},
        {"menu_opacity = 250\n", &FrontendSettings::menu_opacity, 100,
         "1: menu_opacity '250' is outside 0..100; using 100"},
        {"menu_opacity = abc\n", &FrontendSettings::menu_opacity, 100,
         "1: menu_opacity 'abc' is not a whole number; using 100"},
        {"unknown_key = 5\nvsync = 1\n", &FrontendSettings::vsync, 1, "1: unknown key 'unknown_key'; ignored"},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.ini);
        // The capture has to start before the load, as the warnings are printed while the file is
        // read.
        testing::internal::CaptureStderr();
        FrontendSettings s = load_ini(c.ini);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.*c.field, c.expect);
        const std::string path = scratch_dir("settings_load") + "/zep_sdl.ini";
        // The whole of standard error is compared, so a second warning, or any output for a usable
        // value, fails the case.
        EXPECT_EQ(err, *c.message ? "config: " + path + ":" + c.message + "\n" : std::string());
    }
}

// Bindings name the key used instead, by the name the file would hold.
TEST(SettingsLoad, UnknownKeyAndButtonNamesKeepTheBinding) {
    struct Case {
        const char* ini;
        const char* message;
    };
    static const Case k_cases[] = {
        {"b = Nokey\n", "1: b 'Nokey' is not an SDL key name; using Z"},
        {"b = Space\nb = Nokey\n", "2: b 'Nokey' is not an SDL key name; using Space"},
        {"turbo = \n", "1: turbo '' is not an SDL key name; using `"},
        {"pad_a = nosuchbutton\n", "1: pad_a 'nosuchbutton' is not an SDL gamepad button name; using b"},
        {"pad_start = begin\n", "1: pad_start 'begin' is not an SDL gamepad button name; using start"},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.ini);
        testing::internal::CaptureStderr();
        // Only the message matters here, so the returned record is dropped; TextsAndBindings
        // checks the stored bindings.
        load_ini(c.ini);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string path = scratch_dir("settings_load") + "/zep_sdl.ini";
        EXPECT_EQ(err, "config: " + path + ":" + c.message + "\n");
    }
}

// A megabyte of junk prints ten lines of each kind and one count of the rest.
TEST(SettingsLoad, RepeatedWarningsStopAtTenOfAKind) {
    std::string ini;
    for (int i = 0; i < 20000; ++i) ini += "junk" + std::to_string(i) + " = 1\n";
    for (int i = 0; i < 12; ++i) ini += "volume = loud\n";
    ini += "no equals here\n";
    testing::internal::CaptureStderr();
    FrontendSettings s = load_ini(ini);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string path = scratch_dir("settings_load") + "/zep_sdl.ini";
    std::vector<std::string> lines;
    // Splits at each line feed; text after the last one would not be counted.
    for (size_t at = 0, nl; (nl = err.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(err.substr(at, nl - at));
    // Ten unknown keys at 0 to 9, ten volume warnings at 10 to 19, the single malformed line at
    // 20, and two closing counts at 21 and 22. The malformed line is still printed after the other
    // two kinds have reached their limit, so the limits are separate.
    ASSERT_EQ(lines.size(), 10u + 10u + 1u + 2u) << err;
    EXPECT_EQ(lines[0], "config: " + path + ":1: unknown key 'junk0'; ignored");
    EXPECT_EQ(lines[9], "config: " + path + ":10: unknown key 'junk9'; ignored");
    EXPECT_EQ(lines[10], "config: " + path + ":20001: volume 'loud' is not a whole number; using 100");
    EXPECT_EQ(lines[20], "config: " + path + ":20013: 'no equals here' is not a key = value line; ignored");
    // The counts come last, in the order of the kinds.
    EXPECT_EQ(lines[21], "config: " + path + ": 19990 more unknown keys; not shown");
    // 12 bad volume lines less the 10 shown leaves 2, just as 20000 less 10 leaves 19990 above.
    EXPECT_EQ(lines[22], "config: " + path + ": 2 more unusable volume values; not shown");
    EXPECT_EQ(s.volume, 100);
}

// Text values keep their inner blanks and parentheses, and bindings are stored as SDL key codes
// and gamepad button numbers, not as names.
TEST(SettingsLoad, TextsAndBindings) {
    testing::internal::CaptureStderr();
    FrontendSettings s = load_ini(
        "rom = /games/Amber Crown (USA).sfc\n"
        "shader = assets/shaders/crt-soft.glslp\n"
        "b = Space\n"
        "x = NoSuchKey\n"
        "pad_turbo = guide\n"
        "pad_a = nosuchbutton\n");
    // Ends the capture and drops the text: the two bad names do print warnings, whose wording is
    // checked in the test above.
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(s.rom, "/games/Amber Crown (USA).sfc");
    EXPECT_STREQ(s.shader, "assets/shaders/crt-soft.glslp");
    EXPECT_EQ(s.keys[0], static_cast<uint32_t>(SDLK_SPACE));
    // The index is the row of the binding: `b` is row 0, `x` row 9 and `pad_a` row 8. Keys and
    // pads share this numbering with the tables of defaults.
    EXPECT_EQ(s.keys[9], k_default_keys[9]);  // unknown key name keeps the binding
    EXPECT_EQ(s.pads[SETTINGS_TURBO_ROW], SDL_GAMEPAD_BUTTON_GUIDE);
    EXPECT_EQ(s.pads[8], k_default_pads[8]);

    FrontendSettings empty_rom = load_ini("rom =\n");
    EXPECT_STREQ(empty_rom.rom, "");
}

// A path that cannot be opened must leave the record as the reset made it. The numbers written out
// here also pin the defaults themselves, which other tests count on, such as scale 3.
TEST(SettingsLoad, MissingFileKeepsDefaults) {
    settings_reset_defaults(SettingsEdit().get());
    settings_load("/nonexistent/zep_sdl.ini");
    EXPECT_EQ(settings_current()->scale, 3);
    EXPECT_EQ(settings_current()->audio_rate, 48000);
    EXPECT_EQ(settings_current()->aspect, 1);
    EXPECT_EQ(settings_current()->keys[3], static_cast<uint32_t>(SDLK_RETURN));
}

TEST(SettingsSave, RoundTripKeepsEveryField) {
    std::string dir = scratch_dir("settings_round");
    std::string path = dir + "/zep_sdl.ini";
    // settings_save takes no path, so it has to be set first.
    settings_set_path(path.c_str());
    FrontendSettings s;
    settings_reset_defaults(&s);
    strcpy(s.rom, "/x/y.sfc");
    strcpy(s.shader, "assets/shaders/sharp.glslp");
    // Values that differ from the defaults are what give the test its force: after the reset
    // below, a field that was not written or not read back would show its default and fail the
    // comparison.
    s.scale = 5; s.fullscreen = 1; s.vsync = 1; s.audio = 0; s.audio_rate = 44100; s.volume = 40;
    s.aspect = 2; s.smooth = 1; s.integer_scale = 1; s.opengl = 0; s.hd_mode7 = 3;
    s.widescreen = 3; s.widescreen_hud = 0; s.widescreen_enemies = 1; s.turbo_speed = 9;
    s.speedrun = 1; s.menu_dim = 12; s.menu_opacity = 77;
    // Row 12 of the pads is the turbo binding, as the pad_turbo line checked at the end shows.
    s.keys[4] = SDLK_KP_8; s.pads[12] = SDL_GAMEPAD_BUTTON_GUIDE;
    // Makes `s` the current record, which is what settings_save writes; without this the file
    // would hold whatever an earlier test left.
    settings_apply(&s);
    FrontendSettings saved = s;
    ASSERT_EQ(settings_save(), 1);
    // The save goes through a file with ".tmp" added to the name, and a successful one leaves
    // nothing under that name.
    EXPECT_FALSE(file_exists(path + ".tmp"));

    settings_reset_defaults(SettingsEdit().get());
    settings_load(path.c_str());
    // A comparison of raw bytes also covers what follows the terminator in the text buffers. A
    // shorter path loaded over old text would differ here even though strcmp saw no difference.
    EXPECT_EQ(memcmp(SettingsEdit().get(), &saved, sizeof saved), 0);
    std::string text = read_text(path);
    // Searching backwards from position 0 can only match at the very start, so this asks that the
    // file begins with the comment line.
    EXPECT_EQ(text.rfind("; zep_sdl settings (rewritten by the in-game settings menu)\n", 0), 0u);
    // Choices are written by name, not by number: aspect 2 becomes "1:1" and widescreen_enemies 1
    // becomes "out of view".
    EXPECT_NE(text.find("aspect = 1:1\n"), std::string::npos);
    EXPECT_NE(text.find("widescreen_enemies = out of view\n"), std::string::npos);
    EXPECT_NE(text.find("pad_turbo = guide\n"), std::string::npos);
}

// The longest values the record holds (1023 characters) are written on one
// line each and must read back exactly: a reader that takes lines in pieces
// cut them and parsed their tails as keys of their own.
TEST(SettingsSave, LongestValuesRoundTrip) {
    std::string dir = scratch_dir("settings_long");
    std::string path = dir + "/zep_sdl.ini";
    settings_set_path(path.c_str());
    settings_reset_defaults(SettingsEdit().get());
    // One slash and 1022 letters make 1023 characters.
    std::string rom = "/" + std::string(1022, 'r');
    // A shader path whose tail would read as a key if the line were cut.
    std::string shader = std::string(600, 's') + "rom=/evil.sfc" + std::string(1023 - 613, 't');
    // 600 letters, the 13 characters of the false key and 410 more letters make 1023. The
    // assertion stops the test before strcpy, which does not check the room in the record.
    ASSERT_EQ(shader.size(), 1023u);
    strcpy(SettingsEdit()->rom, rom.c_str());
    strcpy(SettingsEdit()->shader, shader.c_str());
    ASSERT_EQ(settings_save(), 1);
    // Clears both texts, so that the long values compared below can only have come from the file.
    settings_reset_defaults(SettingsEdit().get());
    settings_load(path.c_str());
    EXPECT_EQ(std::string(settings_current()->rom), rom);
    EXPECT_EQ(std::string(settings_current()->shader), shader);
}

TEST(SettingsLoad, OverlongAndNulLinesAreSkippedWhole) {
    // The value alone is already SETTINGS_LINE_MAX characters, so the key in front and the tail
    // behind put the line over the limit. The volume line after it shows that reading resumes at
    // the next real line.
    std::string ini = "scale = 5\nshader = " + std::string(SETTINGS_LINE_MAX, 'x') + "rom=/evil.sfc\nvolume = 40\n";
    // The length is given because a plain string literal would end at the NUL: 9 characters, the
    // NUL, 13 characters and the line feed make 24.
    ini += std::string("audio = 0\0rom=/evil.sfc\n", 24);
    ini += "menu_dim = 7";  // no line feed at the end
    testing::internal::CaptureStderr();
    FrontendSettings s = load_ini(ini);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.scale, 5);
    EXPECT_EQ(s.volume, 40);
    // The default is 1, so 0 here would mean that the part before the NUL had been used; the empty
    // rom below shows that the part after it was not used either.
    EXPECT_EQ(s.audio, 1) << "the line with a NUL is skipped";
    EXPECT_EQ(s.menu_dim, 7);
    EXPECT_STREQ(s.rom, "");
    EXPECT_STREQ(s.shader, "");
    EXPECT_NE(err.find(":2: line is longer than 4096 characters; skipped"), std::string::npos) << err;
    EXPECT_NE(err.find(":4: line holds a NUL byte; skipped"), std::string::npos) << err;
}

TEST(SettingsSave, EmptyRomWritesNoLineAndBreaksCannotInjectKeys) {
    std::string dir = scratch_dir("settings_rom");
    std::string path = dir + "/zep_sdl.ini";
    settings_set_path(path.c_str());
    settings_reset_defaults(SettingsEdit().get());
    ASSERT_EQ(settings_save(), 1);
    // With no image chosen the key is left out altogether, not written with an empty value.
    EXPECT_EQ(read_text(path).find("rom ="), std::string::npos);

    // A path with a line break must not become a second settings line.
    strcpy(SettingsEdit()->rom, "/a.sfc\nscale = 9");
    ASSERT_EQ(settings_save(), 1);
    settings_reset_defaults(SettingsEdit().get());
    settings_load(path.c_str());
    // What reads back is the path up to the break. The rest is lost, and the scale of 3 shows that
    // it did not come back as a setting.
    EXPECT_STREQ(settings_current()->rom, "/a.sfc");
    EXPECT_EQ(settings_current()->scale, 3);
}

TEST(SettingsSave, FailedWriteLeavesTheOldFile) {
    std::string dir = scratch_dir("settings_fail");
    std::string path = dir + "/zep_sdl.ini";
    write_text(path, "scale = 7\n");
    // The temporary name is taken by a directory: nothing can be written.
    std::filesystem::create_directory(path + ".tmp");
    settings_set_path(path.c_str());
    settings_reset_defaults(SettingsEdit().get());
    testing::internal::CaptureStderr();
    // A failed save returns 0 and prints one line, which names the settings file and not the
    // temporary one.
    EXPECT_EQ(settings_save(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "cannot write " + path + "\n");
    // The old text must be whole, so the settings file may not be opened for writing before the
    // temporary file has been completed.
    EXPECT_EQ(read_text(path), "scale = 7\n");

    // A directory that does not exist fails as well: the save does not create it. The capture only
    // keeps the message out of the test output.
    settings_set_path((dir + "/missing/zep_sdl.ini").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(settings_save(), 0);
    testing::internal::GetCapturedStderr();
}

TEST(SettingsSave, SymlinkedFileIsUpdatedThroughTheLink) {
    std::string dir = scratch_dir("settings_link");
    std::string real = dir + "/real.ini";
    std::string link = dir + "/zep_sdl.ini";
    write_text(real, "scale = 7\n");
    std::filesystem::create_symlink(real, link);
    // The path set is that of the link, as a user would have it who keeps the real file somewhere
    // else.
    settings_set_path(link.c_str());
    settings_reset_defaults(SettingsEdit().get());
    SettingsEdit()->scale = 6;
    ASSERT_EQ(settings_save(), 1);
    // Renaming a new file over the link's own name would turn it into a plain file and leave the
    // real one at scale 7, so both the link and its target are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(read_text(real).find("scale = 6\n"), std::string::npos);
}

// A link planted at the temporary name must be replaced, not followed:
// following it overwrote the victim and left the settings a link to it.
TEST(SettingsSave, LinkPlantedAtTheTemporaryNameIsNotFollowed) {
    std::string dir = scratch_dir("settings_planted");
    std::string path = dir + "/test.ini";
    std::string victim = dir + "/victim.txt";
    write_text(victim, "keep me\n");
    std::filesystem::create_symlink(victim, path + ".tmp");
    settings_set_path(path.c_str());
    settings_reset_defaults(SettingsEdit().get());
    SettingsEdit()->scale = 5;
    ASSERT_EQ(settings_save(), 1);
    // Three things are asked: the file the link pointed to is unchanged, the settings are a file
    // of their own rather than the link under a new name, and they hold the new scale.
    EXPECT_EQ(read_text(victim), "keep me\n");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_NE(read_text(path).find("scale = 5\n"), std::string::npos);
    // symlink_status looks at the name itself and does not follow a link, so a link left behind
    // would be noticed whatever became of its target.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
}

TEST(SettingsPath, DirectoryOfThePath) {
    struct Case { const char* path; const char* dir; };
    // A bare name gives "." rather than an empty text, and a file in the root gives "/", where
    // simply cutting at the last slash would leave nothing.
    static const Case k_cases[] = {
        {"zep_sdl.ini", "."}, {"cfg/zep_sdl.ini", "cfg"}, {"/zep_sdl.ini", "/"}, {"/a/b/c.ini", "/a/b"},
    };
    for (const Case& c : k_cases) {
        settings_set_path(c.path);
        char out[256];
        settings_dir(out, sizeof out);
        EXPECT_STREQ(out, c.dir) << c.path;
    }
}

TEST(SettingsPath, ExplicitNamesAreUsedAsTheyAre) {
    char out[1100];
    // The flag says whether the name was given through the environment. A name other than the
    // usual one is kept without it, and the usual name is kept when the flag is set.
    settings_choose_path("other.ini", false, out, sizeof out);
    EXPECT_STREQ(out, "other.ini");
    settings_choose_path("zep_sdl.ini", true, out, sizeof out);  // named by ZEP_SDL_INI
    EXPECT_STREQ(out, "zep_sdl.ini");
}

TEST(SettingsPath, ProbeNeverFollowsAPlantedLink) {
    std::string dir = scratch_dir("probe_link");
    std::string target = dir + "/victim";
    write_text(target, "keep");
    std::filesystem::create_symlink(target, dir + "/.zep_write_probe");
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    // The probe works on the current directory, which belongs to the whole process, so the test
    // moves there and back.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    bool writable = settings_cwd_writable();
    // Goes back before the results are checked, so that a failed expectation does not leave later
    // tests in the scratch directory.
    ASSERT_EQ(chdir(old_cwd), 0);
    // The directory counts as writable although the probe's name is taken, and the link and its
    // target are both left as they were.
    EXPECT_TRUE(writable);
    EXPECT_EQ(read_text(target), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/.zep_write_probe"));
}

// The widescreen renderer's switch follows the setting through
// settings_apply: every change of mode reaches it, other fields do not, and
// nothing is told once the owner is removed.
TEST(SettingsApply, WidescreenOwnerHearsEachChangeOfMode) {
    // Static because the callback below captures nothing and so cannot reach a local variable. For
    // the same reason it is emptied first, in case the test runs more than once in a process.
    static std::vector<int> told;
    told.clear();
    FrontendSettings s;
    settings_reset_defaults(&s);
    // The mode is set to off before the owner is installed, so the first step is a real change
    // from a known state.
    s.widescreen = 0;
    settings_apply(&s);
    const SettingsOwnersLink owners = {.widescreen_enable = [](bool on) { told.push_back(on ? 1 : 0); }};
    settings_set_owners_link(&owners);
    EXPECT_TRUE(told.empty());  // installing tells nothing

    // `expect` is the whole list told so far, not what the step adds: the second step repeats {1}
    // because it adds nothing.
    struct Step { int widescreen; int scale; std::vector<int> expect; };
    const Step steps[] = {
        {1, 3, {1}},        // off to 16:9 turns it on
        {1, 5, {1}},        // another field alone is not the renderer's business
        {2, 5, {1, 1}},     // 16:9 to 21:9 re-arms it
        {0, 5, {1, 1, 0}},  // and off turns it off
    };
    for (const Step& st : steps) {
        // Starts from a copy of the current record and changes two fields, so that only the mode
        // and the scale can be the cause of a call.
        FrontendSettings next = *settings_current();
        next.widescreen = st.widescreen;
        next.scale = st.scale;
        settings_apply(&next);
        EXPECT_EQ(told, st.expect) << st.widescreen << " " << st.scale;
        EXPECT_EQ(settings_current()->widescreen, st.widescreen);
        EXPECT_EQ(settings_current()->scale, st.scale);
    }
    // Removes the link while `owners` still exists, since it is a local of this test.
    settings_set_owners_link(nullptr);
    SettingsEdit()->widescreen = 3;
    // The steps told 1, 1 and 0. The edit to mode 3 would be a further change, but with the owner
    // gone the list stays at three.
    EXPECT_EQ(told.size(), 3u);
    // Leaves the shared record at its defaults for whatever runs next.
    settings_reset_defaults(SettingsEdit().get());
}
