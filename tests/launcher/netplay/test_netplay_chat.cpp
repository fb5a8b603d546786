// The chat box: sending and trimming, refused sends, hidden lines of
// ignored players, one scroll per new line, and the text conversions
// between display glyphs and plain UTF-8 (with the cursor among emoji).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/netplay/chat_widget.h"
#include "launcher/netplay/lobby_internal.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/netplay_ui_fixture.h"

namespace {

// Display text goes in and plain text comes out. A cached glyph expands back to the emoji sequence
// it stands for, and everything else has to pass byte for byte, broken UTF-8 included. The "lead
// cut short" case matters most: a decoder that skipped the four bytes announced by F0 would
// swallow the start of the real glyph behind it.
TEST(EmojiGlyphsToText, Units) {
    const std::string fr = flag_sequence("FR");
    const std::string glyph = utf8_of(cached_glyph(fr));
    const size_t entries = emoji_glyph_cache().entries.size();
    // Cached glyphs get private-use code points from EMOJI_GLYPH_FIRST upward, so adding the entry
    // count and 5 more lands on one that no entry owns. With 1 entry that is EMOJI_GLYPH_FIRST +
    // 6. The size has to be read after cached_glyph() above, which may add an entry.
    const std::string beyond = utf8_of(uint32_t(EMOJI_GLYPH_FIRST) + uint32_t(entries) + 5);
    struct Case {
        const char* why;
        std::string in, out;
    } cases[] = {
        {"empty", "", ""},
        {"plain text unchanged", "hello, world", "hello, world"},
        {"a glyph back to its sequence", "a" + glyph + "b", "a" + fr + "b"},
        {"private-use code point past the cache passes", "x" + beyond, "x" + beyond},
        {"other 4-byte units unchanged", utf8_of(0x1F600), utf8_of(0x1F600)},
        {"stray continuation byte copied", "a\x80z", "a\x80z"},
        {"lead byte with too few bytes left", std::string("q\xF3\xB0"), std::string("q\xF3\xB0")},
        {"a lead cut short does not swallow the glyph after it", std::string("\xF0\x9F") + glyph,
         std::string("\xF0\x9F") + fr},
        {"two- and three-byte units", utf8_of(0xE9) + utf8_of(0x2014), utf8_of(0xE9) + utf8_of(0x2014)},
    };
    for (const Case& c : cases) {
        char out[EMOJI_PLAIN_TEXT_SIZE];
        emoji_glyphs_to_text(c.in.c_str(), out);
        EXPECT_EQ(std::string(out), c.out) << c.why;
    }
}

// The conversion stops at the first unit that does not fit. The "z" after the glyph would fit in
// the 5 bytes left, yet it is missing from the expected result, so the output is a clean prefix of
// the text and not a text with a hole in it.
TEST(EmojiGlyphsToText, CutBeforeAUnitThatDoesNotFit) {
    const std::string fr = flag_sequence("FR");
    const std::string glyph = utf8_of(cached_glyph(fr));
    // 1,018 bytes and a glyph that expands to 8: only 5 bytes are left.
    const std::string text = std::string(1018, 'a') + glyph + "z";
    char out[EMOJI_PLAIN_TEXT_SIZE];
    emoji_glyphs_to_text(text.c_str(), out);
    EXPECT_EQ(std::string(out), std::string(1018, 'a'));
    // The size counts the NUL, so 5 bytes hold four letters of "abcdef".
    char small[5];
    emoji_glyphs_to_text("abcdef", small, sizeof small);
    EXPECT_STREQ(small, "abcd");
}

// Length and cursor are byte offsets, and both are passed in and rewritten. The flag takes 8 bytes
// as text and 4 as a glyph, so the length goes from 11 to 7 and the cursor from 10 to 6, still
// just before the "c".
TEST(ChatReencode, PastedFlagBecomesAGlyphWithTheCursorAfterIt) {
    const std::string fr = flag_sequence("FR");
    const std::string glyph = utf8_of(cached_glyph(fr));
    char buf[256];
    const std::string typed = "ab" + fr + "c";
    std::snprintf(buf, sizeof buf, "%s", typed.c_str());
    int len = int(typed.size()), cursor = 2 + int(fr.size());  // just after the pasted flag
    ASSERT_TRUE(chat_reencode(buf, sizeof buf, &len, &cursor));
    EXPECT_EQ(std::string(buf), "ab" + glyph + "c");
    EXPECT_EQ(len, int(std::strlen(buf)));
    EXPECT_EQ(cursor, 2 + int(glyph.size()));
}

// A false return means the buffer already was in display form and nothing was written. Cursor and
// text have to stay as they were, or ordinary typing beside an emoji would make the caret jump.
// Here the cursor stays at 1 + 4 + 1 = 6.
TEST(ChatReencode, TypingAmongGlyphsChangesNothing) {
    const std::string glyph = utf8_of(cached_glyph(flag_sequence("FR")));
    // What ImGui holds after a letter typed between two glyphs.
    const std::string now = "x" + glyph + "y" + glyph;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", now.c_str());
    int len = int(now.size()), cursor = 1 + int(glyph.size()) + 1;
    EXPECT_FALSE(chat_reencode(buf, sizeof buf, &len, &cursor));
    EXPECT_EQ(std::string(buf), now);
    EXPECT_EQ(cursor, 1 + int(glyph.size()) + 1);
}

TEST(ChatReencode, CursorInsideASequenceLandsOnABoundary) {
    const std::string fr = flag_sequence("FR");
    // Called only for its effect on the cache, so that the flag has a glyph to turn into; the
    // returned code is not needed.
    cached_glyph(fr);
    const std::string typed = "a" + fr;
    // Tries each byte offset from 0 to 9, the end included. Offset 3, for one, lies inside the
    // first of the flag's two 4-byte characters, a place that no longer exists once the 8 bytes
    // have become 4.
    for (int at = 0; at <= int(typed.size()); ++at) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s", typed.c_str());
        int len = int(typed.size()), cursor = at;
        ASSERT_TRUE(chat_reencode(buf, sizeof buf, &len, &cursor));
        ASSERT_GE(cursor, 0);
        ASSERT_LE(cursor, len);
        // UTF-8 continuation bytes have the bit pattern 10xxxxxx, so masking with C0 and getting
        // 80 means the cursor points into the middle of a character. The end of the text is
        // accepted without looking at a byte.
        EXPECT_TRUE(cursor == len || (static_cast<unsigned char>(buf[cursor]) & 0xC0) != 0x80) << "cursor " << at;
    }
}

TEST(ChatReencode, ADisplayThatWouldNotFitIsLeftAlone) {
    const std::string fr = flag_sequence("FR");
    cached_glyph(fr);
    // The buffer holds the flag as text but has room for 4 bytes only:
    // the glyph form (4 bytes + NUL) does not fit.
    char buf[5];
    std::memcpy(buf, fr.data(), 4);
    buf[4] = 0;
    int len = 4, cursor = 4;
    EXPECT_FALSE(chat_reencode(buf, sizeof buf, &len, &cursor));
}

// Two limits are at work: the input ends at a NUL or at field_size, whichever comes first, and the
// output holds out_size bytes with its NUL. A refused character turns into U+FFFD (EF BF BD), so
// one byte of input can grow to three.
TEST(OutsideText, ControlBytesAndFields) {
    struct Case {
        const char* why;
        std::string field;
        size_t field_size, out_size;
        std::string want;
    } cases[] = {
        {"a line feed cannot start a second speaker", "Eve\nMallory: hi", 64, 96, "Eve\xEF\xBF\xBDMallory: hi"},
        {"DEL and tab too", std::string("a\x7F" "b\tc"), 64, 96, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c"},
        {"an unterminated field is read to its end", std::string(64, 'n'), 64, 96, std::string(64, 'n')},
        {"format and id characters stay text", "%n%s##x###y", 64, 96, "%n%s##x###y"},
        {"cut at the output", "abcdefgh", 64, 5, "abcd"},
        {"a peer cannot draw one of our glyphs", "x" + utf8_of(0xF0001) + "y" + utf8_of(0x10FFFD), 64, 96,
         "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
        {"other 4-byte characters stay", utf8_of(0x1F600), 64, 96, utf8_of(0x1F600)},
        {"a broken lead is one U+FFFD and keeps the characters after it", "\xF3\xB0" "AB", 64, 96,
         "\xEF\xBF\xBD" "AB"},
    };
    for (const Case& c : cases) {
        // The record's bytes after the field must not be read.
        std::string record = c.field;
        // Pads the field with zeros to its full size, and "SPILL" then follows directly. In the
        // case of 64 letters n there is no NUL at all, so only field_size keeps SPILL out of the
        // result.
        record.resize(c.field_size, 0);
        record += "SPILL";
        char out[128];
        netplay_outside_text(record.data(), c.field_size, out, c.out_size);
        EXPECT_EQ(std::string(out), c.want) << c.why;
    }
}

// Every screen's outside text goes through one strict decoder: the lobby's
// fields (lobby_clean) and the netplay screens' (netplay_outside_text) give
// the same result for each hostile sequence.
TEST(OutsideText, StrictDecoderOnEveryScreen) {
    // The number of marks depends on the kind of refusal. Bytes that can't form a character give
    // one mark each: C0 AF gives two. A well-formed character that is not allowed gives one mark
    // as a whole: C2 85 gives one. A valid start cut off by the end of the field, E2 82, also
    // gives one.
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        const char* why;
        std::string field;
        std::string want;
    } cases[] = {
        {"overlong slash (2 bytes)", "a\xC0\xAF" "b", "a" + bad + bad + "b"},
        {"overlong slash (3 bytes)", "a\xE0\x80\xAF" "b", "a" + bad + bad + bad + "b"},
        {"overlong NUL (4 bytes)", "\xF0\x80\x80\x80", bad + bad + bad + bad},
        {"a high surrogate", "\xED\xA0\x80" "x", bad + bad + bad + "x"},
        {"a low surrogate", "\xED\xBF\xBF", bad + bad + bad},
        {"above U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"F5 and up never start a character", "\xF5\x80\x80\x80", bad + bad + bad + bad},
        {"a C1 control (NEL)", "a\xC2\x85" "b", "a" + bad + "b"},
        {"a right-to-left override", "abc\xE2\x80\xAE" "gpj.exe", "abc" + bad + "gpj.exe"},
        {"a right-to-left isolate", "\xE2\x81\xA7" "x", bad + "x"},
        {"a right-to-left mark", "\xE2\x80\x8F", bad},
        {"private use in the BMP", utf8_of(0xE000) + utf8_of(0xF8FF), bad + bad},
        {"the launcher's glyph plane", utf8_of(0xF0000) + utf8_of(0x10FFFF), bad + bad},
        {"a sequence cut by the end of the field", "ok\xE2\x82", "ok" + bad},
        {"a stray continuation byte", "\x80" "z", bad + "z"},
        {"the valid characters beside the refused ranges stay",
         utf8_of(0x7E) + utf8_of(0xA0) + utf8_of(0xD7FF) + utf8_of(0xF900) + utf8_of(0xFFFD) + utf8_of(0x10000) +
             utf8_of(0xEFFFD),
         utf8_of(0x7E) + utf8_of(0xA0) + utf8_of(0xD7FF) + utf8_of(0xF900) + utf8_of(0xFFFD) + utf8_of(0x10000) +
             utf8_of(0xEFFFD)},
        {"a right-to-left letter itself stays", "\xD7\x90", "\xD7\x90"},
        {"a zero-width space hides a gap", "ad" + utf8_of(0x200B) + "min", "ad" + bad + "min"},
        {"a line separator would break the line", "a" + utf8_of(0x2028) + "b", "a" + bad + "b"},
        {"a paragraph separator too", "a" + utf8_of(0x2029) + "b", "a" + bad + "b"},
        {"a byte-order mark inside a name", utf8_of(0xFEFF) + "x", bad + "x"},
        {"tag characters are drawn as nothing", utf8_of(0xE0001) + utf8_of(0xE0041) + utf8_of(0xE007F),
         bad + bad + bad},
        {"the noncharacters at the end of the BMP", utf8_of(0xFFFE) + utf8_of(0xFFFF), bad + bad},
        {"the noncharacter block", utf8_of(0xFDD0) + utf8_of(0xFDEF), bad + bad},
        {"the noncharacters of another plane", utf8_of(0x1FFFE) + utf8_of(0x10FFFF), bad + bad},
        {"their neighbours stay (joiners, U+FFFD, past the tags)",
         utf8_of(0x200A) + utf8_of(0x200C) + utf8_of(0x200D) + utf8_of(0x2027) + utf8_of(0xFDCF) +
             utf8_of(0xFDF0) + utf8_of(0xFFFD) + utf8_of(0xE0080) + utf8_of(0x1FFFD),
         utf8_of(0x200A) + utf8_of(0x200C) + utf8_of(0x200D) + utf8_of(0x2027) + utf8_of(0xFDCF) +
             utf8_of(0xFDF0) + utf8_of(0xFFFD) + utf8_of(0xE0080) + utf8_of(0x1FFFD)},
    };
    for (const Case& c : cases) {
        // Both buffers are longer than the longest expected text, so a difference between the two
        // results comes from the decoding and not from a cut.
        char lobby[128], screen[128];
        lobby_clean(c.field.data(), c.field.size(), lobby, sizeof lobby);
        netplay_outside_text(c.field.data(), c.field.size(), screen, sizeof screen);
        EXPECT_EQ(std::string(lobby), c.want) << c.why;
        EXPECT_EQ(std::string(screen), c.want) << c.why;
    }
}

// Draws one chat box against the scripted server. The typed text, the last seen line and the
// refocus flag live in the fixture and go to draw_chat() by pointer, so several frames in a row
// act as one continuing box.
class Chat : public NetplayUi {
protected:
    char input[256] = "";
    uint32_t seen = 0;
    uint8_t refocus = 0;
    ChatOps ops{};

    void SetUp() override {
        NetplayUi::SetUp();
        // The three function slots are copied out of the table here. A test that changes ops.send
        // or ops.count later alters this copy alone and leaves net.table as it was; changes to the
        // data in net are still seen, because the context pointer refers to it.
        ops = ChatOps{&net, net.table.send_server_chat, net.table.server_chat_count, net.table.get_server_chat};
    }
    void body() {
        draw_chat(m.get(), theme, ops, "chat", "CHAT", "Nothing said yet.", "Say something", "Chat refused.", input,
                  &seen, &refocus);
    }
    void frame() {
        draw([this] { body(); });
    }
    void press_send() { click("Send", [this] { body(); }); }
    // ImGui builds a child window's name from its parent's name, the given label and an id, so the
    // log is found by a part of its name. Returns null as long as the log has not been drawn.
    ImGuiWindow* log_window() const {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).find("##chat_log") != std::string::npos) return w;
        return nullptr;
    }
};

TEST_F(Chat, SendTrimsAndEmptiesTheBuffer) {
    frame();
    std::snprintf(input, sizeof input, "  hello  ");
    press_send();
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0], "hello");
    EXPECT_STREQ(input, "");
}

// Blanks trim down to nothing, which makes no send attempt. The buffer keeps its four spaces, so
// the trimmed form is not written back in this case.
TEST_F(Chat, OnlyBlanksIsNotSentAndStays) {
    frame();
    std::snprintf(input, sizeof input, "    ");
    press_send();
    EXPECT_TRUE(net.sent.empty());
    EXPECT_STREQ(input, "    ");
}

// The fake server records the attempt even though it answers with a refusal, hence one entry in
// net.sent. The trailing blank is gone from the input although the send failed: trimming changes
// the buffer itself, and only a successful send empties it.
TEST_F(Chat, RefusedSendKeepsTheTextAndSaysSo) {
    net.send_answer = 1;
    frame();
    std::snprintf(input, sizeof input, "retry me ");
    press_send();
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_STREQ(input, "retry me");
    EXPECT_STREQ(m->netplay_status, "Chat refused.");
}

TEST_F(Chat, MissingSendSlotCountsAsRefused) {
    ops.send = nullptr;
    frame();
    std::snprintf(input, sizeof input, "hi");
    press_send();
    EXPECT_STREQ(input, "hi");
    EXPECT_STREQ(m->netplay_status, "Chat refused.");
}

TEST_F(Chat, EnterSendsPlainTextAndKeepsTheFocus) {
    const std::string fr = flag_sequence("FR");
    const std::string glyph = utf8_of(cached_glyph(fr));  // as if the fonts had rendered it
    frame();
    ASSERT_TRUE(h.click("##chat_edit"));
    settle([this] { body(); });
    h.text(("go " + fr).c_str());
    settle([this] { body(); });
    // The live re-encoding turned the flag into its glyph in the buffer.
    EXPECT_EQ(std::string(input), "go " + glyph);
    // At this point the buffer holds the 4-byte glyph, so sending has to convert it back. A glyph
    // sent as it is would reach another player as a private-use character, which
    // netplay_outside_text() replaces with U+FFFD.
    h.key(ImGuiKey_Enter);
    settle([this] { body(); });
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0], "go " + fr);  // what is sent is the plain sequence
    EXPECT_STREQ(input, "");
}

TEST_F(Chat, IgnoredPlayersLinesAreHiddenButNeverOwnLines) {
    moderation_set("acct-troll", "Troll", MODERATION_IGNORED);
    moderation_set("acct-blocked", "Blocked", MODERATION_BLOCKED);
    // Lines are matched by account and not by name: "Bad" is hidden because acct-blocked is on the
    // list under another name. The own line carries the ignored account on purpose, to show that
    // the self mark wins over the list. The system line has no account to match.
    net.chat = {
        fake_chat("Troll", "acct-troll", "trollline", 1),
        fake_chat("Bad", "acct-blocked", "blockedline", 2),
        fake_chat("Me", "acct-troll", "ownline", 3, /*self=*/1),
        fake_chat("Friend", "acct-friend", "friendline", 4),
        fake_chat("", "", "systemline", 5, 0, /*system=*/1),
    };
    frame();
    EXPECT_FALSE(h.drew("trollline"));
    EXPECT_FALSE(h.drew("blockedline"));
    EXPECT_TRUE(h.drew("ownline"));
    EXPECT_TRUE(h.drew("friendline"));
    EXPECT_TRUE(h.drew("systemline"));
    // Hidden lines still count as seen.
    EXPECT_EQ(seen, 5u);
}

TEST_F(Chat, EmptyLogShowsTheHintAndNamelessSpeakerIsQuestionMark) {
    frame();
    EXPECT_TRUE(h.drew("Nothing said yet."));
    // With an empty name the speaker is drawn as "?", and the search below sees it directly in
    // front of the message.
    net.chat = {fake_chat("", "acct", "anonymous", 1)};
    frame();
    EXPECT_TRUE(h.drew("?anonymous"));
}

TEST_F(Chat, ScrollsToTheBottomOncePerNewLine) {
    // A low window makes the 40 lines overflow the log. Without that ScrollMax would be 0, and top
    // and bottom would be the same place.
    height = 400;
    for (int i = 1; i <= 40; ++i) net.chat.push_back(fake_chat("P", "a", "line " + std::to_string(i), i));
    frame();
    // ImGui learns the height of the contents at the end of a frame and applies a requested scroll
    // in the next one, so the position can only be checked after a second frame.
    frame();
    ImGuiWindow* log = log_window();
    ASSERT_NE(log, nullptr);
    ASSERT_GT(log->ScrollMax.y, 0);
    EXPECT_FLOAT_EQ(log->Scroll.y, log->ScrollMax.y);
    EXPECT_EQ(seen, 40u);
    // The player scrolls up; the same lines do not pull the log down again.
    ImGui::SetScrollY(log, 0);
    frame();
    frame();
    EXPECT_FLOAT_EQ(log_window()->Scroll.y, 0);
    net.chat.push_back(fake_chat("P", "a", "line 41", 41));
    frame();
    frame();
    log = log_window();
    EXPECT_FLOAT_EQ(log->Scroll.y, log->ScrollMax.y);
    EXPECT_EQ(seen, 41u);
}

TEST_F(Chat, LinesThatCannotBeFetchedAreSkippedAndNotSeen) {
    net.chat = {fake_chat("P", "a", "first", 7)};
    // The count promises three lines while the getter can deliver one. The failed fetches must
    // leave the seen id at 7, unlike hidden lines, which are fetched and do move it on.
    ops.count = [](void*) { return 3; };  // two more than get() can fill
    frame();
    EXPECT_TRUE(h.drew("first"));
    EXPECT_EQ(seen, 7u);
}

}  // namespace
