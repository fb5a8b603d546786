// The line scanner and value readers of the mod files' TOML subset.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mods/mods_toml.h"

namespace {

// Covers the reader in layers: the scanner splits text into headers, key-value lines and bare
// lines, the value readers decode what stands after the equals sign, and toml_quote writes strings
// that must read back. The helper below pulls lines until the scanner has no more and returns them
// in order. The scanner leaves quotes and escapes in a value, so the value tests feed the readers
// text in that same raw form. Failed string and number reads are also checked to leave their
// output alone.
std::vector<TomlLine> scan(std::string_view text) {
    TomlScanner s;
    toml_scan_begin(&s, text);
    std::vector<TomlLine> out;
    TomlLine l;
    while (toml_scan_next(&s, &l)) out.push_back(l);
    return out;
}

}  // namespace

TEST(ModsToml, LineScanner) {
    // Eight lines of text give six results, as the comment and the blank line are skipped but
    // still counted. The first result is therefore number 3, and "[single]" is number 6.
    const std::string text =
        "# comment\n"
        "\n"
        "  key = \"a # b\" # cut\r\n"
        "[[ feature ]]\n"
        "[[]\n"
        "[single]\n"
        "esc = \"x\\\"# y\"\n"
        "n=1";
    const std::vector<TomlLine> l = scan(text);
    // The checks below index up to l[5], so a wrong count has to end the test here.
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0].number, 3) << "comment and blank lines count";
    EXPECT_EQ(l[0].kind, TOML_KEY_VALUE);
    EXPECT_EQ(l[0].key, "key");
    EXPECT_EQ(l[0].value, "\"a # b\"") << "a # inside quotes stays, the one after is cut, CR trimmed";
    EXPECT_EQ(l[1].kind, TOML_HEADER);
    EXPECT_EQ(l[1].name, "feature") << "name trimmed";
    EXPECT_EQ(l[2].kind, TOML_BARE) << "[[] is 3 bytes: not a header";
    EXPECT_EQ(l[3].kind, TOML_BARE) << "single brackets are no header";
    EXPECT_EQ(l[3].number, 6);
    EXPECT_EQ(l[4].value, "\"x\\\"# y\"") << "an escaped quote does not close the string";
    EXPECT_EQ(l[5].key, "n");
    EXPECT_EQ(l[5].value, "1") << "last line without a line feed";
    // The single quote does not shield the "#", so the cut falls in the middle of what looks like
    // a string.
    EXPECT_EQ(toml_cut_comment("a = 'x#y'"), "a = 'x") << "single quotes mean nothing";
}

TEST(ModsToml, Strings) {
    struct Case { const char* value; bool ok; const char* expect; const char* why; };
    // The first and last byte must be quotes, and what lies between is decoded on its own. That is
    // why a bare quote inside passes, and why "ab\" fails: its last quote closes the string and
    // leaves a backslash with nothing to escape.
    const Case cases[] = {
        {"\"\"", true, "", "empty text"},
        {"  \"abc\"  ", true, "abc", "trimmed first"},
        {"\"a\\\\\\\"b\"", true, "a\\\"b", "escaped backslash and quote"},
        {"\"a\\\"b\"", true, "a\"b", "a, backslash-quote, b"},
        {"\"a\"b\"", true, "a\"b", "a bare quote inside is a byte"},
        {"\"\\n\\r\\t\"", true, "\n\r\t", "control escapes"},
        {"\"a\\qb\"", false, nullptr, "unknown escape"},
        {"\"ab\\\"", false, nullptr, "backslash right before the closing quote"},
        {"\"", false, nullptr, "one byte"},
        {"abc", false, nullptr, "unquoted"},
        {"\"abc", false, nullptr, "unterminated"},
        {"'abc'", false, nullptr, "single quotes are not strings"},
    };
    for (const Case& c : cases) {
        // A starting text that no row expects shows whether a failed read wrote anything. It also
        // means the null expect of the refused rows is never used.
        std::string out = "unchanged";
        EXPECT_EQ(toml_read_string(c.value, &out), c.ok) << c.why;
        EXPECT_EQ(out, c.ok ? c.expect : "unchanged") << c.why;
        std::string field = "keep";
        EXPECT_EQ(toml_read_string_into(c.value, &field), c.ok);
        if (!c.ok) {
            EXPECT_EQ(field, "keep") << "a failed read leaves the field";
        }
    }
}

TEST(ModsToml, Numbers) {
    struct IntCase { const char* value; bool ok; int64_t expect; };
    // These are decimal only, with an optional sign. The extremes of int64_t pass and one step
    // beyond either is refused, not wrapped or clamped.
    const IntCase ints[] = {
        {"0", true, 0}, {"-5", true, -5}, {"+7", true, 7}, {" 42 ", true, 42},
        {"9223372036854775807", true, INT64_MAX}, {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0}, {"-9223372036854775809", false, 0},
        {"0x10", false, 0}, {"1.0", false, 0}, {"1_000", false, 0}, {"", false, 0}, {"-", false, 0},
        {"\"5\"", false, 0}, {"5 x", false, 0},
    };
    for (const IntCase& c : ints) {
        int64_t n = 99;
        EXPECT_EQ(toml_read_integer(c.value, &n), c.ok) << c.value;
        EXPECT_EQ(n, c.ok ? c.expect : 99) << c.value;
    }
    struct U32Case { const char* value; bool ok; uint32_t expect; const char* why; };
    // Unlike the integer reader, this one takes a base prefix and quoted digits but no sign. "010"
    // is 1 * 8 = 8, and "0x1f" is 16 + 15 = 31.
    const U32Case u32s[] = {
        {"010", true, 8, "a leading 0 is octal"},
        {"0X1F", true, 31, "capital X hex"},
        {"0x1f", true, 31, "lower-case hex"},
        {"0", true, 0, "zero"},
        {"4294967295", true, 0xFFFFFFFFu, "2^32 - 1"},
        {"4294967296", false, 0, "2^32 overflows"},
        {"0x100000000", false, 0, "2^32 in hex"},
        {"-1", false, 0, "a sign is refused (strtoull would wrap it)"},
        {"+1", false, 0, "either sign"},
        {"08", false, 0, "8 is no octal digit"},
        {"0x", false, 0, "prefix without digits"},
        {"12z", false, 0, "trailing bytes"},
        {"\" 0x20 \"", true, 32, "quoted content is trimmed"},
        {"\"\"", false, 0, "quoted empty"},
        {"'5'", false, 0, "single quote"},
        {"", false, 0, "empty"},
    };
    for (const U32Case& c : u32s) {
        // 99 is expected by no row, so it shows a write on failure.
        uint32_t n = 99;
        EXPECT_EQ(toml_read_u32(c.value, &n), c.ok) << c.value << ": " << c.why;
        EXPECT_EQ(n, c.ok ? c.expect : 99u) << c.why;
    }
    // Starting at false makes the first read prove that it wrote true, and the next one that it
    // wrote false.
    bool b = false;
    EXPECT_TRUE(toml_read_bool(" true ", &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(toml_read_bool("false", &b));
    EXPECT_FALSE(b);
    EXPECT_FALSE(toml_read_bool("True", &b));
    EXPECT_FALSE(toml_read_bool("\"true\"", &b));
}

TEST(ModsToml, QuoteReadsBack) {
    EXPECT_EQ(toml_quote("a\tb\"c\\d\ne\r"), "\"a\\tb\\\"c\\\\d\\ne\\r\"");
    // The fixed seed gives the same texts on each run, so the index printed on a failure is enough
    // to find the text again.
    std::mt19937 rng(38);
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 39, so empty texts are included.
        std::string text(rng() % 40, '\0');
        // Any byte value can occur, including NUL, line feeds and bytes from 0x80 up, and all of
        // them must survive the round trip.
        for (char& ch : text) ch = char(rng() % 256);
        std::string back;
        ASSERT_TRUE(toml_read_string(toml_quote(text), &back)) << i;
        const std::string quoted = toml_quote(text);
        EXPECT_EQ(back, text) << i;
        // The comment cutter has to agree with toml_quote on which quotes are escaped. If it took
        // an inner quote for the closing one, a later "#" would cut the value short.
        EXPECT_EQ(toml_cut_comment(quoted), quoted) << "a # in a quoted text never starts a comment";
    }
}
