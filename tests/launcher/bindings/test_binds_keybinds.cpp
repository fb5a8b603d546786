// The runtime keybinds.ini store and the gamepad mapping store.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/bindings/binds_stores.h"
#include "launcher/binds_test_util.h"

namespace {

using KeybindsStore = BindsDirTest;

// Compared byte for byte with the file that a first load writes, so a change to a single space
// here or in the store's template fails the test. The length check of 638 separately pins this
// copy.
const char k_runtime_header[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

// The order of these lines is also the row numbering that keybinds_get and keybinds_set use: a is
// row 0, start row 6, select row 7, up row 8 and l2 row 12, ending with r3 at row 15. Inserting a
// line would shift the rows in the tests below.
const char k_runtime_player[] =
    "a       = X\nb       = Z\nx       = S\ny       = A\nl       = C\nr       = V\n"
    "start   = Return\nselect  = Right Shift\nup      = Up\ndown    = Down\nleft    = Left\n"
    "right   = Right\nl2      = Q\nr2      = E\nl3      = None\nr3      = None\n\n";

TEST_F(KeybindsStore, MissingFileIsCreatedWithHeaderAndDefaults) {
    testing::internal::CaptureStdout();
    keybinds_load(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[Keybinds] Wrote keybinds.ini\n");
    EXPECT_EQ(strlen(k_runtime_header), 638u);
    const std::string want =
        std::string(k_runtime_header) + "[player1]\n" + k_runtime_player + "[player2]\n" + k_runtime_player;
    EXPECT_EQ(slurp(path("keybinds.ini")), want);
}

// The last component of the given path is replaced by keybinds.ini, so <dir>/sub/game.sfc leads to
// <dir>/sub/keybinds.ini. The game file is not created here; the path text is enough to find the
// folder.
TEST_F(KeybindsStore, BasePathPicksItsFolder) {
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    testing::internal::CaptureStdout();
    keybinds_load((dir_ + "/sub/game.sfc").c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(file_exists(path("sub/keybinds.ini")));
    EXPECT_EQ(std::string(keybinds_path()), dir_ + "/sub/keybinds.ini");
}

// One reader example: player counts from 1, row from 0, and want is an SDL scancode, with 0 for an
// unbound button.
struct ParseCase {
    const char* file;
    int player, row;
    int32_t want;
};

// Lines that the reader ignores show up as the default, not as 0. With [Player1] the start row
// stays at Return (40) where Tab would give 43, while a value that names no key, such as
// Enterprise, does take effect and unbinds the button.
TEST_F(KeybindsStore, ReaderRules) {
    const ParseCase cases[] = {
        {"[player1]\nA = Return\n", 1, 0, 40},            // names are case-insensitive
        {"[player1]\nselect = lshift\n", 1, 7, 225},      // alias after lower-casing
        {"[player1]\nselect = ESC\n", 1, 7, 41},
        {"[player1]\nstart = None\n", 1, 6, 0},
        {"[player1]\nstart =\n", 1, 6, 0},
        {"[player1]\nstart = Enterprise\n", 1, 6, 0},     // names no key
        {"[Player1]\nstart = Tab\n", 1, 6, 40},           // section is case-sensitive
        {"start = Tab\n", 1, 6, 40},                      // before any section
        {"[player2]\r\nup = W\r\n", 2, 8, 26},            // CRLF
        {"[player2]\nup = W\nup = I\n", 2, 8, 12},        // twice: the last wins
        {"[player1]\na = Z", 1, 0, 29},                   // no final LF
        {"[player1]\n; a = Z\n# a = Z\n", 1, 0, 27},
        {"[player1]\nl2 = R\n", 1, 12, 21},
        {"[player1]\na = X\n", 1, 12, 20},                // a 12-row file keeps l2
    };
    for (const ParseCase& c : cases) {
        // Restoring the defaults makes each case independent of the ones before it. The next to
        // last case sets l2 to R (21), and the last one expects l2 at its default Q (20).
        keybinds_defaults();
        keybinds_parse(c.file, strlen(c.file));
        EXPECT_EQ(keybinds_get(c.player, c.row), c.want) << c.file;
    }
}

TEST_F(KeybindsStore, OverLongLineIsSkippedWhole) {
    // A comment whose tail, cut at 255 bytes, would read "a = Tab".
    std::string file = "[player1]\n#" + std::string(254, 'x') + "a = Tab\nb = Q\n";
    keybinds_parse(file.data(), file.size());
    // 27 is the default X. A reader that split the line after 255 bytes (the # and 254 x's) would
    // take the rest as a line of its own and give Tab, 43. The 20 for b shows that reading resumes
    // at the following line.
    EXPECT_EQ(keybinds_get(1, 0), 27);
    EXPECT_EQ(keybinds_get(1, 1), 20);
}

TEST_F(KeybindsStore, NulBytesDoNotLeakPastTheLine) {
    // The explicit length 27 is needed because a constructor taking just the pointer would stop at
    // the NUL. It counts 10 bytes for the section line, 11 for the line with the NUL in it and 6
    // for the last line.
    const std::string file("[player1]\na = Q\0junk\nb = W\n", 27);
    keybinds_parse(file.data(), file.size());
    // The value ends at the NUL, so it reads as Q (20) and the junk behind it is dropped without
    // spoiling the next line, where W gives 26.
    EXPECT_EQ(keybinds_get(1, 0), 20);
    EXPECT_EQ(keybinds_get(1, 1), 26);
}

// The key array is indexed by scancode, and the result is a bit mask whose bits do not follow the
// row order: b, row 1, gives 0x800 and start, row 6, gives 0x100. Each key is cleared before the
// next is pressed so that a single button is measured at a time.
TEST_F(KeybindsStore, PadStateAndRanges) {
    uint8_t keys[512] = {0};
    EXPECT_EQ(keybinds_pad_state(nullptr, 1), 0);
    keys[29] = 1;  // Z: b
    EXPECT_EQ(keybinds_pad_state(keys, 1), 0x800);
    keys[29] = 0;
    keys[40] = 1;  // Return: start
    EXPECT_EQ(keybinds_pad_state(keys, 1), 0x100);
    keys[40] = 0;
    keys[20] = 1;  // Q: l2 adds nothing
    EXPECT_EQ(keybinds_pad_state(keys, 1), 0);
    // Rows run from 0 to 15, so 16 is the first one past the end; it reads as unbound and its name
    // is a question mark.
    EXPECT_EQ(keybinds_get(1, 16), 0);
    EXPECT_STREQ(keybinds_input_name(16), "?");
    keybinds_set(0, 0, 4);
    EXPECT_EQ(keybinds_get(1, 0), 4);  // 0 and 3 address player 1
    keybinds_set(3, 1, 5);
    EXPECT_EQ(keybinds_get(1, 1), 5);
    // Player 2 still has the default X, which shows that the writes through players 0 and 3 went
    // to player 1 alone.
    EXPECT_EQ(keybinds_get(2, 0), 27);
}

// An unreadable file must not be treated like a missing one, or the user's bindings would be
// overwritten with defaults. The empty output shows that the "Wrote" message did not appear, and
// 27 instead of Q (20) shows that nothing was taken from the file.
TEST_F(KeybindsStore, UnreadableFileIsNeverReplaced) {
    spit(path("keybinds.ini"), "[player1]\na = Q\n");
    make_unreadable("keybinds.ini");
    testing::internal::CaptureStdout();
    keybinds_load(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(slurp(path("keybinds.ini")), "[player1]\na = Q\n");
    EXPECT_EQ(keybinds_get(1, 0), 27);  // defaults in memory
}

// ---- gamepad mapping store ----

using PadStore = BindsDirTest;

TEST_F(PadStore, MissingPsxFileGetsHeaderAndMapping) {
    pad_binds_open(&PAD_SPEC_PSX, "input.ini");
    const std::string text = slurp(path("input.ini"));
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(text.rfind("; PSXVarn input mapping.", 0), 0u);
    EXPECT_NE(text.find("\n[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n[mapping]\nup        = dpup\n"),
              std::string::npos);
    EXPECT_NE(text.find("\ntriangle  = y\n"), std::string::npos);
    EXPECT_NE(text.find("\nrs_right  = rightx+\n\n"), std::string::npos);
    // Each spec has its own column width: names are padded to 10 characters for PSX and to 12 for
    // SNES, which is why the two expected "up" lines differ.
    pad_binds_open(&PAD_SPEC_SNES, "snes.ini");
    EXPECT_NE(slurp(path("snes.ini")).find("\n[mapping]\nup          = dpup\n"), std::string::npos);
}

// The first file has no ls_up row and is rewritten with a mapping that does. The second already
// has one and stays byte for byte the same, even though its other rows are absent, so an edited
// file is not replaced at every start.
TEST_F(PadStore, MarkerlessPsxFileIsRewrittenOnce) {
    spit(path("input.ini"), "[mapping]\nup = dpup\n");
    pad_binds_open(&PAD_SPEC_PSX, "input.ini");
    EXPECT_NE(slurp(path("input.ini")).find("ls_up"), std::string::npos);
    const std::string kept = "[mapping]\nls_up = lefty-\n";
    spit(path("b.ini"), kept);
    pad_binds_open(&PAD_SPEC_PSX, "b.ini");
    EXPECT_EQ(slurp(path("b.ini")), kept);
}

TEST_F(PadStore, DpadRepairAndValueRules) {
    // Both directions name dpdown here, which would leave no input on the pad's up. The store puts
    // up back to its default dpup, drops the leftx- alternate with it and saves the repair to the
    // file.
    spit(path("input.ini"), "[MAPPING]\nUP = DPDOWN, leftx-\ndown = dpdown\n");
    PadBindsStore* s = pad_binds_open(&PAD_SPEC_SNES, "input.ini");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->mapping[0], "dpup");
    EXPECT_NE(slurp(path("input.ini")).find("up          = dpup"), std::string::npos);
    // A swap survives.
    spit(path("swap.ini"), "[mapping]\nup = dpdown\ndown = dpup\n");
    // Here up and down are exchanged, so each direction is still used once and there is nothing to
    // repair. Indexes 0 and 1 of the mapping are up and down.
    s = pad_binds_open(&PAD_SPEC_SNES, "swap.ini");
    EXPECT_STREQ(s->mapping[0], "dpdown");
    EXPECT_STREQ(s->mapping[1], "dpup");
}

TEST_F(PadStore, ProfilesFromTheFile) {
    spit(path("input.ini"),
         "[mapping.ABCDEF01]\ndeadzone = 250\nname = Pad\nup = none\n[mapping.00ff]\ndeadzone = -3\n"
         "[gamepads]\nabcdef01 = Other\n");
    pad_binds_open(&PAD_SPEC_SNES, "input.ini");
    // Deadzones are clamped to 0 through 100: 250 becomes 100 and -3 becomes 0. A GUID without a
    // profile gets 10. The section spells its GUID in capitals and is still found by the
    // lower-case form.
    EXPECT_EQ(pad_binds_deadzone(&PAD_SPEC_SNES, "input.ini", "abcdef01"), 100);
    EXPECT_EQ(pad_binds_deadzone(&PAD_SPEC_SNES, "input.ini", "00ff"), 0);
    EXPECT_EQ(pad_binds_deadzone(&PAD_SPEC_SNES, "input.ini", "1234"), 10);
    char out[48];
    pad_binds_label(&PAD_SPEC_SNES, "input.ini", "abcdef01", 0, out, sizeof out);
    EXPECT_STREQ(out, "dpup");  // "none" shows the default
    // The [gamepads] entry prevails over the name = Pad line in the profile's own section.
    pad_binds_name(&PAD_SPEC_SNES, "input.ini", "abcdef01", out, sizeof out);
    EXPECT_STREQ(out, "Other");
    pad_binds_label(&PAD_SPEC_SNES, "input.ini", "abcdef01", 12, out, sizeof out);
    EXPECT_STREQ(out, "(unbound)");
}

TEST_F(PadStore, CapturesAndKnownPads) {
    // The last three arguments are kind, code and direction. Kind 2 with code 1 and direction -1
    // is SDL's left stick Y axis pushed negative, hence lefty-; kind 1 with code 0 is button a,
    // where the direction has no part in the label.
    pad_binds_set(&PAD_SPEC_PSX, "input.ini", "0300aabbccddeeff", 0, 2, 1, -1);
    char out[48];
    pad_binds_label(&PAD_SPEC_PSX, "input.ini", "0300aabbccddeeff", 0, out, sizeof out);
    EXPECT_STREQ(out, "lefty-");
    pad_binds_set(&PAD_SPEC_PSX, "input.ini", "0300aabbccddeeff", 1, 1, 0, 0);
    pad_binds_label(&PAD_SPEC_PSX, "input.ini", "0300aabbccddeeff", 1, out, sizeof out);
    EXPECT_STREQ(out, "a");
    // The generic name "Gamepad" would not tell two pads apart, so the stored name is built from
    // the last eight characters of the GUID. The pad below has a seven-character GUID and no name,
    // and becomes plain "Controller".
    pad_binds_remember(&PAD_SPEC_PSX, "input.ini", "0300aabbccddeeff", "Gamepad", 50);
    pad_binds_remember(&PAD_SPEC_PSX, "input.ini", "abc1234", nullptr, -1);
    char guid[40], name[64];
    ASSERT_EQ(pad_binds_known_get(&PAD_SPEC_PSX, "input.ini", 0, guid, 40, name, 64), 1);
    // The literal is split because a hex escape takes in all hex digits that follow, so the c's of
    // the GUID would become part of \xA6. The three bytes are a UTF-8 ellipsis.
    EXPECT_STREQ(name, "Controller \xE2\x80\xA6" "ccddeeff");
    ASSERT_EQ(pad_binds_known_get(&PAD_SPEC_PSX, "input.ini", 1, guid, 40, name, 64), 1);
    EXPECT_STREQ(name, "Controller");
    // Index 2 is one past the two known pads; the 0 lets a caller list pads by counting up until
    // it fails.
    EXPECT_EQ(pad_binds_known_get(&PAD_SPEC_PSX, "input.ini", 2, guid, 40, name, 64), 0);
    EXPECT_EQ(pad_binds_deadzone(&PAD_SPEC_PSX, "input.ini", "0300aabbccddeeff"), 50);
    // Everything survives a reload from the file.
    pad_binds_reload(&PAD_SPEC_PSX, "input.ini");
    pad_binds_label(&PAD_SPEC_PSX, "input.ini", "0300aabbccddeeff", 0, out, sizeof out);
    EXPECT_STREQ(out, "lefty-");
    pad_binds_forget(&PAD_SPEC_PSX, "input.ini", "0300aabbccddeeff");
    EXPECT_EQ(pad_binds_known_count(&PAD_SPEC_PSX, "input.ini"), 1);
}

TEST_F(PadStore, DeviceNamesCannotAddLines) {
    // Written as it is, a line feed in a name would end its row and let the rest be read back as a
    // section with a binding. Each line feed becomes a space, so the whole name stays on one row.
    pad_binds_remember(&PAD_SPEC_SNES, "input.ini", "abcd", "Pad\n[mapping.ffff]\nup = b", 10);
    pad_binds_rename(&PAD_SPEC_SNES, "input.ini", "x]\ny", "Bad");  // not a GUID: nothing stored
    const std::string text = slurp(path("input.ini"));
    // The search must include the leading line feed, because "[mapping.ffff]" itself does occur in
    // the file, inside the name.
    EXPECT_EQ(text.find("\n[mapping.ffff]"), std::string::npos);
    EXPECT_NE(text.find("abcd = Pad [mapping.ffff] up = b\n"), std::string::npos);
    EXPECT_EQ(text.find("x]"), std::string::npos);
}

// A GUID longer than a profile holds is refused, naming the file and line:
// cut to fit, two long ones would read as one pad and a save would keep
// only one of them. The longest that fits and SDL's 32 digits still load.
TEST_F(PadStore, OverLongGuidsAreRefusedWithTheirLine) {
    // The three refused GUIDs are these 60 characters plus a different last digit, so they differ
    // only past the 39th character. Cut to 39, each would equal fits, which has a section of its
    // own.
    std::string sixty;
    while (sixty.size() < 60) sixty += "0123456789abcdef";
    sixty.resize(60);
    const std::string fits = sixty.substr(0, 39);   // what a cut would leave
    const std::string sdl = sixty.substr(0, 32);
    spit(path("input.ini"), "; " + std::string(300, 'q') + "\n"   // 1: over-long, skipped, still counted
                            "[mapping." + sixty + "1]\n"          // 2
                            "deadzone = 20\n"
                            "[mapping." + sixty + "2]\n"          // 4
                            "deadzone = 80\n"
                            "[gamepads]\n" +
                            sixty + "3 = Long\n"                  // 7
                            "[mapping." + fits + "]\n"
                            "deadzone = 30\n"
                            "[mapping.f" + sdl + "]\n"
                            "deadzone = 40\n");
    testing::internal::CaptureStderr();
    pad_binds_open(&PAD_SPEC_SNES, "input.ini");
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* line : {"input.ini:2: pad GUID of 61 characters is longer than 39; refused",
                             "input.ini:4: pad GUID of 61 characters is longer than 39; refused",
                             "input.ini:7: pad GUID of 61 characters is longer than 39; refused"})
        EXPECT_NE(err.find(std::string("[pad_binds] ") + line + "\n"), std::string::npos) << line << "\n" << err;

    EXPECT_EQ(pad_binds_known_count(&PAD_SPEC_SNES, "input.ini"), 2);
    // 30 comes from the section of fits itself. A 20 or 80 would mean that a refused section had
    // been cut down and merged into it.
    EXPECT_EQ(pad_binds_deadzone(&PAD_SPEC_SNES, "input.ini", fits.c_str()), 30);
    EXPECT_EQ(pad_binds_deadzone(&PAD_SPEC_SNES, "input.ini", ("f" + sdl).c_str()), 40);
    // A long GUID from a caller claims nothing either.
    pad_binds_set(&PAD_SPEC_SNES, "input.ini", (sixty + "4").c_str(), 0, 1, 0, 0);
    EXPECT_EQ(pad_binds_known_count(&PAD_SPEC_SNES, "input.ini"), 2);
    // What was kept survives a save and a reload unchanged.
    pad_binds_set(&PAD_SPEC_SNES, "input.ini", fits.c_str(), 0, 1, 0, 0);
    pad_binds_reload(&PAD_SPEC_SNES, "input.ini");
    EXPECT_EQ(pad_binds_known_count(&PAD_SPEC_SNES, "input.ini"), 2);
    EXPECT_EQ(pad_binds_deadzone(&PAD_SPEC_SNES, "input.ini", fits.c_str()), 30);
    // All the refused GUIDs contain these 60 characters, so one search shows that the save wrote
    // none of them back.
    EXPECT_EQ(slurp(path("input.ini")).find(sixty), std::string::npos);
}

// A file of many such sections prints ten of them and a count of the rest.
TEST_F(PadStore, OverLongGuidRefusalsAreBounded) {
    std::string text;
    // 40 characters is one more than a profile holds, the smallest length that is refused. Each
    // section takes one line, so the line number in a message equals the number of refusals so
    // far.
    for (int i = 0; i < 25; ++i) text += "[mapping." + std::string(40, 'a') + "]\n";
    spit(path("input.ini"), text);
    testing::internal::CaptureStderr();
    pad_binds_open(&PAD_SPEC_SNES, "input.ini");
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    // Stepping at past each hit keeps find from returning the same one again. The closing summary
    // is not counted, since its "refused" is not preceded by a semicolon.
    for (size_t at = 0; (at = err.find("; refused\n", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 10u) << err;
    EXPECT_NE(err.find("input.ini:10: "), std::string::npos) << err;
    EXPECT_EQ(err.find("input.ini:11: "), std::string::npos) << err;
    // 25 refusals less the 10 printed leave 15 for the summary.
    EXPECT_NE(err.find("[pad_binds] input.ini: 15 more over-long pad GUIDs refused\n"), std::string::npos) << err;
    EXPECT_EQ(pad_binds_known_count(&PAD_SPEC_SNES, "input.ini"), 0);
}

TEST_F(PadStore, ForeignLinesSurviveByteForByte) {
    const std::string long_line = "; " + std::string(2000, 'q');
    spit(path("input.ini"), "; top comment\n[controller]\nenabled = true\n" + long_line +
                                "\n\n[mapping]\nup = dpup\n[other]\nkey = v\n");
    pad_binds_set(&PAD_SPEC_PSX, "input.ini", "abcd", 3, 1, 0, 0);
    const std::string text = slurp(path("input.ini"));
    // The store takes its own [mapping] section out of its old place, along with the blank line
    // before it, and the lines around it close up. The 2002-character comment shows that lines are
    // carried over whole at any such length. Only the start of the file is pinned; what the store
    // writes follows it.
    EXPECT_EQ(text.rfind("; top comment\n[controller]\nenabled = true\n" + long_line + "\n[other]\nkey = v\n", 0), 0u);
}

TEST_F(PadStore, StoresRunOutAfterFour) {
    // Copies at addresses of their own, each opened with a different file name, so that every open
    // below asks for a separate store. Being static, they stay valid after the test returns.
    static const PadBindsSpec extra[2] = {PAD_SPEC_SNES, PAD_SPEC_SNES};
    EXPECT_NE(pad_binds_open(&PAD_SPEC_PSX, "a.ini"), nullptr);
    EXPECT_NE(pad_binds_open(&PAD_SPEC_SNES, "b.ini"), nullptr);
    EXPECT_NE(pad_binds_open(&PAD_SPEC_N64, "c.ini"), nullptr);
    EXPECT_NE(pad_binds_open(&extra[0], "d.ini"), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pad_binds_open(&extra[1], "e.ini"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[pad_binds] no free store for spec"), std::string::npos);
    char out[16];
    // Without a store the label call still fills the buffer, so a caller can show the text without
    // checking for this case.
    pad_binds_label(&extra[1], "e.ini", "ab", 0, out, sizeof out);
    EXPECT_STREQ(out, "(unbound)");
}

TEST_F(PadStore, UnreadableFileStaysAndIsNotRewritten) {
    spit(path("input.ini"), "[mapping]\nup = a\n");
    make_unreadable("input.ini");
    // The binding would normally be saved at once; here the save is withheld because the old
    // content could not be read and would be lost.
    pad_binds_set(&PAD_SPEC_SNES, "input.ini", "abcd", 0, 1, 0, 0);
    EXPECT_EQ(slurp(path("input.ini")), "[mapping]\nup = a\n");
}

TEST(PathBeside, Table) {
    char out[32];
    path_beside("/games/psx/keybinds.ini", "input.ini", out, sizeof out);
    EXPECT_STREQ(out, "/games/psx/input.ini");
    path_beside("keybinds.ini", "input.ini", out, sizeof out);
    EXPECT_STREQ(out, "input.ini");
    // An empty name gives an empty result, not the bare folder.
    path_beside("/a/b", "", out, sizeof out);
    EXPECT_STREQ(out, "");
    // The size passed is 20, less than the buffer has. The folder takes 18 characters, leaving
    // room for one letter of the name and the terminating NUL.
    path_beside("/aaaaaaaaaaaaaaaa/", "input.ini", out, 20);
    EXPECT_STREQ(out, "/aaaaaaaaaaaaaaaa/i");
}

// Aliases ignore case and turn common spellings into SDL's names. Empty and unknown or overly long
// text gives null, so a caller must check before using the result. The slot lookup converts
// between two button orders and gives -1 from index 12 on.
TEST(SnesPadAlias, Table) {
    EXPECT_STREQ(snes_pad_alias("DpadUp"), "dpup");
    EXPECT_STREQ(snes_pad_alias("LB"), "leftshoulder");
    EXPECT_STREQ(snes_pad_alias("r3"), "rightstick");
    EXPECT_EQ(snes_pad_alias(""), nullptr);
    EXPECT_EQ(snes_pad_alias("dpadupdpadupdpadupdpadup"), nullptr);
    EXPECT_EQ(snes_pad_slot_index(4), 6);
    EXPECT_EQ(snes_pad_slot_index(11), 4);
    EXPECT_EQ(snes_pad_slot_index(12), -1);
}

}  // namespace
