// The rules every mod component shares: ids, package paths, the selected
// version, hex and trimming, error texts.
#include <gtest/gtest.h>

#include <string>

#include "mods/mods.h"

// Puts the small helpers through tables of cases, where a row holds an input, the wanted answer
// and a reason that is printed when the row fails. The tables are checked with EXPECT, so one bad
// row does not hide those after it. Version selection works on ModRuntime values filled by hand,
// so it needs no package files on disk.
TEST(ModsRuntime, IdRule) {
    struct Case { std::string id; bool ok; const char* why; };
    // The NUL row passes its length, 3. Built from the literal alone the string would end at the
    // NUL and become "a", which is a valid id.
    const Case cases[] = {
        {"a", true, "one letter is enough"},
        {std::string(96, 'a'), true, "96 bytes is the longest"},
        {std::string(97, 'a'), false, "97 bytes is one too many"},
        {"pkg.name-2_x", true, "every allowed punctuation"},
        {"a..b", true, "full stops in a row inside are allowed"},
        {".pkg", false, "leading full stop"},
        {"pkg.", false, "trailing full stop"},
        {"Pkg", false, "capital letter"},
        {"", false, "empty"},
        {"a b", false, "blank"},
        {"a/b", false, "slash"},
        {"caf\xc3\xa9", false, "bytes at or above 0x80"},
        {std::string("a\0b", 3), false, "a NUL inside"},
    };
    for (const Case& c : cases) EXPECT_EQ(mods_valid_id(c.id), c.ok) << c.why;
}

TEST(ModsRuntime, PackagePathCheck) {
    struct Case { std::string path; bool ok; const char* why; };
    // Folding comes before the verdict on dots: "a/../b" becomes "b" and passes, "a/.." becomes
    // "." and fails. A trailing slash is refused although a doubled one inside is not.
    const Case cases[] = {
        {"a/b.txt", true, "plain relative path"},
        {"a/../b", true, "normalises to b"},
        {"a//b", true, "a doubled separator folds away"},
        {"./a", true, "a leading single dot folds away"},
        {"../b", false, "climbs out"},
        {"a/../..", false, "normalises to .."},
        {"a/..", false, "normalises to ."},
        {".", false, "a lone full stop"},
        {"a/", false, "ends in an empty component"},
        {"", false, "empty"},
        {"/etc/passwd", false, "absolute"},
        {"\\x", false, "leading backslash"},
        {"a\\b", true, "a backslash elsewhere is a name byte"},
        {"C:x", false, "drive prefix"},
        {"c:x", false, "lower-case drive prefix"},
        {"1:x", true, "a digit before the colon is no drive"},
        {std::string(512, 'a'), true, "512 bytes is the longest"},
        {std::string(513, 'a'), false, "513 bytes"},
        {std::string("a\0b", 3), false, "a NUL would cut the name the OS sees"},
        {"a\nb", false, "control bytes hide in listings"},
        {"a\x1f", false, "the last control byte"},
        {"a b~", true, "blank and tilde are ordinary"},
    };
    for (const Case& c : cases) EXPECT_EQ(mods_safe_relative_path(c.path), c.ok) << c.why;
}

TEST(ModsRuntime, SelectedManifest) {
    // The catalog is keyed by id, then by version. The version also goes into the manifest,
    // because the checks below read it from there and not from the key.
    auto with = [](std::initializer_list<const char*> versions) {
        ModRuntime rt;
        for (const char* v : versions) {
            PackageManifest m;
            m.id = "p";
            m.version = v;
            rt.catalog["p"][v] = m;
        }
        return rt;
    };
    struct Case { std::initializer_list<const char*> installed; const char* state; const char* expect; const char* why; };
    // In byte order "1.10" beats "1.0" at the third byte, '1' against '0'. A null state means the
    // package has no state entry at all, which is not the same case as an entry with an empty
    // choice.
    const Case cases[] = {
        {{"1.0", "1.10"}, nullptr, "1.10", "byte order: 1.10 after 1.0"},
        {{"2.0", "10.0"}, nullptr, "2.0", "byte order, not numeric: '2' > '1'"},
        {{"1.0", "1.10"}, "1.0", "1.0", "the state's choice when installed"},
        {{"1.0", "1.10"}, "3.0", "1.10", "a choice not installed falls back to the greatest"},
        {{"1.0", "1.10"}, "", "1.10", "an empty choice is none"},
    };
    for (const Case& c : cases) {
        ModRuntime rt = with(c.installed);
        // Indexing creates the entry, so it must not happen for the null rows.
        if (c.state) rt.package_states["p"].selected_version = c.state;
        const PackageManifest* m = mods_selected_manifest(rt, "p");
        // Stops the test here, since the next check dereferences m.
        ASSERT_NE(m, nullptr) << c.why;
        EXPECT_EQ(m->version, c.expect) << c.why;
        if (c.state) {
            // Falling back must not write the version it found into the state: the "3.0" row
            // returns 1.10 and still holds "3.0".
            EXPECT_EQ(rt.package_states["p"].selected_version, c.state) << "the state is not changed";
        }
    }
    ModRuntime rt;
    EXPECT_EQ(mods_selected_manifest(rt, "p"), nullptr) << "not in the catalog";
    // Indexing alone leaves an empty version map under "p", so there is no greatest version to
    // take.
    rt.catalog["p"];
    EXPECT_EQ(mods_selected_manifest(rt, "p"), nullptr) << "in the catalog without a version";
}

TEST(ModsRuntime, HexTrimFolderAndErrorText) {
    uint8_t d[32] = {};
    EXPECT_EQ(mods_hex_lower(d), std::string(64, '0'));
    d[0] = 0xAB;
    // A last byte below 0x10 shows that the leading zero is kept: "0f", not "f".
    d[31] = 0x0F;
    const std::string h = mods_hex_lower(d);
    EXPECT_EQ(h.substr(0, 2), "ab") << "high nibble first, lower case";
    EXPECT_EQ(h.substr(62), "0f");

    EXPECT_EQ(mods_trim(" \t\t "), "");
    EXPECT_EQ(mods_trim("\r\n a  b \v\f"), "a  b") << "inner blanks stay";

    ModResource r;
    for (const char* f : {"directory", "folder"}) {
        r.format = f;
        EXPECT_TRUE(resource_is_folder(r)) << f;
    }
    // The format is matched whole and by case, and an empty one is no folder.
    for (const char* f : {"Directory", "dir", ""}) {
        r.format = f;
        EXPECT_FALSE(resource_is_folder(r)) << f;
    }

    char buf[6] = "xxxxx";
    copy_error_text(buf, sizeof buf, "too long a text");
    EXPECT_STREQ(buf, "too l") << "cut to size - 1 and terminated";
    // With size 0 there is no room even for the terminator, so the text from the call before must
    // still be there.
    copy_error_text(buf, 0, "untouched");
    EXPECT_STREQ(buf, "too l");
    copy_error_text(nullptr, 10, "no buffer");   // must not crash
}
