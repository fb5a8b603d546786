// The translation patcher without a console: its state and languages, the
// "stats" answer, the table reader's forms and the glyph encoder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "mods/xlate.h"
#include "mods_test_util.h"

namespace {

// Drives the patcher through its plain functions and through the one state that xlate_state()
// hands out, which the tests fill by hand or read back after a load. Tables go to a temporary
// folder as text and come in through xlate_init, so reader tests cover the same path as a real
// table. That state outlives a single test, hence the xlate_shutdown on both sides of each one.
// The later tests build on the earlier rules: value forms feed the reader, and glyphs and the
// language chain together decide a patch's replacement bytes.
struct Xlate : ::testing::Test {
    TempDir dir;
    void SetUp() override { xlate_shutdown(); }
    void TearDown() override { xlate_shutdown(); }
    // Loads `text` as a table; the result of xlate_init.
    int load(const std::string& text, const char* lang = "en") {
        // Repeated loads in one test reuse this path, so each relies on write_file replacing the
        // previous text.
        const std::string path = dir.path + "/table.toml";
        write_file(path, text);
        return xlate_init(path.c_str(), lang);
    }
    std::string stats(int32_t size = 1024) {
        // The buffer starts as NULs and the result is cut at the first one. Returning buf itself
        // would carry the padding along and break both the JSON parse and the byte comparison.
        std::string buf(size_t(size), '\0');
        xlate_command("stats", buf.data(), size);
        return buf.c_str();
    }
};

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    // The length is counted, not found by a NUL, so a zero byte would survive here where a string
    // literal compared as text would end.
    for (int v : b) s.push_back(char(v));
    return s;
}

}  // namespace

TEST_F(Xlate, LanguageReportsOffUntilATableIsLoaded) {
    char buf[16];
    xlate_set_language("fr");
    xlate_get_language(buf, sizeof buf);
    EXPECT_STREQ(buf, "off") << "no table: the patcher is disabled";
    const auto j = nlohmann::json::parse(stats());
    EXPECT_EQ(j["language"], "fr") << "stats shows the request all the same";

    // An empty table is a valid one: the load succeeds and enables the patcher with no patches.
    // The six-letter name is there to be cut, as size 4 leaves room for three letters and the NUL.
    ASSERT_EQ(load("", "german"), 1);
    xlate_get_language(buf, 1);
    EXPECT_STREQ(buf, "") << "size 1 holds only the NUL";
    xlate_get_language(buf, 4);
    EXPECT_STREQ(buf, "ger");
    xlate_get_language(buf, 0);   // nothing written, no crash
    xlate_get_language(nullptr, 8);

    // The cast gives both list elements the type const char*; a bare nullptr beside "" would leave
    // the loop's list without a common type. Null and empty both switch off a patcher that has a
    // table loaded.
    for (const char* off : {static_cast<const char*>(nullptr), ""}) {
        xlate_set_language(off);
        xlate_get_language(buf, sizeof buf);
        EXPECT_STREQ(buf, "off");
    }
}

TEST_F(Xlate, LanguageChainFollowsFallbacksWithoutLoopsOrOff) {
    XlateState* st = xlate_state();
    using V = std::vector<std::string>;
    // Assigning the map replaces all earlier links. From fr the walk reaches en, whose link points
    // back to fr, already in the chain, so it ends with two entries.
    st->fallbacks = {{"fr", "en"}, {"en", "fr"}};
    EXPECT_EQ(xlate_language_chain("fr"), (V{"fr", "en"})) << "a loop stops at the repeat";
    st->fallbacks = {{"de", "off"}};
    EXPECT_EQ(xlate_language_chain("de"), (V{"de"})) << "a fallback to off ends the chain";
    EXPECT_TRUE(xlate_language_chain("off").empty());
    // The default is still en because no table has set default_lang. Empty has another meaning in
    // xlate_set_language, where it turns the patcher off.
    EXPECT_EQ(xlate_language_chain(""), (V{"en"})) << "empty means the default language";
    st->fallbacks.clear();
    // Nine links, a to b up to i to j, join ten languages. The chain stops at eight entries, so i
    // and j are missing from it.
    for (char c = 'a'; c < 'j'; ++c) st->fallbacks[std::string(1, c)] = std::string(1, char(c + 1));
    EXPECT_EQ(xlate_language_chain("a"), (V{"a", "b", "c", "d", "e", "f", "g", "h"})) << "ten deep, eight kept";
}

TEST_F(Xlate, CommandAnswersStatsOrTheFixedError) {
    const std::string err = "{\"ok\":false,\"error\":\"unsupported xlate command\"}";
    // The match is exact: neither case nor a trailing blank is forgiven. An empty command is an
    // error too, although a null one is answered as stats.
    for (const char* cmd : {"", "Stats", "stats ", "reload"}) {
        char buf[64];
        EXPECT_EQ(xlate_command(cmd, buf, sizeof buf), 48) << cmd;
        EXPECT_EQ(std::string(buf), err);
    }
    char small[10];
    // Ten bytes take nine characters and the NUL, yet the return value is 48. A caller can
    // therefore tell a cut answer by a result not below the buffer size.
    EXPECT_EQ(xlate_command("x", small, sizeof small), 48) << "the full length even when cut";
    EXPECT_EQ(std::string(small), err.substr(0, 9));
    // Without room for even the NUL the result is 0, not the full length, so such a call cannot be
    // used to measure the answer.
    EXPECT_EQ(xlate_command("stats", nullptr, 10), 0);
    EXPECT_EQ(xlate_command("stats", small, 0), 0);

    const std::string fresh =
        "{\"ok\":true,\"language\":\"off\",\"effective_language\":\"off\",\"table\":\"\",\"rom_patches\":0,"
        "\"ram_patches\":0,\"vram_patches\":0,\"glyphs\":0,\"language_fallbacks\":0,\"rom_applies\":0,"
        "\"ram_applies\":0,\"vram_applies\":0}";
    // Comparing text rather than parsed JSON also pins the key order and the spacing.
    EXPECT_EQ(stats(), fresh) << "the default state, byte for byte";
    char buf[512];
    EXPECT_EQ(xlate_command(nullptr, buf, sizeof buf), int32_t(fresh.size())) << "null counts as stats";
}

TEST_F(Xlate, StatsEscapesTextsSoTheAnswerParses) {
    // One text with each kind of trouble: a quote, a backslash, a tab, a bare control byte and
    // 0xFF, which cannot occur in UTF-8.
    xlate_state()->table_path = std::string("a\"b\\c\td\x01") + "\xff";
    xlate_set_language("fr");
    xlate_state()->fallbacks["fr"] = "en";
    const std::string text = stats();
    // The expected part stops before the 0xFF, whose written form is left open. The parse below
    // still covers that byte, since the JSON library throws on invalid UTF-8.
    EXPECT_NE(text.find("\"table\":\"a\\\"b\\\\c\\td\\u0001"), std::string::npos) << text;
    const auto j = nlohmann::json::parse(text);
    // This field follows the fallback even with no table loaded, where xlate_get_language would
    // report off.
    EXPECT_EQ(j["effective_language"], "en") << "fr falls back to en";
    EXPECT_EQ(j["language_fallbacks"], 1);
}

TEST_F(Xlate, ValueFormsAreExact) {
    struct AddrCase { const char* text; int ok; uint32_t value; };
    static const AddrCase k_addr[] = {
        {"0x7E20", 1, 0x7E20},
        {"0X7e20", 1, 0x7E20},
        {"0777", 1, 777},           // decimal, not octal
        {"+12", 1, 12},
        {"-0", 1, 0},
        {"-1", 0, 0},               // negative is out of range
        {"4294967295", 1, 0xFFFFFFFF},
        {"4294967296", 0, 0},       // past 32 bits
        {"0x100000000", 0, 0},
        {"99999999999999999999999", 0, 0},   // would wrap 64 bits
        {"7E20", 0, 0},             // hex digits without the prefix
        {"$7E20", 0, 0},
        {"0x", 0, 0},
        {"12 3", 0, 0},             // the whole text must be the number
        {"0x0x10", 0, 0},
        {"  42  ", 1, 42},          // trimmed first
        {"", 0, 0},
    };
    for (const AddrCase& c : k_addr) {
        // The output is compared only for accepted texts, so the cases do not fix what a refused
        // one leaves in v.
        uint32_t v = 0;
        EXPECT_EQ(xlate_parse_address(c.text, strlen(c.text), &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }

    struct StrCase { const char* text; int ok; const char* value; };
    // Refused rows carry a null value, which must not reach the comparison; the test of c.ok below
    // keeps it away.
    static const StrCase k_str[] = {
        {"\"\"", 1, ""},
        {"\"a\\\"b\\\\c\\n\"", 1, "a\"b\\c\n"},
        {"\"he said \"hi\"\"", 1, "he said \"hi\""},   // an inner quote is plain
        {"\"a\\q\"", 0, nullptr},                      // unknown escape
        {"\"abc\\\"", 0, nullptr},                     // backslash before the closing quote
        {"\"", 0, nullptr},
        {"abc", 0, nullptr},
    };
    for (const StrCase& c : k_str) {
        std::string out;
        EXPECT_EQ(xlate_parse_string(c.text, strlen(c.text), &out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.text;
        }
    }

    struct HexCase { const char* text; int ok; std::string value; };
    // Blank, dash, colon and underscore may separate digits, and both letter cases count.
    // "de:AD_be ef" thus holds eight digits and gives four bytes.
    const HexCase k_hex[] = {
        {"\"C1 C2-C3\"", 1, bytes({0xC1, 0xC2, 0xC3})},
        {"\"de:AD_be ef\"", 1, bytes({0xDE, 0xAD, 0xBE, 0xEF})},
        {"\"\"", 1, ""},
        {"\"C1C\"", 0, ""},    // odd digit count
        {"\"C1 G2\"", 0, ""},  // stray character
        {"C1C2", 0, ""},       // not a string
    };
    for (const HexCase& c : k_hex) {
        XlateBytes out;
        EXPECT_EQ(xlate_parse_hex_bytes(c.text, &out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.text;
        }
    }
}

TEST_F(Xlate, ReaderFillsSectionsByTheKeyRules) {
    // All key rules share one table, so that a key leaking from one section into its neighbour
    // shows up in the counts below. The order of the lines matters: the second link for fr comes
    // after the first, and the top-level keys stand before the first header or after [[]].
    ASSERT_EQ(load("# a translated title\n"
                   "default_lang = \"de\"  # trailing comment\n"
                   "fallback_fr = \"en\"\r\n"
                   "es_fallback = \"fr\"\n"
                   "_fallback = \"xx\"\n"
                   "[[ glyph ]]\n"
                   "char = \"#\"\n"
                   "hex = \"A0\"\n"
                   "[[glyph]]\n"
                   "char = \"B\"\n"
                   "[[Glyph]]\n"
                   "char = \"C\"\n"
                   "hex = \"A2\"\n"
                   "[[rom_patch]]\n"
                   "address = 0x7E20\n"
                   "source_hex = \"01 02\"\n"
                   "en_hex = \"C1 C2\"\n"
                   "de_hex = \"C1C\"\n"
                   "fr = \"a=b\"\n"
                   "fr = \"last\"\n"
                   "empty =\n"
                   "[[ram_patch]]\n"
                   "addr = 7E20\n"
                   "address = \"quoted\"\n"
                   "[[entry]]\n"
                   "[[vram_patch]]\n"
                   "guard_address = 16\n"
                   "guard_hex = \"FF\"\n"
                   "[[]]\n"
                   "fr_fallback = \"de\"\n"),
              1) << xlate_last_error();
    const XlateState* st = xlate_state();
    EXPECT_EQ(st->default_lang, "de");
    // Both spellings, fallback_fr and fr_fallback, fill the same entry, so three lines leave the
    // two keys fr and es.
    EXPECT_EQ(st->fallbacks.size(), 2u) << "_fallback alone is ignored";
    EXPECT_EQ(st->fallbacks.at("fr"), "de") << "[[]] returns to the top level; the last line wins";
    EXPECT_EQ(st->fallbacks.at("es"), "fr");
    // The size also shows that keys after an unknown header do not reach the section before it:
    // char C and hex A2 landing in the unfinished B glyph would have made it a second complete
    // one.
    ASSERT_EQ(st->glyphs.size(), 1u) << "the glyph without bytes is dropped; [[Glyph]] opens nothing";
    EXPECT_EQ(st->glyphs[0].text, "#") << "a # inside a string is kept";
    ASSERT_EQ(st->rom_patches.size(), 1u);
    const XlatePatch& rp = st->rom_patches[0];
    EXPECT_EQ(rp.kind, "rom_patch");
    // 0x7E20 is 7*4096 + 14*256 + 2*16 = 32288.
    EXPECT_EQ(rp.address, 32288u);
    EXPECT_EQ(rp.source, bytes({1, 2}));
    EXPECT_EQ(rp.lang_bytes.at("en"), bytes({0xC1, 0xC2}));
    // A good _hex value is filed under the bare language, as en above. A bad one keeps its whole
    // key, so it does not become the text of de.
    EXPECT_EQ(rp.lang_texts.at("de_hex"), "C1C") << "odd hex digits fall to the text rule";
    EXPECT_EQ(rp.lang_texts.at("fr"), "last");
    EXPECT_EQ(rp.lang_texts.count("empty"), 0u) << "an empty value reads in no form";
    ASSERT_EQ(st->ram_patches.size(), 2u) << "[[entry]] appends to the RAM list";
    EXPECT_EQ(st->ram_patches[0].address, 0u) << "7E20 does not read and is not a text";
    EXPECT_EQ(st->ram_patches[0].lang_texts.at("address"), "quoted");
    // The kind keeps the header's own name, which still tells the sections sharing the RAM list
    // apart.
    EXPECT_EQ(st->ram_patches[1].kind, "entry");
    ASSERT_EQ(st->vram_patches.size(), 1u);
    EXPECT_EQ(st->vram_patches[0].guard_address, 16u);
    EXPECT_EQ(st->vram_patches[0].guard, bytes({0xFF}));
    EXPECT_EQ(st->enabled, 1);
    // A load marks VRAM dirty so that the first pass looks at it; a pass without the mark skips
    // VRAM.
    EXPECT_EQ(st->vram_dirty, 1);
}

TEST_F(Xlate, ReaderFailuresNameTheLineAndKeepWhatCameBefore) {
    EXPECT_EQ(xlate_init(nullptr, "en"), 0);
    EXPECT_STREQ(xlate_last_error(), "missing translation table path");
    EXPECT_EQ(xlate_init("", "en"), 0);
    EXPECT_STREQ(xlate_last_error(), "missing translation table path");
    const std::string missing = dir.path + "/none.toml";
    EXPECT_EQ(xlate_init(missing.c_str(), "en"), 0);
    EXPECT_EQ(std::string(xlate_last_error()), "cannot open translation table: " + missing);
    // POSIX systems let a folder be opened for reading and fail only at the read, so a successful
    // open alone does not prove there is a table.
    EXPECT_EQ(xlate_init(dir.path.c_str(), "en"), 0) << "a folder is no table";
    EXPECT_EQ(std::string(xlate_last_error()), "cannot open translation table: " + dir.path);

    EXPECT_EQ(load("\n# c\n[[rom_patch]]\naddress = 1\n[rom_patch]\naddress = 2\n", "fr"), 0);
    EXPECT_STREQ(xlate_last_error(), "invalid translation line 5");
    const XlateState* st = xlate_state();
    EXPECT_EQ(st->enabled, 0);
    // The requested language is stored even though the load failed and the patcher stays disabled.
    EXPECT_EQ(st->language, "fr");
    ASSERT_EQ(st->rom_patches.size(), 1u) << "what was read before stays";
    EXPECT_EQ(st->rom_patches[0].address, 1u);

    EXPECT_EQ(load("\xEF\xBB\xBF[[glyph]]\n"), 0) << "a byte-order mark is not skipped";
    EXPECT_STREQ(xlate_last_error(), "invalid translation line 1");

    ASSERT_EQ(load("# only comments\n\n   \n"), 1);
    // A new load starts from empty lists; the patch kept by the failed load above is gone.
    EXPECT_TRUE(xlate_state()->rom_patches.empty());
    EXPECT_EQ(xlate_state()->enabled, 1);
}

TEST_F(Xlate, ReaderIsLinearOnLongLines) {
    // One 8 MiB line of a string value: a quadratic scan would not finish.
    std::string big = "[[rom_patch]]\nen = \"";
    big.append(size_t(8) << 20, 'x');
    big += "\"\n";
    // No time is measured: at 8,388,608 characters a quadratic scan needs some 7e13 steps and
    // would show as a hang. The line must also fit within XLATE_TABLE_MAX_BYTES, or the load is
    // refused for its size.
    ASSERT_EQ(load(big), 1);
    EXPECT_EQ(xlate_state()->rom_patches[0].lang_texts.at("en").size(), size_t(8) << 20);
}

TEST_F(Xlate, ReaderRefusesATableOverItsLimit) {
    const std::string path = dir.path + "/huge.toml";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseeko(f, off_t(XLATE_TABLE_MAX_BYTES), SEEK_SET), 0);   // sparse, one byte too many
        std::fputc('\n', f);
        // The close flushes the one byte written. Before that the file could still look empty, and
        // an empty table loads.
        std::fclose(f);
    }
    EXPECT_EQ(xlate_init(path.c_str(), "en"), 0);
    EXPECT_EQ(std::string(xlate_last_error()), "translation table is too large: " + path);
}

TEST_F(Xlate, EncoderMapsGlyphsAndPassesAscii) {
    XlateState* st = xlate_state();
    // The entries are chosen to collide: H appears twice, and the byte 0xC3 has a glyph both alone
    // and as the start of a two-byte character.
    st->glyphs = {{"H", "\x10"}, {"i", "\x11"}, {"H", "\x99"}, {"\xC3\xA9", "\x20\x21"}, {"\xC3", "\x30"}};
    XlateBytes out;
    std::string err;
    ASSERT_EQ(xlate_encode_utf8("Hi!", &out, &err), 1);
    EXPECT_EQ(out, bytes({0x10, 0x11, 0x21})) << "first glyph in table order; ! passes as itself";
    ASSERT_EQ(xlate_encode_utf8("\xC3\xA9", &out, &err), 1);
    // The text is split into characters before the lookup, so the pair finds its own glyph and not
    // the 0x30 of a lone 0xC3. One character may give several bytes.
    EXPECT_EQ(out, bytes({0x20, 0x21}));
    EXPECT_EQ(xlate_encode_utf8("a\xC3\xB1", &out, &err), 0);
    EXPECT_EQ(err, "missing glyph mapping for '\xC3\xB1'");
    ASSERT_EQ(xlate_encode_utf8("a\xC3", &out, &err), 1) << "a cut lead byte is a character of its own";
    // The output holds this call's bytes alone, though the same string served the earlier calls.
    EXPECT_EQ(out, bytes({'a', 0x30}));
    EXPECT_EQ(xlate_encode_utf8("\xE2\x82", &out, &err), 0) << "a cut 3-byte lead without a glyph";
    // The error names the lead byte by itself: with a continuation byte missing, 0xE2 and 0x82 are
    // not treated as one character.
    EXPECT_EQ(err, "missing glyph mapping for '\xE2'");
    ASSERT_EQ(xlate_encode_utf8("", &out, &err), 1);
    EXPECT_TRUE(out.empty());
}

TEST_F(Xlate, ReplacementPrefersRawBytesThenFollowsTheChain) {
    XlateState* st = xlate_state();
    st->fallbacks["fr"] = "en";
    st->glyphs = {{"A", "\x41"}};
    XlatePatch p;
    p.source = "zz";
    p.lang_texts["en"] = "AA";
    p.lang_texts["de"] = "\xC3\xA4!";   // no glyph for the umlaut
    p.lang_bytes["de"] = "DD";
    // The same scratch goes into every call, so each result is compared before the next call can
    // overwrite it.
    XlateBytes scratch;
    const XlateBytes* r = xlate_patch_bytes(p, "fr", &scratch);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, "AA") << "fr has nothing; its fallback en's text";
    r = xlate_patch_bytes(p, "de", &scratch);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, "DD") << "raw bytes win over the text";
    p.lang_bytes.clear();
    st->fallbacks["de"] = "en";
    r = xlate_patch_bytes(p, "de", &scratch);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, "AA") << "an unencodable text gives way to the fallback";
    // The error stays set although the call succeeded through en; a non-null result does not mean
    // an empty last error.
    EXPECT_EQ(std::string(xlate_last_error()), "missing glyph mapping for '\xC3\xA4'");
    EXPECT_EQ(xlate_patch_bytes(p, "off", &scratch), nullptr);
    // Empty gives no replacement here, although en is the default language and has a text. Only
    // xlate_language_chain reads empty as the default.
    EXPECT_EQ(xlate_patch_bytes(p, "", &scratch), nullptr);

    const uint8_t src[] = {'z', 'z'}, aa[] = {'A', 'A'}, other[] = {'q', 'q'};
    // No language is passed: the source and the encoded translations are all recognised, so memory
    // holding either one can be told from unknown content.
    EXPECT_EQ(xlate_patch_accepts(p, src, 2), 1);
    EXPECT_EQ(xlate_patch_accepts(p, aa, 2), 1) << "an encoded text is known content";
    EXPECT_EQ(xlate_patch_accepts(p, other, 2), 0);
    // One z is a prefix of the source zz, but a prefix is not a match.
    EXPECT_EQ(xlate_patch_accepts(p, src, 1), 0) << "the length counts";
}
