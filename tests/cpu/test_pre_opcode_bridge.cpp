// Pre-opcode hooks as the bridge loop runs them: before the fetch, with the
// register block current, and able to skip the hooked instruction.
#include <gtest/gtest.h>

#include "cpu/bridge.h"
#include "cpu/pre_opcode_hooks.h"
#include "core/snes.h"
#include "tests/cpu/test_bridge_fakes.h"

namespace {

int g_hook_runs = 0;
uint16_t g_a_seen = 0;

void skip_inc(CpuRegs* r, uint32_t pc) {
    ++g_hook_runs;
    g_a_seen = r->A;
    interp_hook_set_pc(pc + 2);  // past INC $41
}

TEST(PreOpcodeBridge, HookRunsBeforeTheInstructionAndCanSkipIt) {
    bridge_fakes_reset(true);
    interp_set_pre_opcode_hook(0, nullptr);
    g_hook_runs = 0;
    // LDA #$5A / INC $41 (skipped by the hook) / INC $42 / RTS
    poke(0xC09A00, {0xA9, 0x5A, 0xE6, 0x41, 0xE6, 0x42, 0x60});
    // Registered on the mirror without bit 23: it must still fire at $C0.
    ASSERT_EQ(interp_add_pre_opcode_hook(0x409A02, skip_inc), 1);
    push_return(0xC09FFF, 2);
    uint32_t resume = 0;
    EXPECT_EQ(interp_run_at(&g_cpu, 0xC09A00, g_cpu.S, nullptr, &resume, 0, 0, 0, 0), 1);
    EXPECT_EQ(g_hook_runs, 1);
    EXPECT_EQ(g_a_seen & 0xFF, 0x5A);  // the register block was current
    EXPECT_EQ(g_ram[0x41], 0);         // skipped
    EXPECT_EQ(g_ram[0x42], 1);         // execution went on after it
    interp_set_pre_opcode_hook(0, nullptr);
}

}  // namespace
