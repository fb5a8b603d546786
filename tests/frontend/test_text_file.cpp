#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/frontend_fixture.h"
#include "frontend/text_file.h"

TEST(ReadWholeFile, ReadsBytesAndRefusesWhatIsNotAFile) {
    std::string dir = scratch_dir("read_whole");
    write_text(dir + "/empty", "");
    std::string with_nul("x\0y", 3);
    write_text(dir + "/nul", with_nul);

    size_t len = 99;
    char* empty = read_whole_file((dir + "/empty").c_str(), &len);
    ASSERT_NE(empty, nullptr);  // an empty file is one NUL byte, length 0
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(empty[0], '\0');
    free(empty);

    char* nul = read_whole_file((dir + "/nul").c_str(), &len);
    ASSERT_NE(nul, nullptr);  // embedded NULs are kept; the length says where it ends
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(std::string(nul, len), with_nul);
    EXPECT_EQ(nul[3], '\0');
    free(nul);

    // A directory named as a file is a failure, not a crash or a fatal exit.
    EXPECT_EQ(read_whole_file(dir.c_str(), &len), nullptr);
    EXPECT_EQ(read_whole_file((dir + "/missing").c_str(), nullptr), nullptr);
}

TEST(TextRoutines, IniLinesLoseCommentsAndBlanks) {
    char text[] = "  key = a # note\r\nsecond\tline\t\r\n\nlast";
    char* cur = text;
    EXPECT_STREQ(ini_next_line(&cur), "key = a");
    EXPECT_STREQ(ini_next_line(&cur), "second\tline");
    EXPECT_STREQ(ini_next_line(&cur), "");
    EXPECT_STREQ(ini_next_line(&cur), "last");
    EXPECT_EQ(cur, nullptr);
    EXPECT_EQ(ini_next_line(&cur), nullptr);
}

TEST(TextRoutines, KeyValueSplit) {
    struct Case { const char* line; const char* key; const char* value; };
    static const Case k_cases[] = {
        {"key = value", "key", "value"},
        {"key=value", "key", "value"},       // no blanks at all
        {"key \t=\t  v = w", "key", "v = w"},  // only the first '=' splits
        {"=v", "", "v"},                      // empty key
    };
    for (const Case& c : k_cases) {
        char buf[64];
        strcpy(buf, c.line);
        char* v = ini_split_key_value(buf);
        ASSERT_NE(v, nullptr) << c.line;
        EXPECT_STREQ(buf, c.key) << c.line;
        EXPECT_STREQ(v, c.value) << c.line;
    }
    char none[] = "no equals";
    EXPECT_EQ(ini_split_key_value(none), nullptr);
}

TEST(TextRoutines, WordsAndFields) {
    char text[] = "\"two words\" rest";
    char* cur = text;
    EXPECT_STREQ(text_next_word(&cur), "two words");
    EXPECT_STREQ(cur, "rest");
    EXPECT_STREQ(text_next_word(&cur), "rest");
    EXPECT_STREQ(text_next_word(&cur), "");  // end: empty word, cursor stays
    EXPECT_STREQ(cur, "");

    char open_quote[] = "\"unterminated word";
    cur = open_quote;
    EXPECT_STREQ(text_next_word(&cur), "unterminated word");

    char fields[] = " a; b;c";
    cur = fields;
    EXPECT_STREQ(text_split_next(&cur, ';'), "a");
    EXPECT_STREQ(text_split_next(&cur, ';'), "b");
    EXPECT_STREQ(text_split_next(&cur, ';'), "c");  // no delimiter left: the rest
    EXPECT_EQ(cur, nullptr);
    EXPECT_EQ(text_split_next(&cur, ';'), nullptr);
}

TEST(TextRoutines, PathsAndPrefixes) {
    struct Case { const char* base; const char* name; const char* joined; };
    static const Case k_cases[] = {
        {"assets/shaders/crt-soft.glslp", "_passes/crt-soft-pass.glsl", "assets/shaders/_passes/crt-soft-pass.glsl"},
        {"preset.glslp", "pass.glsl", "pass.glsl"},   // no separator: the name alone
        {"dir\\win.glslp", "p.glsl", "dir\\p.glsl"},  // backslash counts too
        {"/abs/", "x", "/abs/x"},
    };
    for (const Case& c : k_cases) {
        char* j = path_join_dir(c.base, c.name);
        EXPECT_STREQ(j, c.joined) << c.base;
        free(j);
    }
    EXPECT_STREQ(text_skip_prefix("assets/x", "assets/"), "x");
    EXPECT_EQ(text_skip_prefix("Assets/x", "assets/"), nullptr);  // case matters here
    EXPECT_STREQ(text_prefix_nocase("Assets/x", "assets/"), "x");
    EXPECT_TRUE(text_equal_nocase("LinEar", "linear"));
    EXPECT_FALSE(text_equal_nocase("linear", "linea"));
    EXPECT_FALSE(text_equal_nocase("\xC4", "\xE4"));  // only ASCII letters fold

    char* slot = nullptr;
    text_replace_dup(&slot, "one");
    text_replace_dup(&slot, "two");
    EXPECT_STREQ(slot, "two");
    free(slot);
}

TEST(TextRoutines, ParseBool) {
    struct Case { const char* text; int recognised; bool value; };
    static const Case k_cases[] = {
        {"1", 1, true}, {"0", 1, false}, {"YES", 1, true}, {"On", 1, true},
        {"off", 1, false}, {"FALSE", 1, false}, {"no", 1, false}, {"true", 1, true},
        {"2", 0, false},    // not a boolean
        {"10", 0, false},   // digits must be the whole text
        {"onx", 0, false},  // "on" must end there
        {"of", 0, false},
        {"", 0, false},
    };
    for (const Case& c : k_cases) {
        EXPECT_EQ(parse_bool(c.text, nullptr), c.recognised && c.value ? 1 : 0) << c.text;
        bool out = !c.value;  // a refused word must leave this alone
        bool before = out;
        EXPECT_EQ(parse_bool(c.text, &out), c.recognised) << c.text;
        EXPECT_EQ(out, c.recognised ? c.value : before) << c.text;
    }
}

TEST(ByteBuffer, GrowsByHalfPlusEightAndCanBeReused) {
    ByteBuffer b = {};
    byte_buffer_append(&b, "abc", 3);
    EXPECT_EQ(b.capacity, 8u);  // max(3, 0 + 0 + 8)
    byte_buffer_append(&b, "defghi", 6);
    EXPECT_EQ(b.capacity, 20u);  // max(9, 8 + 4 + 8)
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), b.length), "abcdefghi");
    byte_buffer_reserve(&b, 100);
    EXPECT_EQ(b.length, 100u);
    EXPECT_GE(b.capacity, 100u);
    byte_buffer_free(&b);
    EXPECT_EQ(b.data, nullptr);
    // After a free the record is empty again, not a dangling capacity.
    byte_buffer_append(&b, "z", 1);
    EXPECT_EQ(b.length, 1u);
    byte_buffer_free(&b);
}
