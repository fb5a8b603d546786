// Ancestor searches, unresolved abandons and their reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/cpu/contract_fakes.h"

namespace {

// One call-stack level for build() to push: the S and hrv the CPU holds at that moment, and how
// the level is entered. Tests list levels outermost first, so the last one is the routine that is
// returning when a search runs.
struct Level {
    uint16_t s;
    uint8_t hrv;
    bool tail;         // took a handshake at entry
    bool interp;       // an interpreter level
};

// A push takes entry S and hrv from g_cpu, so both are set first. Nothing is reset here: a second
// call stacks its levels on top of those already present.
void build(std::initializer_list<Level> levels) {
    for (const Level& l : levels) {
        g_cpu.S = l.s;
        g_cpu.hrv = l.hrv;
        if (l.interp) {
            varn_stack_push_interp("interp@$C08000");
        } else {
            varn_stack_push("FN_C08000_M1X1");
        }
        // Arming and then taking a handshake marks the innermost level as tail, so this must
        // follow the push.
        if (l.tail) {
            hrv_arm(l.s, l.hrv);
            uint16_t es = l.s;
            uint8_t kind = l.hrv;
            hrv_take(&es, &kind);
        }
    }
}

// trap_ancestor_skip looks below the innermost level for an entry S equal to ret_s and gives the
// number of levels to skip, or -1. A tail-entered level adds nothing to the count: with entries
// $1F00, $1EFE and a tail-entered $1EFE, the match lies two levels down but the answer is 1.
TEST(AncestorSkip, TrapSearch) {
    struct Case {
        const char* why;
        std::initializer_list<Level> levels;
        uint16_t ret_s;
        int32_t expect;
    };
    const Case k_cases[] = {
        {"one level: nothing to search", {{0x1F00, 2, false, false}}, 0x1F00, -1},
        {"the caller's frame", {{0x1F00, 2, false, false}, {0x1EFE, 2, false, false}}, 0x1F00, 1},
        {"the returning routine's own entry S is not searched",
         {{0x1F00, 2, false, false}, {0x1EFE, 2, false, false}}, 0x1EFE, -1},
        {"grandparent over a direct call: two levels",
         {{0x1F00, 2, false, false}, {0x1EFE, 2, false, false}, {0x1EFC, 2, false, false}},
         0x1F00, 2},
        {"grandparent, returning routine entered by a tail jump: one level",
         {{0x1F00, 2, false, false}, {0x1EFE, 2, false, false}, {0x1EFE, 2, true, false}},
         0x1F00, 1},
        {"an interpreter level is never a target",
         {{0x1F00, 2, false, true}, {0x1EFE, 2, false, false}}, 0x1F00, -1},
        {"the innermost match wins",
         {{0x1F00, 2, false, false}, {0x1F00, 2, false, false}, {0x1EFE, 2, false, false}},
         0x1F00, 1},
    };
    for (const Case& c : k_cases) {
        fakes_reset();
        build(c.levels);
        EXPECT_EQ(trap_ancestor_skip(c.ret_s), c.expect) << c.why;
    }
}

// This search compares S after the return, so a level's frame size is added to its entry S: $1F00
// + 3 = $1F03 for a JSL frame. In the last row the innermost level's $1EFE + 2 gives exactly
// $1F00, yet -1 is expected, since the returning routine itself is left out.
TEST(AncestorSkip, ReturnSearchMatchesEntryPlusFrameSize) {
    struct Case {
        const char* why;
        std::initializer_list<Level> levels;
        uint16_t s_after;
        int32_t expect;
    };
    const Case k_cases[] = {
        {"JSR frame: entry S + 2",
         {{0x1F00, 2, false, false}, {0x1EFE, 2, false, false}}, 0x1F02, 1},
        {"JSL frame: entry S + 3",
         {{0x1F00, 3, false, false}, {0x1EFD, 3, false, false}}, 0x1F03, 1},
        {"a frame without a size matches its entry S",
         {{0x1F00, 0, false, false}, {0x1EFE, 2, false, false}}, 0x1F00, 1},
        {"two levels up", {{0x1F00, 2, false, false}, {0x1EFE, 2, false, false},
                           {0x1EFC, 2, false, false}}, 0x1F02, 2},
        {"no match", {{0x1F00, 2, false, false}, {0x1EFE, 2, false, false}}, 0x1F00, -1},
    };
    for (const Case& c : k_cases) {
        fakes_reset();
        build(c.levels);
        EXPECT_EQ(return_ancestor_skip(c.s_after), c.expect) << c.why;
    }
}

// While a refused push is live, the top recorded level is not the running routine, so a skip count
// taken from it would be off. Both searches give -1 although level 62 matches. The pop retires the
// refused push, level 63 is innermost again, and the match one level down gives 1.
TEST(AncestorSkip, NoSearchWhileARefusedPushIsLive) {
    fakes_reset();
    for (int k = 0; k < VARN_STACK_LEVELS; ++k) build({{0x1F00, 2, false, false}});
    build({{0x1E00, 2, false, false}});  // refused
    EXPECT_EQ(trap_ancestor_skip(0x1F00), -1);
    EXPECT_EQ(return_ancestor_skip(0x1F02), -1);
    varn_stack_pop();
    EXPECT_EQ(trap_ancestor_skip(0x1F00), 1);
}

// The name filter matches substrings, so C08000 selects FN_C08000_M1X1. The first call would find
// its ancestor but runs in frame 4, before the window 5-9; the pattern is anchored at both ends,
// so a line printed for it would fail the test. The body runs in a child process, which keeps the
// variables set here away from other tests.
TEST(AncestorReport, PrintsForMatchingNamesOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ORVIK_TRAP_ANCESTOR", ",zzz,C08000", 1);
            setenv("ORVIK_TRAP_ANCESTOR_FRAMES", "5-9", 1);
            fakes_reset();
            build({{0x1F00, 2, false, false}, {0x1EFE, 2, false, false}});
            frame_counter = 4;  // outside the window: silent
            trap_ancestor_skip(0x1F00);
            frame_counter = 7;
            trap_ancestor_skip(0x1234);  // no match is reported too
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[trap-anc\\] f7 ret_s=\\$1234 top=2 -> skip=-1\n"
        "    \\[ 1\\] entry_s=\\$1EFE hrv=2 FN_C08000_M1X1   <- innermost\n"
        "    \\[ 0\\] entry_s=\\$1F00 hrv=2 FN_C08000_M1X1\n$");
}

// The filter matches the routine's name, but a single level has no ancestor to search, so the call
// gives -1 and writes no report.
TEST(AncestorReport, DepthOneNeverPrints) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ORVIK_TRAP_ANCESTOR", "FN_", 1);
            fakes_reset();
            build({{0x1F00, 2, false, false}});
            std::fprintf(stderr, "result=%d\n", trap_ancestor_skip(0x1F00));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^result=-1\n$");
}

// --- abandon_balanced ---

TEST(Abandon, RestoresSAsTheFramesReturnWould) {
    struct Case {
        const char* why;
        uint8_t hrv;
        uint16_t expect_s;
    };
    static const Case k_cases[] = {
        {"JSR frame: two bytes", HRV_JSR, 0x1F02},
        {"JSL frame: three bytes", HRV_JSL, 0x1F03},
        {"no frame: entry S", HRV_NONE, 0x1F00},
        {"legacy marker: size unknown, entry S", HRV_LEGACY, 0x1F00},
        {"tail-return frame with no interpreter level at its S: an RTS frame",
         HRV_TAIL_RETURN, 0x1F02},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : k_cases) {
        fakes_reset();
        // A value unrelated to entry S shows that the result is computed from the argument and not
        // from where S happened to stand.
        g_cpu.S = 0x1234;
        EXPECT_EQ(abandon_balanced(&g_cpu, 0xC09000, 0x1F00, c.hrv), NORMAL);
        EXPECT_EQ(g_cpu.S, c.expect_s) << c.why;
    }
    testing::internal::GetCapturedStderr();
}

// A jump bounce insists on a published tail return PC after a normal
// return, so closing a tail-return frame must publish where it returns.
TEST(Abandon, TailReturnFrameTakesItsSizeFromTheInterpreterLevelAndPublishes) {
    struct Case {
        const char* why;
        uint8_t level_hrv;
        uint16_t expect_s;
        uint32_t expect_tail;
    };
    static const Case k_cases[] = {
        {"interpreter run entered by JSL: RTL-sized", HRV_JSL, 0x1F03, 0xC28001},
        {"interpreter run entered by JSR: RTS-sized, bank from PB", HRV_JSR, 0x1F02, 0xC08001},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : k_cases) {
        fakes_reset();
        g_cpu.PB = 0xC0;
        // S points at the next free byte, so the return address starts at S + 1: $8000 low byte
        // first, then bank $C2. The pushed address is one short of the return point, hence $8001.
        // A JSL frame uses all three bytes and gives $C28001; a JSR frame uses two, and PB
        // supplies the bank for $C08001.
        g_fake->wram[0x1F01] = 0x00;
        g_fake->wram[0x1F02] = 0x80;
        g_fake->wram[0x1F03] = 0xC2;
        // The level's entry S equals the one handed to abandon_balanced, which is what ties the
        // frame to this level's size; HRV_TAIL_RETURN carries no size of its own.
        build({{0x1F00, c.level_hrv, false, true}});
        abandon_balanced(&g_cpu, 0xC09100, 0x1F00, HRV_TAIL_RETURN);
        EXPECT_EQ(g_cpu.S, c.expect_s) << c.why;
        EXPECT_EQ(tail_return_pc, c.expect_tail) << c.why;
    }
    testing::internal::GetCapturedStderr();
}

// The table holds 256 sites: $C0A000, $C0A001 and the 254 from the loop. $C0B000 then finds no
// room and goes into overflowed_hits, while $C0A001 is already known and still updates its last
// frame and hrv. The total is 2 + 1 + 254 + 1 + 1 = 259. A LEGACY kind is reported as hrv 0.
TEST(Abandon, ReportsFirstHitsOnceAndCountsOverflow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fakes_reset();
            frame_counter = 12;
            g_cpu.S = 0x0100;
            abandon_balanced(&g_cpu, 0xC0A000, 0x1F00, HRV_LEGACY);
            abandon_balanced(&g_cpu, 0xC0A000, 0x1F00, HRV_LEGACY);  // nothing new
            frame_counter = 13;
            abandon_balanced(&g_cpu, 0xC0A001, 0x1E00, HRV_JSR);
            for (uint32_t k = 2; k < 256; ++k) {
                frame_counter = 14;
                abandon_balanced(&g_cpu, 0xC0A000 + k, 0x1E00, HRV_JSR);
            }
            std::fprintf(stderr, "--\n");
            abandon_balanced(&g_cpu, 0xC0B000, 0x1E00, HRV_JSR);  // 257th: only counted
            abandon_balanced(&g_cpu, 0xC0A001, 0x1E00, HRV_JSL);
            unresolved_abandons_json(stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[abandon_balanced\\] LEGACY hrv==1 seen at \\$C0A000 \\(S=\\$0100 "
        "entry_s=\\$1F00\\) \xE2\x80\x94 a host_return_valid setter still writes boolean 1; "
        "frame size unknown, restoring entry baseline only\n"
        "\\[unresolved-abandon\\] first hit site=\\$C0A000 frame=12 entry_s=\\$1F00 hrv=0 "
        "\\(handler side effects SKIPPED \xE2\x80\x94 authorize this dispatch\\)\n"
        "\\[unresolved-abandon\\] first hit site=\\$C0A001 frame=13 entry_s=\\$1E00 hrv=2 .*\n"
        "(\\[unresolved-abandon\\] first hit site=\\$C0A[0-9A-F]{3} frame=14 [^\n]*\n){254}"
        "--\n"
        "  \"unresolved_abandons\": \\{\n"
        "    \"total_hits\": 259,\n"
        "    \"distinct_sites\": 256,\n"
        "    \"overflowed_hits\": 1,\n"
        "    \"sites\": \\[\n"
        "      \\{\"site\": \"0xC0A000\", \"hits\": 2, \"first_frame\": 12, \"last_frame\": 12, "
        "\"last_hrv\": 0\\},\n"
        "      \\{\"site\": \"0xC0A001\", \"hits\": 2, \"first_frame\": 13, \"last_frame\": 14, "
        "\"last_hrv\": 3\\},\n"
        "(.|\n)*"
        "      \\{\"site\": \"0xC0A0FF\", \"hits\": 1, \"first_frame\": 14, \"last_frame\": 14, "
        "\"last_hrv\": 2\\}\n"
        "    \\]\n  \\},\n$");
}

// The zero counts rely on the body running in a freshly started process, since earlier tests have
// already abandoned dispatches in this one.
TEST(Abandon, EmptyJson) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unresolved_abandons_json(stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^  \"unresolved_abandons\": \\{\n    \"total_hits\": 0,\n    \"distinct_sites\": 0,\n"
        "    \"overflowed_hits\": 0,\n    \"sites\": \\[\n    \\]\n  \\},\n$");
}

}  // namespace
