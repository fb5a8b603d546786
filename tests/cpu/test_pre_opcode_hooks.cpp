// The pre-opcode hook table: registration rules, the mirror bit, order, and
// a hook that sends the interpreter elsewhere.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/pre_opcode_hooks.h"

namespace {

// Exercises the pre-opcode hook table by itself: a test registers callbacks for a 24-bit address,
// then walks the table for a PC with a zeroed register block, as an interpreter loop would before
// a fetch. Four of the callbacks append their own number to g_calls, so one comparison checks both
// which of them ran and in what order. The table outlives a single test, which is why the fixture
// empties it together with the trace before each one.
std::vector<int> g_calls;
uint32_t g_redirect_to = 0;

void hook_a(CpuRegs*, uint32_t) { g_calls.push_back(1); }
void hook_b(CpuRegs*, uint32_t) { g_calls.push_back(2); }
void hook_skip(CpuRegs*, uint32_t) {
    g_calls.push_back(3);
    interp_hook_set_pc(g_redirect_to);
}
// Registers hook_b on the PC being walked, so the table grows while the walk is still going
// through it.
void hook_adds(CpuRegs*, uint32_t pc) {
    g_calls.push_back(4);
    interp_add_pre_opcode_hook(pc, hook_b);
}
// Starts at 99, which is neither flag value, so a hook that never ran cannot pass for one that saw
// 0 or 1.
uint32_t g_seen_from_scheduler = 99;
void hook_flag(CpuRegs*, uint32_t) { g_seen_from_scheduler = interp_hook_from_scheduler(); }

class PreOpcodeHooks : public ::testing::Test {
protected:
    void SetUp() override {
        interp_set_pre_opcode_hook(0, nullptr);  // clears the table
        g_calls.clear();
    }
    CpuRegs regs{};
};

TEST_F(PreOpcodeHooks, DuplicatePairKeepsOneRowDifferentCallbacksRunInOrder) {
    EXPECT_EQ(interp_add_pre_opcode_hook(0xC0A07C, hook_a), 1);
    EXPECT_EQ(interp_add_pre_opcode_hook(0xC0A07C, hook_a), 1);  // same pair: success, no row
    EXPECT_EQ(interp_pre_opcode_hook_count(), 1u);
    EXPECT_EQ(interp_add_pre_opcode_hook(0xC0A07C, hook_b), 1);
    EXPECT_EQ(interp_pre_opcode_hook_count(), 2u);
    uint32_t to = 0;
    EXPECT_EQ(interp_run_pre_opcode_hooks(&regs, 0xC0A07C, 0, &to), 0);
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2}));
}

TEST_F(PreOpcodeHooks, NullCallbackRefusedAndBit23Ignored) {
    EXPECT_EQ(interp_add_pre_opcode_hook(0xC1CCFE, nullptr), 0);
    ASSERT_EQ(interp_add_pre_opcode_hook(0xC1CCFE, hook_a), 1);
    interp_run_pre_opcode_hooks(&regs, 0x41CCFE, 0, nullptr);  // the mirror without bit 23
    interp_run_pre_opcode_hooks(&regs, 0xC1CCFF, 0, nullptr);  // a neighbour does not match
    EXPECT_EQ(g_calls, (std::vector<int>{1}));
}

TEST_F(PreOpcodeHooks, RedirectEndsTheWalkAndReportsTheNewPc) {
    g_redirect_to = 0x1C0A080;  // masked to 24 bits
    interp_add_pre_opcode_hook(0xC0A07C, hook_skip);
    interp_add_pre_opcode_hook(0xC0A07C, hook_a);  // not reached: the first redirected
    uint32_t to = 0;
    EXPECT_EQ(interp_run_pre_opcode_hooks(&regs, 0xC0A07C, 0, &to), 1);
    EXPECT_EQ(to, 0xC0A080u);
    EXPECT_EQ(g_calls, (std::vector<int>{3}));
    // The redirect does not leak into the next walk.
    g_calls.clear();
    // The table has to be emptied here, or hook_skip would still hold the first row and redirect
    // this walk as well.
    interp_set_pre_opcode_hook(0, nullptr);
    interp_add_pre_opcode_hook(0xC0A07C, hook_a);
    EXPECT_EQ(interp_run_pre_opcode_hooks(&regs, 0xC0A07C, 0, &to), 0);
}

TEST_F(PreOpcodeHooks, RowsAddedByAHookRunInTheSameWalk) {
    interp_add_pre_opcode_hook(0x008000, hook_adds);
    interp_run_pre_opcode_hooks(&regs, 0x008000, 0, nullptr);
    EXPECT_EQ(g_calls, (std::vector<int>{4, 2}));
}

TEST_F(PreOpcodeHooks, CallerFlagOnlyInsideTheSchedulerRun) {
    interp_add_pre_opcode_hook(0x008000, hook_flag);
    interp_run_pre_opcode_hooks(&regs, 0x008000, 1, nullptr);
    EXPECT_EQ(g_seen_from_scheduler, 1u);
    EXPECT_EQ(interp_hook_from_scheduler(), 0u);  // cleared after the hook
    interp_run_pre_opcode_hooks(&regs, 0x008000, 0, nullptr);
    EXPECT_EQ(g_seen_from_scheduler, 0u);
}

TEST_F(PreOpcodeHooks, TableHolds192RowsAndSetReplacesByPc) {
    // Fills $008000 to $0080BF, so neither $009000 nor $009001 used below has a row that could be
    // replaced.
    for (uint32_t i = 0; i < PRE_OPCODE_HOOK_CAPACITY; ++i)
        ASSERT_EQ(interp_add_pre_opcode_hook(0x8000 + i, hook_a), 1) << i;
    EXPECT_EQ(interp_add_pre_opcode_hook(0x9000, hook_a), 0);  // the 193rd
    // The set call gives no result to test, so a full table shows on stderr. Two calls are
    // refused, yet one line is expected: the message comes once.
    testing::internal::CaptureStderr();
    interp_set_pre_opcode_hook(0x9000, hook_a);
    interp_set_pre_opcode_hook(0x9001, hook_a);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[interp_bridge] pre-opcode hook table full (192); pc=$009000 ignored\n");
    // Replacing needs no free row, so it works on a full table. With bit 23 ignored, $808000 finds
    // the row of $008000.
    interp_set_pre_opcode_hook(0x808000, hook_b);  // row of $008000 takes the new callback
    interp_run_pre_opcode_hooks(&regs, 0x8000, 0, nullptr);
    EXPECT_EQ(g_calls, (std::vector<int>{2}));
}

}  // namespace
