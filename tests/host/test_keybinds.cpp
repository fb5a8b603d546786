// keybinds.ini: the default file, the reader's rules, writing back, the
// 16-row form kept, a file that cannot be read left alone, and the two
// controller-word orders.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "host/keybinds.h"
#include "host_shell_test_util.h"

namespace {

const char k_default_section[] =
    "a       = X\n"
    "b       = Z\n"
    "x       = S\n"
    "y       = A\n"
    "l       = C\n"
    "r       = V\n"
    "start   = Return\n"
    "select  = Right Shift\n"
    "up      = Up\n"
    "down    = Down\n"
    "left    = Left\n"
    "right   = Right\n";

const char k_comment[] =
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n";
const char k_comment_tail[] =
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

std::string default_file() {
    return std::string("# SNES Controller Keybinds\n") + k_comment + k_comment_tail + "[player1]\n" +
           k_default_section + "\n[player2]\n" + k_default_section + "\n";
}

class Keybinds : public ::testing::Test {
protected:
    TempDir dir;
    std::string file = dir / "keybinds.ini";
    std::string anchor = dir / "game";

    Captured load() {
        return capture_output([&] { host_keybinds_load(anchor.c_str()); });
    }
    Captured load_text(const std::string& text) {
        EXPECT_TRUE(write_text(file, text));
        return load();
    }
};

TEST_F(Keybinds, MissingFileIsWrittenWithTheDefaults) {
    const Captured io = load();
    EXPECT_EQ(io.out, "[Keybinds] Wrote " + file + "\n");
    EXPECT_EQ(read_text(file), default_file());
    EXPECT_STREQ(host_keybinds_path(), file.c_str());
    EXPECT_EQ(host_keybinds_get(1, 0), 27u);
    EXPECT_EQ(host_keybinds_get(2, 7), 229u);
    EXPECT_EQ(host_keybinds_count(), 12);
    EXPECT_STREQ(host_keybinds_button_name(7), "select");
    EXPECT_STREQ(host_keybinds_button_name(12), "?");
    EXPECT_EQ(host_keybinds_get(1, 12), 0u);
}

TEST_F(Keybinds, ReaderRules) {
    const Captured io = load_text(
        "a = Q\n"                           // before any section: ignored
        "[player1]\n"
        "  A = Return  \n"                  // key case-insensitive, value by SDL's name
        "start = enter \n"                  // alias after trimming
        "select = None\n"
        "x =\n"
        "y = lshift\n"
        "l = ESC\n"
        "r = Enterprise\n"                  // names no key
        "up = Keypad #\n"
        "; down = Q\n"
        "left Q\n"                          // no equals sign
        "b = W\n"
        "b = T\n"                           // a later line wins
        "[Player2]\n"
        "a = Q\n"
        "[player2]garbage\n"                // text after the bracket is not part of the name
        "right = Tab\n"
        "[player2\n"                        // no closing bracket: still the name
        "left = Space\n");
    EXPECT_EQ(io.out, "[Keybinds] Loaded " + file + "\n");
    EXPECT_EQ(host_keybinds_get(1, 0), 40u);
    EXPECT_EQ(host_keybinds_get(1, 6), 40u);
    EXPECT_EQ(host_keybinds_get(1, 7), 0u);
    EXPECT_EQ(host_keybinds_get(1, 2), 0u);
    EXPECT_EQ(host_keybinds_get(1, 3), 225u);
    EXPECT_EQ(host_keybinds_get(1, 4), 41u);
    EXPECT_EQ(host_keybinds_get(1, 5), 0u);
    EXPECT_EQ(host_keybinds_get(1, 8), 204u);  // SDL_SCANCODE_KP_HASH
    EXPECT_EQ(host_keybinds_get(1, 9), 81u);
    EXPECT_EQ(host_keybinds_get(1, 10), 80u);
    EXPECT_EQ(host_keybinds_get(1, 1), 23u);   // T
    EXPECT_EQ(host_keybinds_get(2, 0), 27u);   // Player2 changed nothing
    EXPECT_EQ(host_keybinds_get(2, 11), 43u);
    EXPECT_EQ(host_keybinds_get(2, 10), 44u);
    EXPECT_EQ(host_keybinds_extended(), 0);

    // Written back with SDL's names, "None" for unbound rows, the 12-row form.
    capture_output([] { host_keybinds_save(); });
    const std::string saved = read_text(file);
    EXPECT_EQ(saved.rfind("# SNES Controller Keybinds\n", 0), 0u);
    EXPECT_NE(saved.find("[player1]\na       = Return\nb       = T\nx       = None\n"), std::string::npos);
    EXPECT_NE(saved.find("select  = None\n"), std::string::npos);
    EXPECT_NE(saved.find("up      = Keypad #\n"), std::string::npos);
    EXPECT_EQ(saved.find("l2"), std::string::npos);
    // And read again to the same table.
    load();
    EXPECT_EQ(host_keybinds_get(1, 8), 204u);
    EXPECT_EQ(host_keybinds_get(1, 7), 0u);
}

TEST_F(Keybinds, LongLinesAndNulBytes) {
    // A 300-byte line is read as a 255-byte piece (blank) and the rest,
    // which is a line of its own.
    std::string text = "[player1]\n" + std::string(300, ' ') + "a = Q\nb = Q\n";
    text += std::string("x = W\0garbage\n", 14);
    text += "y = " + std::string(251, 'K') + "Q\n";  // a cut value names no key
    load_text(text);
    EXPECT_EQ(host_keybinds_get(1, 0), 20u);
    EXPECT_EQ(host_keybinds_get(1, 1), 20u);
    EXPECT_EQ(host_keybinds_get(1, 2), 26u);  // up to the NUL
    EXPECT_EQ(host_keybinds_get(1, 3), 0u);
}

TEST_F(Keybinds, SixteenRowFileKeepsItsExtraRows) {
    load_text("[player1]\nl2 = F1\nr3 = G\na = Z\n[player2]\nr2 = None\n");
    EXPECT_EQ(host_keybinds_extended(), 1);
    EXPECT_EQ(host_keybinds_get_extra(1, 12), 58u);
    EXPECT_EQ(host_keybinds_get_extra(1, 15), 10u);
    EXPECT_EQ(host_keybinds_get_extra(2, 13), 0u);
    EXPECT_EQ(host_keybinds_get_extra(2, 12), 20u);  // default Q
    capture_output([] { host_keybinds_save(); });
    const std::string saved = read_text(file);
    EXPECT_EQ(saved.rfind("# Controller Keybinds\n", 0), 0u);
    EXPECT_NE(saved.find("# l2/r2/l3/r3 are only used"), std::string::npos);
    EXPECT_NE(saved.find("right   = Right\nl2      = F1\nr2      = E\nl3      = None\nr3      = G\n\n[player2]"),
              std::string::npos);
    EXPECT_NE(saved.find("l2      = Q\nr2      = None\n"), std::string::npos);
}

TEST_F(Keybinds, FileThatCannotBeReadIsLeftAlone) {
    // A directory where the file should be, then a FIFO: neither is read,
    // neither is replaced, and the defaults stay.
    ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
    host_keybinds_set(1, 0, 99);
    Captured io = load();
    EXPECT_EQ(io.out, "");
    EXPECT_EQ(host_keybinds_get(1, 0), 27u);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(rmdir(file.c_str()), 0);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    io = load();
    EXPECT_EQ(io.out, "");
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Keybinds, PathFromTheAnchor) {
    {
        ScopedCwd cd(dir.path);
        capture_output([] { host_keybinds_load(nullptr); });
        EXPECT_STREQ(host_keybinds_path(), "keybinds.ini");
        capture_output([] { host_keybinds_load("bare_name"); });
        EXPECT_STREQ(host_keybinds_path(), "keybinds.ini");
        // A directory part whose index plus 14 reaches 512 is not used.
        const std::string deep = "/" + std::string(497, 'd') + "/x";
        capture_output([&] { host_keybinds_load(deep.c_str()); });
        EXPECT_STREQ(host_keybinds_path(), "keybinds.ini");
        const std::string fits = "/" + std::string(496, 'd') + "\\x";
        capture_output([&] { host_keybinds_load(fits.c_str()); });
        EXPECT_EQ(std::string(host_keybinds_path()), "/" + std::string(496, 'd') + "\\keybinds.ini");
    }
}

TEST_F(Keybinds, ControllerWords) {
    load();
    uint8_t keys[512] = {};
    EXPECT_EQ(host_keys_to_pad(nullptr, 1), 0);
    keys[27] = 1;  // X: button a
    keys[79] = 1;  // Right
    EXPECT_EQ(host_keys_to_pad(keys, 1), 0x180);
    EXPECT_EQ(host_keys_to_pad_reversed(keys, 1), 0x018);
    EXPECT_EQ(host_keys_to_pad(keys, 0), 0x180);  // any player but 2 is player 1
    // Every button alone, serial bit then mirrored bit.
    const uint32_t order[12] = {29, 4, 229, 40, 82, 81, 80, 79, 27, 22, 6, 25};  // B Y Sel St U D L R A X L R
    for (int bit = 0; bit < 12; ++bit) {
        uint8_t one[512] = {};
        one[order[bit]] = 1;
        EXPECT_EQ(host_keys_to_pad(one, 2), 1 << bit) << bit;
        EXPECT_EQ(host_keys_to_pad_reversed(one, 2), 1 << (11 - bit)) << bit;
    }
    // Two buttons on one key are both pressed; an unbound button never is.
    host_keybinds_set(2, 1, 27);
    host_keybinds_set(2, 2, 0);
    uint8_t a[512] = {};
    a[27] = 1;
    a[0] = 1;
    EXPECT_EQ(host_keys_to_pad(a, 2), 0x101);
    host_keybinds_set(2, 13, 27);  // out of range: ignored
    host_keybinds_reset(2);
    EXPECT_EQ(host_keybinds_get(2, 1), 29u);
    EXPECT_EQ(host_keybinds_table()->key[1][2], 22u);
}

}  // namespace
