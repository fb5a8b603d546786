// The routine call stack and the host-return handshake.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/cpu/contract_fakes.h"

namespace {

// Starts each test from reset fakes and offers a push() that loads S and hrv into g_cpu first,
// because varn_stack_push reads them from there and not from arguments.
class VarnStack : public ::testing::Test {
protected:
    void SetUp() override { fakes_reset(); }
    void push(const char* name, uint16_t s, uint8_t hrv) {
        g_cpu.S = s;
        g_cpu.hrv = hrv;
        varn_stack_push(name);
    }
};

// A level keeps hrv when it is a frame size, 2 for JSR or 3 for JSL; the other kinds are stored as
// 0, so that entry S + hrv stays meaningful to the return search.
TEST_F(VarnStack, PushRecordsEntrySAndOnlyCallFrameKinds) {
    struct Case {
        uint8_t hrv;
        uint8_t kept;
    };
    static const Case k_cases[] = {
        {HRV_JSR, HRV_JSR},      // a JSR frame keeps its 2-byte size
        {HRV_JSL, HRV_JSL},      // a JSL frame keeps its 3-byte size
        {HRV_NONE, 0},           // jumps and dispatch have no frame
        {HRV_LEGACY, 0},         // unknown size is not recorded
        {HRV_TAIL_RETURN, 0},    // the bounce's frame kind is not a size
    };
    for (const Case& c : k_cases) {
        fakes_reset();
        push("A", 0x1F00, HRV_JSR);
        push("B", 0x1EFE, HRV_JSR);
        push("C", 0x1EFC, HRV_JSR);
        uint16_t s = 0x1EFA;
        push("D", s, c.hrv);
        EXPECT_EQ(varn_stack_depth(), 4);
        EXPECT_EQ(varn_stack_entry_s(3), s);
        EXPECT_EQ(varn_stack_hrv(3), c.kept) << "hrv " << int(c.hrv);
        EXPECT_EQ(varn_stack_host_called(3), 1);
        EXPECT_EQ(varn_stack_tail(3), 0);
        EXPECT_STREQ(current_routine_name, "D");
        // The take comes after the host-called check because a take clears that flag even when
        // nothing is pending.
        uint16_t es = 0;
        uint8_t kind = 0;
        EXPECT_EQ(hrv_take(&es, &kind), 0);  // nothing handed over
    }
}

// A pop returns the name of the level it uncovers, not of the one it removes, and
// current_routine_name follows.
TEST_F(VarnStack, PopNamesTheNewInnermostLevel) {
    push("outer", 0x1F00, HRV_JSR);
    push("inner", 0x1EFE, HRV_JSR);
    EXPECT_STREQ(varn_stack_pop(), "outer");
    EXPECT_STREQ(current_routine_name, "outer");
    EXPECT_STREQ(varn_stack_pop_yield(), "(none)");
    // Below empty: stays at depth 0.
    EXPECT_STREQ(varn_stack_pop(), "(none)");
    EXPECT_EQ(varn_stack_depth(), 0);
}

// An interpreter level starts with host-called clear but keeps its frame size, which
// abandon_balanced needs to close a tail-return frame.
TEST_F(VarnStack, InterpreterLevelIsNotHostCalled) {
    push("routine", 0x1F00, HRV_JSR);
    g_cpu.S = 0x1EFE;
    g_cpu.hrv = HRV_JSL;
    varn_stack_push_interp("interp@$C08000");
    EXPECT_EQ(varn_stack_host_called(1), 0);
    EXPECT_EQ(varn_stack_hrv(1), HRV_JSL);
    EXPECT_STREQ(current_routine_name, "interp@$C08000");
}

TEST_F(VarnStack, HandshakeIsTakenOnceAndMarksTheLevelTail) {
    hrv_arm(0x1FF0, HRV_JSL);
    EXPECT_EQ(hrv_pending(), 1);
    push("callee", 0x1FE0, HRV_NONE);
    // The locals start with the level's own S and kind, so $1FF0 and HRV_JSL can have come only
    // from the handshake.
    uint16_t es = 0x1FE0;
    uint8_t kind = HRV_NONE;
    ASSERT_EQ(hrv_take(&es, &kind), 1);
    EXPECT_EQ(es, 0x1FF0);
    EXPECT_EQ(kind, HRV_JSL);
    EXPECT_EQ(varn_stack_tail(0), 1);
    EXPECT_EQ(hrv_pending(), 0);
    EXPECT_EQ(hrv_take(&es, &kind), 0);
}

TEST_F(VarnStack, TakeWithoutArgumentsClearsHostCalledEvenWithNothingPending) {
    push("r", 0x1F00, HRV_JSR);
    EXPECT_EQ(hrv_take(nullptr, nullptr), 0);
    EXPECT_EQ(varn_stack_host_called(0), 0);
    // With a handshake pending it is consumed, and hrv reported.
    hrv_arm(0x1234, HRV_JSR);
    uint8_t kind = 0;
    EXPECT_EQ(hrv_take(nullptr, &kind), 1);
    EXPECT_EQ(kind, HRV_JSR);
    EXPECT_EQ(hrv_pending(), 0);
}

// Null makes save and restore do nothing: after restore(nullptr) the handshake stays consumed. The
// later restore brings back the pending state together with S and kind.
TEST_F(VarnStack, HandshakeSaveAndRestoreAcceptNull) {
    hrv_arm(0x0123, HRV_JSR);
    HostReturnHandshake saved{};
    hrv_save(&saved);
    hrv_take(nullptr, nullptr);
    hrv_save(nullptr);
    hrv_restore(nullptr);
    EXPECT_EQ(hrv_pending(), 0);
    hrv_restore(&saved);
    uint16_t es = 0;
    uint8_t kind = 0;
    ASSERT_EQ(hrv_take(&es, &kind), 1);
    EXPECT_EQ(es, 0x0123);
    EXPECT_EQ(kind, HRV_JSR);
}

// Past 64 levels a push is refused; the refused routine's own pop must not
// take away the level of the routine that is still running beneath it.
TEST_F(VarnStack, RefusedPushesKeepPopsPaired) {
    static const char* names[VARN_STACK_LEVELS];
    static std::string storage[VARN_STACK_LEVELS];
    for (int k = 0; k < VARN_STACK_LEVELS; ++k) {
        storage[k] = "L" + std::to_string(k);
        names[k] = storage[k].c_str();
        push(names[k], uint16_t(0x1F00 - 2 * k), HRV_JSR);
    }
    ASSERT_EQ(varn_stack_depth(), 64);
    // A refused push still sets current_routine_name. Two are made so that the refusals have to be
    // counted, not just flagged: the first two pops leave the depth at 64 and return L63, and the
    // third removes level 63 and returns L62.
    push("over65", 0x1E00, HRV_JSR);
    push("over66", 0x1DFE, HRV_JSR);
    EXPECT_EQ(varn_stack_depth(), 64);
    EXPECT_STREQ(current_routine_name, "over66");
    EXPECT_STREQ(varn_stack_name(63), "L63");
    // The refused routines have no level: the prologue's entry-S update and
    // the handshake's tail mark must not land on level 63.
    varn_stack_set_entry_s(0x1111);
    hrv_arm(0x2222, HRV_JSR);
    uint16_t es = 0;
    uint8_t kind = 0;
    EXPECT_EQ(hrv_take(&es, &kind), 1);
    EXPECT_EQ(varn_stack_entry_s(63), uint16_t(0x1F00 - 2 * 63));
    EXPECT_EQ(varn_stack_tail(63), 0);
    EXPECT_STREQ(varn_stack_pop(), "L63");  // over66 returns
    EXPECT_STREQ(varn_stack_pop(), "L63");  // over65 returns
    EXPECT_EQ(varn_stack_depth(), 64);
    EXPECT_STREQ(varn_stack_pop(), "L62");  // L63 returns
    EXPECT_EQ(varn_stack_depth(), 63);
}

// With the variable set, the push past the last level prints the stack and ends the process
// instead of being refused. The pattern is not anchored, so it covers just the start of the
// listing.
TEST_F(VarnStack, CapAbortPrintsTheStack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            setenv("ORVIK_STACK_CAP_ABORT", "", 1);
            for (int k = 0; k < VARN_STACK_LEVELS; ++k) push("deep", 0x1F00, HRV_JSR);
            push(nullptr, 0x1E00, HRV_JSR);
        },
        "\\[varn-stack-cap\\] next=\\(null\\) depth=64\nVarn call stack \\(64 deep\\):\n  \\[0\\] "
        "deep\n");
}

// The printed index counts outwards from the innermost level, the reverse of the index
// varn_stack_name takes, where 0 is the outermost.
TEST_F(VarnStack, PrintGoesFromInnermostOutwards) {
    push("outermost", 0x1F00, HRV_JSR);
    push(nullptr, 0x1EFE, HRV_JSR);
    push("innermost", 0x1EFC, HRV_JSR);
    testing::internal::CaptureStderr();
    varn_stack_print();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Varn call stack (3 deep):\n  [0] innermost\n  [1] (null)\n  [2] outermost\n");
}

// The dump numbers levels from the outermost, so the innermost is 2 here, and it prints ? for a
// null name where varn_stack_print writes (null). Taking a JSL handshake marks c as tail but
// leaves its recorded hrv at 0.
TEST_F(VarnStack, DumpMatchMarksTailInnermostAndMatch) {
    push("a", 0x1F00, HRV_JSR);
    push(nullptr, 0x1EFE, HRV_JSL);
    push("c", 0x1EFB, HRV_NONE);
    hrv_arm(0x1EFB, HRV_JSL);
    uint16_t es = 0;
    uint8_t kind = 0;
    hrv_take(&es, &kind);
    testing::internal::CaptureStderr();
    varn_stack_dump_match(stderr, 0x1F00);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "    [ 2] entry_s=$1EFB hrv=0 c (tail)   <- innermost\n"
              "    [ 1] entry_s=$1EFE hrv=3 ?\n"
              "    [ 0] entry_s=$1F00 hrv=2 a   <== MATCH\n");
    // match_s 0 never marks.
    testing::internal::CaptureStderr();
    varn_stack_dump_match(stderr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("MATCH"), std::string::npos);
}

// The five other levels put the first handler at index 5. While its scope is open, the second
// handler at level 7 begins nothing and its pop ends nothing; the end event waits until level 5
// itself is popped. Closing on the inner handler's pop would cut the log short.
TEST_F(VarnStack, WriteLogScopeOpensOnceAndClosesWithItsLevel) {
    g_fake->wlog_wants = true;
    for (int k = 0; k < 5; ++k) push("other", 0x1F00, HRV_JSR);
    push("vram_payload_handler_M0X0", 0x1E00, HRV_JSR);  // level 5 opens
    push("x", 0x1DFE, HRV_JSR);
    push("vram_payload_handler_M1X1", 0x1DFC, HRV_JSR);  // level 7: scope open
    ASSERT_EQ(g_fake->wlog_events.size(), 1u);
    EXPECT_EQ(g_fake->wlog_events[0], "begin vram_payload_handler_M0X0");
    varn_stack_pop();
    varn_stack_pop();
    EXPECT_EQ(g_fake->wlog_events.size(), 1u);
    varn_stack_pop();  // level 5 leaves
    ASSERT_EQ(g_fake->wlog_events.size(), 2u);
    EXPECT_EQ(g_fake->wlog_events[1], "end");
    // Without an active write log nothing opens.
    g_fake->wlog_wants = false;
    push("vram_payload_handler_M0X0", 0x1E00, HRV_JSR);
    varn_stack_pop();
    EXPECT_EQ(g_fake->wlog_events.size(), 2u);
}

// The leave at zero must not be remembered. If it took the depth to -1, two enters and one leave
// would bring it to 0, and the nested run would look finished while it is still active.
TEST_F(VarnStack, NestedInterpreterDepthNeverGoesNegative) {
    EXPECT_FALSE(interp_nested_active());
    interp_nested_leave();
    EXPECT_FALSE(interp_nested_active());
    interp_nested_enter();
    interp_nested_enter();
    interp_nested_leave();
    EXPECT_TRUE(interp_nested_active());
    interp_nested_leave();
    EXPECT_FALSE(interp_nested_active());
}

TEST_F(VarnStack, ResetEmptiesStackHandshakeAndNesting) {
    push("a", 0x1F00, HRV_JSR);
    hrv_arm(1, 2);
    interp_nested_enter();
    varn_stack_reset();
    EXPECT_EQ(varn_stack_depth(), 0);
    EXPECT_EQ(hrv_pending(), 0);
    EXPECT_FALSE(interp_nested_active());
}

TEST_F(VarnStack, SnapshotRoundTripsEveryItem) {
    // Pins the snapshot's size, so a layout change that alters it shows up here.
    EXPECT_EQ(varn_stack_snapshot_size(), 872u);
    push("a", 0x1F00, HRV_JSR);
    push("b", 0x1EFD, HRV_JSL);
    // This take must precede the arm: with nothing pending it just clears b's host-called flag,
    // while after the arm it would also consume the handshake that the snapshot is meant to carry.
    hrv_take(nullptr, nullptr);  // b no longer host-called
    hrv_arm(0x1EF0, HRV_TAIL_RETURN);
    interp_nested_enter();
    g_cpu.hrv = HRV_JSL;
    VarnCallStackSnapshot snap{};
    EXPECT_EQ(varn_stack_snapshot(&snap), HRV_JSL);

    // Something else runs in between (the host side of a fiber switch).
    varn_stack_reset();
    push("host", 0x0100, HRV_NONE);
    g_cpu.hrv = 0;

    varn_stack_restore(&snap);
    EXPECT_EQ(varn_stack_depth(), 2);
    EXPECT_STREQ(varn_stack_name(1), "b");
    EXPECT_EQ(varn_stack_entry_s(1), 0x1EFD);
    EXPECT_EQ(varn_stack_hrv(1), HRV_JSL);
    EXPECT_EQ(varn_stack_host_called(1), 0);
    EXPECT_EQ(varn_stack_host_called(0), 1);
    EXPECT_STREQ(current_routine_name, "b");
    EXPECT_TRUE(interp_nested_active());
    EXPECT_EQ(g_cpu.hrv, HRV_JSL);
    uint16_t es = 0;
    uint8_t kind = 0;
    ASSERT_EQ(hrv_take(&es, &kind), 1);
    EXPECT_EQ(es, 0x1EF0);
    EXPECT_EQ(kind, HRV_TAIL_RETURN);
}

// A depth outside 0 to 64 is brought to the nearer limit, 1000 to 64 and -5 to 0, since a raw
// value would index outside the levels.
TEST_F(VarnStack, RestoreClampsADamagedDepth) {
    VarnCallStackSnapshot snap{};
    snap.depth = 1000;
    snap.wlog_scope_level = -1;
    snap.current_name = "(none)";
    varn_stack_restore(&snap);
    EXPECT_EQ(varn_stack_depth(), 64);
    snap.depth = -5;
    varn_stack_restore(&snap);
    EXPECT_EQ(varn_stack_depth(), 0);
}

// Both texts are constant, so no stack is set up first. The JSON fragment ends in a comma and
// needs another member after it.
TEST(StackBalance, ReportsAreFixedTexts) {
    testing::internal::CaptureStderr();
    stack_balance_audit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "=== stack-balance auditor: disabled ===\n");
    testing::internal::CaptureStderr();
    stack_balance_json(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  \"stack_balance\": [],\n  \"stack_balance_disabled\": true,\n");
}

}  // namespace
