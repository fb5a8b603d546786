// Host log: time stamps, the breadcrumb ring, stored texts and JSON escaping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/host_internal.h"
#include "host/host_log.h"
#include "host_test_util.h"

namespace {

// Checks the host log through its two outputs: the lines printed to standard error and the report
// text built from the stored state. Each fixture test starts from a reset report and a clock that
// moves only when the test sets it, so stamps can be compared exactly. Messages are logged inside
// quietly(), which returns the printed lines; breadcrumbs_text() and report_text() then show what
// was kept. The clock, ring and stored texts are shared by the whole process, so they are reset
// around each test. The escaping table at the end calls json_escape directly.
int64_t s_now_ms = 0;
int64_t fake_clock() { return s_now_ms; }

class HostLog : public ::testing::Test {
protected:
    void SetUp() override {
        host_report_reset();
        // Starts away from zero, so a stamp taken from the raw clock would print +5.000s instead
        // of +0.000s.
        s_now_ms = 5000;
        host_log_set_clock(fake_clock);
    }
    void TearDown() override {
        host_log_set_clock(nullptr);
        host_report_reset();
    }
    // Logs with standard error captured and returns what was printed.
    template <typename F>
    static std::string quietly(F&& f) {
        ::testing::internal::CaptureStderr();
        // Whatever f starts must finish before it returns, or its late lines miss the capture.
        f();
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(HostLog, LinePrefixCountsFromTheFirstMessage) {
    std::string err = quietly([] {
        host_log("first");
        // 1234 ms after the first message: printed as +1.234s, stored as t_ms 1234.
        s_now_ms = 5000 + 1234;
        host_log("second %d", 2);
        s_now_ms = 5000 + 61234567;
        host_log("later");
    });
    EXPECT_EQ(err,
              "[host +0.000s] first\n"
              "[host +1.234s] second 2\n"
              "[host +61234.567s] later\n");
    std::string b = breadcrumbs_text();
    EXPECT_NE(b.find("{\"t_ms\": 0, \"msg\": \"first\"}"), std::string::npos) << b;
    EXPECT_NE(b.find("{\"t_ms\": 1234, \"msg\": \"second 2\"}"), std::string::npos) << b;
}

TEST_F(HostLog, NoMessageGivesAnEmptyEventsArray) {
    EXPECT_EQ(breadcrumbs_text(), "  \"breadcrumbs\": {\"write_idx\": 0, \"events\": [\n  ]},\n");
}

TEST_F(HostLog, RingKeepsTheLast160OldestFirst) {
    quietly([] {
        for (int k = 1; k <= 161; ++k) host_log("msg %d", k);
    });
    std::string b = breadcrumbs_text();
    // write_idx counts every message and does not wrap at 160. Here 161 % 160 = 1, the slot
    // holding msg 2, which is where the oldest entry now sits.
    EXPECT_NE(b.find("\"write_idx\": 161,"), std::string::npos);
    EXPECT_EQ(count_of(b, "{\"t_ms\""), 160u);
    // The first message was overwritten; the second is now the oldest.
    EXPECT_EQ(b.find("\"msg 1\""), std::string::npos);
    size_t oldest = b.find("\"msg 2\"");
    size_t newest = b.find("\"msg 161\"");
    ASSERT_NE(oldest, std::string::npos);
    ASSERT_NE(newest, std::string::npos);
    EXPECT_LT(oldest, b.find("\"msg 3\""));
    EXPECT_LT(b.find("\"msg 160\""), newest);
    // First event follows the header directly, the rest are comma-separated.
    EXPECT_EQ(b.rfind("  \"breadcrumbs\": {\"write_idx\": 161, \"events\": [\n    {\"t_ms\": 0, \"msg\": \"msg 2\"},\n", 0), 0u)
        << b.substr(0, 120);
    // The newest event has no comma after it, which keeps the array valid JSON.
    EXPECT_NE(b.find("\"msg 161\"}\n  ]},\n"), std::string::npos);
}

TEST_F(HostLog, LongMessagesAreCutTo191Characters) {
    std::string err = quietly([] { host_log("%s", std::string(300, 'x').c_str()); });
    // The limit covers the message alone: the prefix and the line feed come on top of the 191
    // characters.
    EXPECT_EQ(err, "[host +0.000s] " + std::string(191, 'x') + "\n");
    EXPECT_NE(breadcrumbs_text().find("\"" + std::string(191, 'x') + "\"}"), std::string::npos);
}

TEST_F(HostLog, ReportEscapesMessages) {
    // The space after \x01 and \xA9 ends each hex escape; without it the e of "end" would be read
    // as another hex digit.
    quietly([] { host_log("%s", "q\"b\\s\tc\x01 \xC3\xA9 end"); });
    // Quote, backslash, tab and 0x01 escaped; the UTF-8 e-acute copied as is.
    EXPECT_NE(breadcrumbs_text().find("\"msg\": \"q\\\"b\\\\s\\tc\\u0001 \xC3\xA9 end\"}"),
              std::string::npos)
        << breadcrumbs_text();
}

TEST_F(HostLog, EscapedMessageIsCutBetweenEscapes) {
    // 191 quotes need 382 bytes escaped; the 384-byte buffer keeps 189 of
    // them (378 characters) and nothing after.
    quietly([] { host_log("%s", std::string(191, '"').c_str()); });
    std::string escaped;
    for (int k = 0; k < 189; ++k) escaped += "\\\"";
    // After 189 pairs 378 bytes are used and 6 remain, one short of the 7 json_escape wants before
    // it takes another character.
    EXPECT_NE(breadcrumbs_text().find("\"msg\": \"" + escaped + "\"}"), std::string::npos);
}

TEST_F(HostLog, FatalMember) {
    EXPECT_FALSE(host_report_has_fatal());
    EXPECT_EQ(report_text().find("\"fatal\""), std::string::npos);

    std::string err = quietly([] { host_fatal(nullptr); });
    EXPECT_EQ(err, "[host +0.000s] FATAL: (null)\n");
    EXPECT_TRUE(host_report_has_fatal());
    std::string r = report_text();
    // The fatal member comes last.
    const std::string want = "  \"fatal\": \"(null)\",\n";
    // Guards the unsigned subtraction below, which would wrap on a shorter report and make substr
    // throw.
    ASSERT_GE(r.size(), want.size());
    EXPECT_EQ(r.substr(r.size() - want.size()), want) << r;

    quietly([] { host_fatal(std::string(600, 'f').c_str()); });  // a later text replaces it
    r = report_text();
    // The quotes on both sides pin the stored length: 600 characters go in, exactly 511 come out.
    EXPECT_NE(r.find("  \"fatal\": \"" + std::string(511, 'f') + "\",\n"), std::string::npos);
    EXPECT_TRUE(host_report_has_fatal());
}

TEST_F(HostLog, ReportNamesAreStoredCutAndLogged) {
    std::string name(100, 'g');
    std::string err = quietly([&] { host_report(name.c_str(), nullptr); });
    EXPECT_EQ(err, "[host +0.000s] host_report: " + std::string(63, 'g') + " dev\n");
    std::string r = report_text();
    EXPECT_NE(r.find("{\"game\": \"" + std::string(63, 'g') + "\", \"version\": \"dev\","),
              std::string::npos);
    // Null keeps what is stored.
    quietly([] { host_report(nullptr, "1.2\"b"); });
    r = report_text();
    // The name from the first call survives the null, while the version is replaced and its quote
    // escaped.
    EXPECT_NE(r.find("{\"game\": \"" + std::string(63, 'g') + "\", \"version\": \"1.2\\\"b\","),
              std::string::npos)
        << r.substr(0, 200);
}

TEST_F(HostLog, ThreadsNeverTearARingEntry) {
    constexpr int THREADS = 4;
    constexpr int EACH = 100;
    quietly([] {
        std::vector<std::thread> pool;
        for (int t = 0; t < THREADS; ++t)
            pool.emplace_back([t] {
                for (int k = 0; k < EACH; ++k) host_log("t%d-%03d-%s", t, k, "payload-payload");
            });
        // Joining inside quietly() keeps all output within the capture and lets the ring be read
        // below without a lock.
        for (auto& th : pool) th.join();
    });
    HostReport* r = host_report_state();
    ASSERT_EQ(r->write_index, uint32_t(THREADS * EACH));
    // Ring order is lock order, so each thread's own messages stay in order.
    int last[THREADS] = {-1, -1, -1, -1};
    for (uint32_t i = 0; i < HOST_LOG_RING_SIZE; ++i) {
        // Starts at the oldest entry: after 400 messages 400 % 160 = 80, the slot of message 240
        // counted from 0, and the walk ends at message 399.
        const Breadcrumb& b = r->ring[(r->write_index + i) % HOST_LOG_RING_SIZE];
        int t = -1;
        int k = -1;
        char tail[32] = {};
        ASSERT_EQ(sscanf(b.msg, "t%d-%d-%31s", &t, &k, tail), 3) << b.msg;
        // Must stop the test on failure, since t indexes last below.
        ASSERT_TRUE(t >= 0 && t < THREADS) << b.msg;
        EXPECT_STREQ(tail, "payload-payload");
        // Gaps are fine because older messages were overwritten; only a repeat or a step back
        // fails.
        EXPECT_GT(k, last[t]) << b.msg;
        last[t] = k;
    }
}

// One call of json_escape. The capacity must be 1 to 64: the test's buffer has 64 bytes, and the
// result is compared as a terminated string.
struct EscapeCase {
    const char* why;
    const char* source;
    size_t capacity;
    const char* expect;
};

// The capacities probe one rule: a character is taken only while 7 bytes remain, six for the
// longest escape and one for the terminator. Plain characters obey it too, so capacity 8 gives
// "ab": 8 and 7 remain before a and b, then 6.
const EscapeCase k_escape[] = {
    {"empty source", "", 16, ""},
    {"null source is empty", nullptr, 16, ""},
    {"plain text", "plain", 16, "plain"},
    {"quote", "a\"b", 16, "a\\\"b"},
    {"backslash", "\\", 16, "\\\\"},
    {"line feed, return, tab", "\n\r\t", 16, "\\n\\r\\t"},
    {"other control bytes in lower-case hex", "\x01\x1f\x0b", 32, "\\u0001\\u001f\\u000b"},
    {"DEL is not a control escape", "\x7f", 8, "\x7f"},
    {"UTF-8 passes through", "\xE2\x82\xAC", 16, "\xE2\x82\xAC"},
    {"stops once fewer than 7 bytes remain", "abcdefgh", 8, "ab"},
    {"two escapes fit exactly", "\x01\x01\x01", 13, "\\u0001\\u0001"},
    {"never half an escape", "\x01\x01", 12, "\\u0001"},
    {"room for no character", "abc", 6, ""},
    {"capacity 1 holds the terminator", "abc", 1, ""},
    {"smallest capacity that takes a character", "abc", 7, "a"},
};

TEST(JsonEscape, Cases) {
    for (const EscapeCase& c : k_escape) {
        char buf[64];
        // The filler appears in no expected text, so any byte changed past the capacity stands
        // out.
        std::memset(buf, '#', sizeof buf);
        json_escape(c.source, buf, c.capacity);
        EXPECT_STREQ(buf, c.expect) << c.why;
        for (size_t k = c.capacity; k < sizeof buf; ++k)
            ASSERT_EQ(buf[k], '#') << c.why << ": wrote past the capacity at " << k;
    }
    char untouched = '#';
    // With capacity 0 not even the terminator may be written.
    json_escape("abc", &untouched, 0);
    EXPECT_EQ(untouched, '#');
}

}  // namespace
