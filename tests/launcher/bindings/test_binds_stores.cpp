// The PSX, N64, NES, Genesis and GB/GBC keyboard stores.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/bindings/binds_stores.h"
#include "launcher/binds_test_util.h"

namespace {

using PsxStore = BindsDirTest;

TEST_F(PsxStore, NewFileListsDefaults) {
    // Players, rows and slots all count from 0 here, while the file's sections start at [player1].
    // The get call alone loads the store and creates the missing file; 82 is the Up key.
    EXPECT_EQ(psx_keybinds_get("kb.ini", 0, 0, 0), 82);
    const std::string text = slurp(path("kb.ini"));
    EXPECT_EQ(text.rfind("# PSXVarn Keyboard Keybinds (keyboard -> DualShock).\n", 0), 0u);
    EXPECT_NE(text.find("\n\n[player1]\nup        = Up\ndown      = Down\n"), std::string::npos);
    EXPECT_NE(text.find("\nrs_right  = None\n\n[player2]\n"), std::string::npos);
    EXPECT_NE(text.find("[player5]"), std::string::npos);
    // A comma would separate an alternate key, so its absence shows that the defaults have none.
    // The search starts at the first section so that commas in the header text don't matter.
    EXPECT_EQ(text.find(",", text.find("[player1]")), std::string::npos);
}

TEST_F(PsxStore, AlternatesMouseAndAliases) {
    // Mouse buttons share the number space with keys as 512 plus the button number, so Mouse3 is
    // 515, and rmb is another name for the same button. Saving writes the standard name, which
    // turns rmb into Mouse3.
    spit(path("kb.ini"), "[player1]\ncross = X, Space\nl1 = Mouse3\nl2 = rmb\nr1 = LSHIFT\n");
    EXPECT_EQ(psx_keybinds_get("kb.ini", 0, 6, 1), 44);
    EXPECT_EQ(psx_keybinds_get("kb.ini", 0, 8, 0), 515);
    EXPECT_EQ(psx_keybinds_get("kb.ini", 0, 9, 0), 515);
    EXPECT_EQ(psx_keybinds_get("kb.ini", 0, 10, 0), 225);
    psx_keybinds_save("kb.ini");
    const std::string text = slurp(path("kb.ini"));
    EXPECT_NE(text.find("\ncross     = X, Space\n"), std::string::npos);
    EXPECT_NE(text.find("\nl2        = Mouse3\n"), std::string::npos);
}

TEST_F(PsxStore, AlternateTakesTheKeyFromThePrimary) {
    // A key moves to the slot it is assigned to, so X leaves the primary. The file then needs the
    // word None in first place, as X alone would be read back as the primary.
    psx_keybinds_set("kb.ini", 0, 6, 1, 27);  // cross's primary is X
    EXPECT_EQ(psx_keybinds_get("kb.ini", 0, 6, 0), 0);
    EXPECT_EQ(psx_keybinds_get("kb.ini", 0, 6, 1), 27);
    EXPECT_NE(slurp(path("kb.ini")).find("\ncross     = None, X\n"), std::string::npos);
    psx_keybinds_set("kb.ini", 9, 0, 0, 4);  // out of range
    // There are 24 rows, so 24 is the first invalid one, just as player index 5 below is the first
    // past the five players and reads as 0.
    psx_keybinds_set("kb.ini", 0, 24, 0, 4);
    EXPECT_EQ(psx_keybinds_get("kb.ini", 5, 0, 0), 0);
}

// The old file is not merged: up reads as the default 82, not as W (26). Its exact text goes to
// the .bak file, and the message on stderr names that file so the user can find the old bindings.
TEST_F(PsxStore, OldLayoutIsReplacedAndKeptAsBak) {
    const std::string old = "[player1]\nup = W\ndown = S\nstart = Tab\n";
    spit(path("kb.ini"), old);
    testing::internal::CaptureStderr();
    psx_keybinds_load("kb.ini");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("kb.ini.bak"), std::string::npos);
    EXPECT_EQ(psx_keybinds_get("kb.ini", 0, 0, 0), 82);
    EXPECT_EQ(slurp(path("kb.ini.bak")), old);
    EXPECT_NE(slurp(path("kb.ini")).find("[player5]"), std::string::npos);
}

TEST_F(PsxStore, AllNonePlayerGetsDefaultsWithoutRewrite) {
    std::string file = "[player2]\n";
    const char* names[] = {"up", "down", "left", "right", "triangle", "circle", "cross", "square",
                           "l1", "l2", "r1", "r2", "l3", "r3", "start", "select",
                           "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right"};
    // All 24 rows have to be None for this case; together they leave the player without a single
    // key.
    for (const char* n : names) file += std::string(n) + " = None\n";
    file += "[PLAYER1]\nup = W\n";
    spit(path("kb.ini"), file);
    psx_keybinds_load("kb.ini");
    // Triangle, row 4, is back on A (4) although the file says None. The defaults are restored in
    // memory only, as the unchanged file below shows.
    EXPECT_EQ(psx_keybinds_get("kb.ini", 1, 4, 0), 4);
    EXPECT_EQ(psx_keybinds_get("kb.ini", 0, 0, 0), 82);  // capitals: not a player section
    EXPECT_EQ(slurp(path("kb.ini")), file);
}

// No backup appears either, so an unreadable file is not taken for an old layout that may be
// replaced.
TEST_F(PsxStore, UnreadableFileStays) {
    spit(path("kb.ini"), "mine\n");
    make_unreadable("kb.ini");
    psx_keybinds_set("kb.ini", 0, 0, 0, 4);
    EXPECT_EQ(slurp(path("kb.ini")), "mine\n");
    EXPECT_FALSE(file_exists(path("kb.ini.bak")));
}

// 0 stands both for the word none and for a name that isn't known, so the result alone can't tell
// them apart. Mouse names go from 1 to 5 and must match to the end: mouse1x is not taken as
// mouse1.
TEST(PsxKeyFromName, Table) {
    const struct {
        const char* name;
        int32_t code;
    } cases[] = {{"ENTER", 40}, {"lalt", 226}, {"ralt", 230}, {"mouse5", 517}, {"mouse6", 0},
                 {"mouse1x", 0}, {"lmb", 513},  {"none", 0},   {"", 0},         {"bogus", 0}};
    for (const auto& c : cases) EXPECT_EQ(psx_key_from_name(c.name), c.code) << c.name;
}

// ---- N64 ----

using N64Store = BindsDirTest;

TEST_F(N64Store, WrittenFileFromDefaults) {
    // Loading a missing file leaves the defaults in memory, which the write then puts out as one
    // line per bound slot. Z has two defaults and gets two lines; A's empty second slot gets none.
    n64_input_cfg_load("input.cfg");
    n64_input_cfg_write("input.cfg");
    const std::string text = slurp(path("input.cfg"));
    EXPECT_EQ(text.rfind("# Tarnwick input bindings - managed by the launcher's\n", 0), 0u);
    EXPECT_NE(text.find("\nkb.A.0=key:27\nkb.B.0=key:29\nkb.Z.0=key:225\nkb.Z.1=key:44\n"), std::string::npos);
    EXPECT_NE(text.find("\npad.Z.0=axis+:4\npad.Z.1=axis+:5\n"), std::string::npos);
    EXPECT_NE(text.find("\npad.STICK_RIGHT.0=axis+:0\n"), std::string::npos);
    EXPECT_EQ(text.find("kb.A.1"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(N64Store, ReaderRules) {
    // Lines that are refused leave the default in place, so the checks below expect values that
    // don't occur in this text: 27 for A, 40 for START, 20 for L and 12 for C_UP. Unlike the
    // Genesis reader, this one rejects a number with text behind it.
    const char* file =
        "kb.A.0= key:4\n"       // blank after "=": skipped
        "kb.B.0 =key:5\n"       // blank before "=": harmless
        "kb.start.0=key:6\n"    // input case matters
        "kb.L.2=key:7\n"
        "kb.R.-1=key:7\n"
        "kb.C_UP.0=key:9x\n"    // trailing text
        "pad.C_DOWN.0=joybtn:7\n"
        "kb.Z.0=none\n";
    // Puts the defaults in memory for the parse to work on.
    n64_input_cfg_load("none.cfg");
    n64_input_cfg_parse(file, strlen(file));
    int32_t k, v;
    // The arguments after the file name are device (0 keyboard, 1 pad), input row and slot. The
    // name differs from the one loaded, yet the parsed values come back, so a new name alone does
    // not cause a reload.
    n64_input_cfg_get("x", 0, 0, 0, &k, &v);
    EXPECT_EQ(v, 27);
    n64_input_cfg_get("x", 0, 1, 0, &k, &v);
    EXPECT_EQ(v, 5);
    n64_input_cfg_get("x", 0, 3, 0, &k, &v);
    EXPECT_EQ(v, 40);
    n64_input_cfg_get("x", 0, 8, 0, &k, &v);
    EXPECT_EQ(v, 20);
    n64_input_cfg_get("x", 0, 10, 0, &k, &v);
    EXPECT_EQ(v, 12);
    // joybtn is kind 5, a raw joystick button, and 7 is its number.
    n64_input_cfg_get("x", 1, 11, 0, &k, &v);
    EXPECT_EQ(k, 5);
    EXPECT_EQ(v, 7);
    // The file mentions only slot 0 of Z, yet slot 1 has lost its default Space (44) too: a line
    // for an input replaces that input's whole set of defaults. An empty slot reads as kind 0 with
    // value -1.
    n64_input_cfg_get("x", 0, 2, 1, &k, &v);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(v, -1);
}

// A reload begins with defaults, so an input with both slots cleared must leave a trace in the
// file, or Z would come back as 225 and 44. Unloading drops the table in memory and makes the next
// get read the file.
TEST_F(N64Store, UnbindingSurvivesAReload) {
    n64_input_cfg_set("input.cfg", 0, 2, 0, 0, 0);
    n64_input_cfg_set("input.cfg", 0, 2, 1, 0, 0);
    n64_input_cfg_unload();
    int32_t k, v;
    n64_input_cfg_get("input.cfg", 0, 2, 0, &k, &v);
    EXPECT_EQ(k, 0);
    n64_input_cfg_get("input.cfg", 0, 2, 1, &k, &v);
    EXPECT_EQ(k, 0);
    n64_input_cfg_reset("input.cfg", 0);
    n64_input_cfg_get("input.cfg", 0, 2, 1, &k, &v);
    EXPECT_EQ(v, 44);
}

// Kinds 1 to 4 are key, pad button, positive axis and negative axis; 5 to 7 are the raw joystick
// forms. Values without a name fall back to a generic text, and kind 0 or an unknown kind gives an
// em dash, written as its UTF-8 bytes.
TEST(N64Labels, Table) {
    const struct {
        int32_t kind, value;
        const char* text;
    } cases[] = {{1, 27, "X"},         {1, 0, "Key 0"},      {2, 10, "RB"},  {2, 15, "Button"}, {2, -1, "Button"},
                 {3, 4, "LT"},         {4, 3, "R-Stick Up"}, {3, 9, "Axis+"}, {5, 7, "Btn 7"},  {6, 2, "Axis 2+"},
                 {7, 1, "Axis 1-"},    {0, -1, "\xE2\x80\x94"}, {9, 1, "\xE2\x80\x94"}};
    char out[32];
    for (const auto& c : cases) {
        n64_binding_label(c.kind, c.value, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.kind << " " << c.value;
    }
}

// ---- NES ----

using NesStore = BindsDirTest;

TEST_F(NesStore, TemplateOnFirstLoad) {
    nes_keybinds_load("kb.ini");
    const std::string text = slurp(path("kb.ini"));
    // The doubled backslash is one character in the file, the name of the backslash key, and the
    // \n after it ends the line.
    EXPECT_NE(text.find("[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\n"), std::string::npos);
    EXPECT_NE(text.find("[player2]\na = K\nb = L\nselect = Right Shift\nstart = \\\n"), std::string::npos);
    // The template leaves player 3 out, but the reader accepts such a section, as the next test
    // shows.
    EXPECT_EQ(text.find("[player3]"), std::string::npos);
    EXPECT_NE(text.find("mouse = true\n"), std::string::npos);
    EXPECT_NE(text.find("look_up = Keypad 8\n"), std::string::npos);
    EXPECT_NE(text.find("[gamepad2]\na = a,b\n"), std::string::npos);
}

TEST_F(NesStore, CameraGainsMissingActionsAndZapperReads) {
    spit(path("kb.ini"), "[zapper]\nmouse = Yes\ncrosshair = on\n[camera]\ntoggle = F\n[player3]\nup = I\n");
    // Each flag starts as the opposite of what is expected, so the call must write both. Yes
    // counts as true, but on does not.
    bool mouse = false, cross = true;
    nes_zapper_get("kb.ini", &mouse, &cross);
    EXPECT_TRUE(mouse);
    EXPECT_FALSE(cross);
    // Row 11 is toggle, which keeps its F (9) from the file. The missing actions are added inside
    // [camera] right after it, without a second toggle line.
    EXPECT_EQ(nes_camera_get("kb.ini", 11), 9);
    EXPECT_EQ(nes_keys_get("kb.ini", 2, 0), 12);
    const std::string text = slurp(path("kb.ini"));
    EXPECT_NE(text.find("[camera]\ntoggle = F\nlook_up = Keypad 8\nlook_down = Keypad 2\n"), std::string::npos);
    EXPECT_EQ(text.find("toggle = Keypad 0"), std::string::npos);
}

TEST_F(NesStore, SingleLineUpdatesKeepTheRest) {
    nes_keybinds_load("kb.ini");
    const std::string before = slurp(path("kb.ini"));
    // Player 1 is the second player and row 6 is start. The file must differ in that one line and
    // nowhere else.
    nes_keys_set("kb.ini", 1, 6, 44);
    const std::string after = slurp(path("kb.ini"));
    const size_t at = before.find("[player2]");
    const size_t line = before.find("start = \\", at);
    // Must be fatal, because replace throws when given npos as its position.
    ASSERT_NE(line, std::string::npos);
    std::string want = before;
    want.replace(line, strlen("start = \\"), "start = Space");
    EXPECT_EQ(after, want);
}

// ---- Genesis ----

using GenesisStore = BindsDirTest;

TEST_F(GenesisStore, MissingSectionIsAppended) {
    const std::string long_line = "x=" + std::string(2000, 'y');
    const std::string before = "[video]\nscale = 2\n" + long_line + "\n[input.p2]\nkey.Up = 1\n";
    spit(path("settings.ini"), before);
    // Player 1's section does not exist yet, so it is appended after a blank line with the new key
    // and the defaults for all else. Text already there, including the 2002-character line and the
    // partial [input.p2], stays as it was.
    genesis_key_set("settings.ini", 0, 0, 26);
    const std::string text = slurp(path("settings.ini"));
    ASSERT_EQ(text.rfind(before + "\n[input.p1]\nkey.Up = 26\nkey.Down = 81\n", 0), 0u);
    EXPECT_NE(text.find("\npad.Up = button:11\n"), std::string::npos);
    EXPECT_NE(text.find("\npad.Mode = button:4\n"), std::string::npos);
    EXPECT_EQ(genesis_key_get("settings.ini", 1, 0), 1);
}

TEST_F(GenesisStore, InPlaceReplaceAndInsertBeforeBlanks) {
    // The existing line is replaced where it stands, losing its extra spaces. The missing rows go
    // in ahead of the two blank lines, so these still separate the section from [audio].
    spit(path("settings.ini"), "[input.p1]\nkey.Up   = 5\n\n\n[audio]\nv = 1\n");
    genesis_key_set("settings.ini", 0, 0, 7);
    const std::string text = slurp(path("settings.ini"));
    EXPECT_EQ(text.rfind("[input.p1]\nkey.Up = 7\nkey.Down = 81\n", 0), 0u);
    EXPECT_NE(text.find("pad.Mode = button:4\n\n\n[audio]\nv = 1\n"), std::string::npos);
}

TEST_F(GenesisStore, PadValuesAndCase) {
    const char* file = "[input.p1]\npad.Up = axis:1:-\npad.Down = axis:1\npad.left = button:3\nPAD.Right = none\n"
                       "key.A = 9x\n";
    genesis_input_load("none.ini");
    genesis_input_parse(file, strlen(file));
    int32_t k, c, d;
    // The results are kind, code and direction: kind 1 is a button and kind 2 an axis. An axis
    // without a sign counts as positive, so Down gives 1.
    genesis_pad_get("none.ini", 0, 0, &k, &c, &d);
    EXPECT_EQ(k, 2);
    EXPECT_EQ(d, -1);
    genesis_pad_get("none.ini", 0, 1, &k, &c, &d);
    EXPECT_EQ(d, 1);
    genesis_pad_get("none.ini", 0, 2, &k, &c, &d);
    EXPECT_EQ(c, 13);  // "left" is not an input name
    genesis_pad_get("none.ini", 0, 3, &k, &c, &d);
    // Right remains a button, so the PAD.Right line did not unbind it.
    EXPECT_EQ(k, 1);
    // Reading stops at the first character that is no digit, so 9x counts as 9. Player 4 in the
    // next check does not exist and reads as 0.
    EXPECT_EQ(genesis_key_get("none.ini", 0, 4), 9);
    EXPECT_EQ(genesis_key_get("none.ini", 4, 0), 0);
}

TEST_F(GenesisStore, UnreadableFileStays) {
    spit(path("settings.ini"), "[video]\nscale = 2\n");
    make_unreadable("settings.ini");
    genesis_key_set("settings.ini", 0, 0, 26);
    EXPECT_EQ(slurp(path("settings.ini")), "[video]\nscale = 2\n");
}

// ---- GB/GBC ----

using GbStore = BindsDirTest;

// A key may sit in one slot only. A binding from the file beats a default, whether the default
// belongs to another button (up) or to the other slot of the same one (start).
TEST_F(GbStore, DuplicateRepair) {
    spit(path("p.ini"), "keyboard.a.0=key:82\nkeyboard.start.1=key:40\n");
    gb_prefs_load("p.ini");
    EXPECT_EQ(gb_prefs_get("p.ini", 0, 0), 0);   // up loses its default Up
    EXPECT_EQ(gb_prefs_get("p.ini", 4, 0), 82);
    EXPECT_EQ(gb_prefs_get("p.ini", 6, 0), 0);   // start of player 0 loses Return
    EXPECT_EQ(gb_prefs_get("p.ini", 6, 1), 40);
    // Drops the table so that the bindings from p.ini play no part in the second half.
    gb_prefs_unload();
    spit(path("q.ini"), "keyboard.up.1=key:10\nkeyboard.a.0=key:10\n");
    gb_prefs_load("q.ini");
    // Both claims on key 10 come from the file this time, and a.0 keeps it; it is the later line
    // as well as a first slot.
    EXPECT_EQ(gb_prefs_get("q.ini", 4, 0), 10);
    EXPECT_EQ(gb_prefs_get("q.ini", 0, 1), 0);
}

TEST_F(GbStore, SetMovesTheKeyAndWritesInPlace) {
    const std::string long_line = "other=" + std::string(2000, 'z');
    spit(path("p.ini"), "[prefs]\nvolume=3\nkeyboard.a.0 = key:29\n" + long_line + "\n# note\n");
    // Gives Up (82) to the second slot of a, which takes it from up. The loss is written as none,
    // since a missing line would bring the default back at the next load.
    gb_prefs_set("p.ini", 4, 1, 82);
    EXPECT_EQ(gb_prefs_get("p.ini", 0, 0), 0);
    const std::string text = slurp(path("p.ini"));
    // The line for a.0 keeps its place and loses just the blanks around the equals sign; rows that
    // had no line follow after the foreign text.
    EXPECT_EQ(text.rfind("[prefs]\nvolume=3\nkeyboard.a.0=key:29\n" + long_line + "\n# note\nkeyboard.up.0=none\n", 0), 0u);
    EXPECT_NE(text.find("\nkeyboard.a.1=key:82\n"), std::string::npos);
    // SDL scancodes end below 512, so 600 is no key; the slot keeps its present value of 0.
    gb_prefs_set("p.ini", 0, 0, 600);  // refused
    EXPECT_EQ(gb_prefs_get("p.ini", 0, 0), 0);
    gb_prefs_reset("p.ini");
    EXPECT_EQ(gb_prefs_get("p.ini", 0, 0), 82);
    EXPECT_EQ(gb_prefs_get("p.ini", 4, 1), 13);
}

TEST_F(GbStore, UnreadableFileStays) {
    spit(path("p.ini"), "volume=3\n");
    make_unreadable("p.ini");
    // The setter would normally save at once, but the file is left alone because its other
    // settings could not be read and carried over.
    gb_prefs_set("p.ini", 0, 0, 4);
    EXPECT_EQ(slurp(path("p.ini")), "volume=3\n");
}

}  // namespace
