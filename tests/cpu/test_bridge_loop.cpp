// The bridge loop against the fixture family: call and jump bounces, a
// non-local return reaching past a nested run, the step cap, and the two
// exits that stop a run whose translated callee broke the jump contract.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cpu/dispatch.h"
#include "tests/cpu/test_bridge_fakes.h"
#include "tests/cpu/fixture_family.h"

namespace {

int32_t s_nested_result = -1;
uint32_t s_variant_calls = 0;

// A routine whose body makes the direct caller return twice at once.
uint32_t skip2_variant(CpuRegs*) {
    s_variant_calls++;
    return SKIP_2;
}
uint32_t skip3_variant(CpuRegs*) { return 3; }
// Jumped to with a tail-return frame but returns without publishing where.
uint32_t normal_no_tail(CpuRegs*) { return NORMAL; }
// Runs $C0:9500 in a nested interpreter run, then returns as RTS would.
uint32_t nest_variant(CpuRegs* r) {
    const uint16_t s = r->S;
    s_nested_result = interp_run_at(r, 0xC09500, s, nullptr, nullptr, 0, 0, 0, 0);
    r->S = uint16_t(s + 2);
    return NORMAL;
}

const DispatchRow k_rows[] = {
    {0xC08007, {nullptr, nullptr, nullptr, FN_C08007_M1X1}, 0},
    {0xC09200, {nullptr, nullptr, nullptr, skip2_variant}, 0},
    {0xC09300, {nullptr, nullptr, nullptr, nest_variant}, 0},
    {0xC09600, {nullptr, nullptr, nullptr, normal_no_tail}, 0},
    {0xC09700, {nullptr, nullptr, nullptr, skip3_variant}, 0},
    {0xC18000, {nullptr, nullptr, nullptr, bank_C1_8000_M1X1}, 2},  // two data bytes follow each call
};
const RamGuardRow k_guard[] = {{0xFFFFFFFFu, 0, 0}};

void reset_with_rows() {
    bridge_fakes_reset(true);
    dispatch_install_tables(k_rows, sizeof k_rows / sizeof k_rows[0], k_guard, 1);
    s_nested_result = -1;
    s_variant_calls = 0;
}

// A plain run entered the way a fallback enters it, with a JSR's return
// address on the stack: it ends at the RTS that pops it.
int32_t run_plain_at(uint32_t pc, uint32_t* resume) {
    push_return(0xC09FFF, 2);
    return interp_run_at(&g_cpu, pc, g_cpu.S, nullptr, resume, 0, 0, 0, 0);
}

TEST(BridgeLoop, JslIntoAVariantContinuesAfterTheCallAndTheRowFlags) {
    reset_with_rows();
    poke(0xC09000, {0x22, 0x00, 0x80, 0xC1,  // JSL $C18000 (row flags 2)
                    0x00, 0x00,              // data bytes the callee skips
                    0xA9, 0x55,              // LDA #$55
                    0x8D, 0x40, 0x00,        // STA $0040
                    0x60});                  // RTS
    uint32_t resume = 0;
    EXPECT_EQ(run_plain_at(0xC09000, &resume), 1);
    EXPECT_EQ(g_ram[0x12], 0x34);  // the translated callee ran
    EXPECT_EQ(g_ram[0x40], 0x55);  // and the run went on at $9006
    EXPECT_EQ(resume, 0xC0A000u);
    EXPECT_EQ(g_cpu.S, 0x01F0);
    EXPECT_EQ(bridge_state()->run_depth, 0);
    EXPECT_EQ(bridge_state()->bounce_owner_depth, 0);
    EXPECT_EQ(bridge_state()->bounce_owner_level, -1);
}

TEST(BridgeLoop, Skip2FromANestedRunReturnsFour) {
    reset_with_rows();
    poke(0xC09100, {0x20, 0x00, 0x93, 0x60});  // JSR $9300 (runs $9500 nested) / RTS
    poke(0xC09500, {0x20, 0x00, 0x92, 0x60});  // JSR $9200: SKIP_2
    uint32_t resume = 0;
    EXPECT_EQ(run_plain_at(0xC09100, &resume), 1);
    EXPECT_EQ(s_variant_calls, 1u);
    EXPECT_EQ(s_nested_result, 4);  // SKIP_2 reaches past the nested run
    EXPECT_EQ(resume, 0xC0A000u);
}

TEST(BridgeLoop, Skip2AtTheOutermostRunEndsItNormally) {
    reset_with_rows();
    poke(0xC09500, {0x20, 0x00, 0x92, 0x60});
    uint32_t resume = 0;
    EXPECT_EQ(run_plain_at(0xC09500, &resume), 1);  // run_depth 1: nothing to skip past
}

TEST(BridgeLoop, JumpBounceContinuesAtThePublishedTailReturn) {
    reset_with_rows();
    poke(0xC09800, {0x4C, 0x07, 0x80});  // JMP $8007: a translated routine ending in RTS
    uint32_t resume = 0;
    EXPECT_EQ(run_plain_at(0xC09800, &resume), 1);
    EXPECT_EQ(g_ram[0x10], 0x12);
    EXPECT_EQ(resume, 0xC0A000u);  // where the routine's RTS went
    EXPECT_EQ(tail_return_pc, 0xFFFFFFFFu);
    EXPECT_EQ(g_cpu.S, 0x01F0);
}

TEST(BridgeLoop, PlainRunKeepsGoingWhileReturnsStayInside) {
    reset_with_rows();
    poke(0xC09A00, {0x20, 0x10, 0x9A,   // JSR $9A10 (interpreted: no row)
                    0xE6, 0x41,         // INC $41
                    0x60});             // RTS: leaves the run
    poke(0xC09A10, {0xE6, 0x42, 0x60}); // INC $42 / RTS: back inside
    uint32_t resume = 0;
    EXPECT_EQ(run_plain_at(0xC09A00, &resume), 1);
    EXPECT_EQ(g_ram[0x41], 1);
    EXPECT_EQ(g_ram[0x42], 1);
    EXPECT_EQ(resume, 0xC0A000u);
    // The call into code without a translation is a coverage gap.
    bool gap = false;
    for (const CoverageCall& c : g_bf->coverage)
        gap |= c.fn == "outcome" && c.kind == 3 && c.site == 0xC09A00 && c.target == 0xC09A10 && c.value == 2;
    EXPECT_TRUE(gap);
}

TEST(BridgeLoop, TopLevelRunEndsAtRti) {
    reset_with_rows();
    // An interrupt frame as the vector delivery pushed it: PB, PC, P.
    g_cpu.S = 0x01F0;
    g_ram[0x1F0] = 0xC0;
    g_ram[0x1EF] = 0x12;
    g_ram[0x1EE] = 0x34;
    g_ram[0x1ED] = 0x30;
    g_cpu.S = 0x01EC;
    poke(0x009E08, {0xE6, 0x30, 0x40});  // INC $30 / RTI
    interp_run_vector(&g_cpu, 0x009E08);
    EXPECT_EQ(g_ram[0x30], 1);
    EXPECT_EQ(g_cpu.PB, 0xC0);
    EXPECT_EQ(g_cpu.S, 0x01F0);
}

TEST(BridgeLoopEnv, StepCapIsAtLeast1000AndReports) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ORVIK_INTERP_STEP_CAP", "10", 1);
            reset_with_rows();
            poke(0xC09900, {0x80, 0xFE});  // BRA $9900 forever
            const uint64_t resumes = resume_log_count();
            const int32_t f = run_plain_at(0xC09900, nullptr);
            ResumeLogEntry e{};
            const bool logged = resume_log_get(resumes, &e) && e.reason == RESUME_STEP_CAP && e.to_pc == 0xC09900;
            // 1000 taken branches of 3 cycles each, then the run gives up.
            std::exit(f == 0 && g_cpu.cycles == 3000 && logged && interp_step_cap() == 1000 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "\\[interp_cap\\] entry=\\$C09900 last=\\$C09900 op=\\$80");
}

struct CapCase {
    const char* value;
    int64_t cap;
};
const CapCase k_cap[] = {
    {nullptr, 2000000},  // unset
    {"999", 1000},       // below the floor
    {"5000", 5000},
};

TEST(BridgeLoopEnv, StepCapValues) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const CapCase& c : k_cap) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EXIT(
            {
                if (c.value) setenv("ORVIK_INTERP_STEP_CAP", c.value, 1);
                else unsetenv("ORVIK_INTERP_STEP_CAP");
                std::exit(interp_step_cap() == c.cap ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(BridgeLoopDeath, JumpBounceWithoutTailReturnExits44) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            reset_with_rows();
            poke(0xC09B00, {0x4C, 0x00, 0x96});  // JMP $9600
            run_plain_at(0xC09B00, nullptr);
            std::exit(0);
        },
        testing::ExitedWithCode(44), "\\[zep_jmp_bounce\\] f0 \\$C09B00 -> \\$C09600 returned NORMAL without a tail return PC");
}

TEST(BridgeLoopDeath, JumpBounceWithUnhandledSkipExits45) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            reset_with_rows();
            poke(0xC09C00, {0x5C, 0x00, 0x97, 0xC0});  // JML $C09700: SKIP_3 in the outermost run
            run_plain_at(0xC09C00, nullptr);
            std::exit(0);
        },
        testing::ExitedWithCode(45), "\\[zep_jmp_bounce\\] f0 \\$C09C00 -> \\$C09700 unhandled return 3");
}

}  // namespace
