// The main-loop fiber against a scripted scheduler run: suspension keeps the
// run's host stack, a matching resume continues it, any register difference
// discards it, the switches turn fibers or suspension sites off, and the
// bridge bookkeeping of a suspended run never leaks to the host.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/run/frame_runner.h"
#include "cpu/fiber.h"
#include "cpu/varn_stack.h"
#include "test_frame_runner_fakes.h"

namespace {

using Fiber = FrameFixture;

constexpr uint32_t SUSPEND_PC = 0x008123;

// A main loop that suspends once at SUSPEND_PC with some run bookkeeping
// and a call-stack level live, and returns `local + 1` when resumed.
int32_t suspending_loop(CpuRegs* r, uint32_t) {
    int32_t local = 41;  // on the fiber's own stack across the switch
    g_bridge.st.run_depth += 10;
    varn_stack_push("FN_008100_M1X1");
    const uint32_t res = fiber_suspend_interp(r, SUSPEND_PC);
    varn_stack_pop();
    g_bridge.st.run_depth -= 10;
    if (res != 0) return 0;  // discarded: unwind to the fiber body
    return local + 1;
}

void native_regs() {
    g_cpu.S = 0x1FF0;
    g_cpu.PB = 0;
    g_cpu.m = 1;
    g_cpu.x = 1;
    g_cpu.e = 0;
}

TEST_F(Fiber, SuspendThenMatchingResumeContinuesTheRun) {
    if (!fibers_enabled()) GTEST_SKIP() << "fibers switched off in this environment";
    native_regs();
    g_bridge.main_loop = suspending_loop;
    FiberStats before{};
    fiber_stats(&before);

    EXPECT_EQ(fiber_run_main_loop(&g_cpu, 0x8000), 1u) << "1: suspended";
    EXPECT_EQ(fiber_state(), FIBER_SUSPENDED);
    EXPECT_FALSE(fiber_on_fiber());
    EXPECT_EQ(g_bridge.st.run_depth, 0) << "the suspended run's depths stay on the fiber";
    EXPECT_EQ(varn_stack_depth(), 0);
    ASSERT_EQ(g_bridge.deadline_log.size(), 1u);
    EXPECT_EQ(g_bridge.deadline_log[0].first, SUSPEND_PC);
    EXPECT_EQ(g_bridge.deadline_log[0].second, 0x1FF0);

    EXPECT_EQ(fiber_run_main_loop(&g_cpu, SUSPEND_PC), 42u) << "the run went on with its own locals";
    EXPECT_EQ(fiber_state(), FIBER_IDLE);
    EXPECT_EQ(g_bridge.st.run_depth, 0);
    EXPECT_EQ(count_if(g_bridge.events.begin(), g_bridge.events.end(), [](const BridgeEvent& e) { return e.kind == 'm'; }),
              1) << "resumed, not restarted";
    FiberStats after{};
    fiber_stats(&after);
    EXPECT_EQ(after.switches - before.switches, 1u);
    EXPECT_EQ(after.resumes - before.resumes, 1u);
    EXPECT_EQ(after.matched_resumes - before.matched_resumes, 1u);
    EXPECT_EQ(after.aborts, before.aborts);
}

struct MismatchCase {
    const char* what;
    void (*change)();
    uint32_t pc;
};
static const MismatchCase k_mismatch[] = {
    {"PC", [] {}, SUSPEND_PC + 1},
    {"S", [] { g_cpu.S = 0x1FEE; }, SUSPEND_PC},
    {"PB", [] { g_cpu.PB = 1; }, SUSPEND_PC},
    {"M", [] { g_cpu.m = 0; }, SUSPEND_PC},
    {"X", [] { g_cpu.x = 0; }, SUSPEND_PC},
    {"E", [] { g_cpu.e = 1; }, SUSPEND_PC},
};

TEST_F(Fiber, AnyRegisterDifferenceDiscardsAndStartsAfresh) {
    if (!fibers_enabled()) GTEST_SKIP() << "fibers switched off in this environment";
    for (const MismatchCase& c : k_mismatch) {
        native_regs();
        g_bridge.events.clear();
        int starts = 0;
        g_bridge.main_loop = [&starts](CpuRegs* r, uint32_t pc) -> int32_t {
            return ++starts == 1 ? suspending_loop(r, pc) : 7;
        };
        ASSERT_EQ(fiber_run_main_loop(&g_cpu, 0x8000), 1u) << c.what;
        FiberStats before{};
        fiber_stats(&before);
        c.change();
        EXPECT_EQ(fiber_run_main_loop(&g_cpu, c.pc), 7u) << c.what;
        FiberStats after{};
        fiber_stats(&after);
        EXPECT_EQ(after.aborts - before.aborts, 1u) << c.what;
        EXPECT_EQ(after.matched_resumes, before.matched_resumes) << c.what;
        EXPECT_EQ(starts, 2) << c.what << ": a fresh run after the discard";
        ASSERT_EQ(g_bridge.events.size(), 2u);
        EXPECT_EQ(g_bridge.events[1].pc, c.pc & 0xFFFFFF) << c.what;
        EXPECT_EQ(fiber_state(), FIBER_IDLE);
        EXPECT_EQ(g_bridge.st.run_depth, 0) << c.what;
        EXPECT_EQ(varn_stack_depth(), 0) << c.what;
    }
}

TEST_F(Fiber, DiscardOnlyActsOnASuspendedRun) {
    if (!fibers_enabled()) GTEST_SKIP() << "fibers switched off in this environment";
    FiberStats a{}, b{};
    fiber_stats(&a);
    fiber_discard();  // nothing suspended: nothing happens
    fiber_stats(&b);
    EXPECT_EQ(b.aborts, a.aborts);

    native_regs();
    g_bridge.main_loop = suspending_loop;
    ASSERT_EQ(fiber_run_main_loop(&g_cpu, 0x8000), 1u);
    fiber_discard();  // as a state load does
    fiber_stats(&b);
    EXPECT_EQ(b.aborts, a.aborts + 1);
    EXPECT_EQ(fiber_state(), FIBER_IDLE);
    EXPECT_EQ(g_bridge.st.run_depth, 0);
}

TEST_F(Fiber, SuspensionSitesOffTheFiberDoNothing) {
    FiberStats a{}, b{};
    fiber_stats(&a);
    EXPECT_EQ(fiber_suspend(&g_cpu, 0x8000), 1u);
    EXPECT_EQ(fiber_suspend_interp(&g_cpu, 0x8000), 1u);
    EXPECT_EQ(fiber_poll_point(&g_cpu, 0x8000), -1);
    fiber_stats(&b);
    EXPECT_EQ(b.switches, a.switches);
}

TEST_F(Fiber, DeepHostRecursionFitsOnTheFiberStack) {
    if (!fibers_enabled()) GTEST_SKIP() << "fibers switched off in this environment";
    // About 16 MiB of frames: more than a default thread stack, well inside
    // the fiber's 64 MiB.
    static int32_t (*deep)(int32_t) = [](int32_t n) -> int32_t {
        volatile char pad[4096];
        pad[0] = 1;
        return n == 0 ? 0 : deep(n - 1) + pad[0];
    };
    g_bridge.main_loop = [](CpuRegs*, uint32_t) -> int32_t { return deep(4000); };
    EXPECT_EQ(fiber_run_main_loop(&g_cpu, 0x8000), 4000u);
}

// Each row runs in a fresh process: the switches are read once.
struct SwitchCase {
    const char* zep_fiber;    // null: unset
    const char* lle_bounce;   // ORVIK_LLE_BOUNCE
    const char* fiber_off;    // ZEP_FIBER_OFF
    bool on_fiber;            // the main loop runs on the fiber
    bool interp_suspends;
    bool aot_suspends;
    bool poll_allowed;
};
static const SwitchCase k_switches[] = {
    {nullptr, nullptr, nullptr, true, true, true, true},       // default: on
    {"0", nullptr, nullptr, false, false, false, false},       // off: every yield unwinds
    {"1", "0", nullptr, false, false, false, false},           // ORVIK_LLE_BOUNCE=0 turns them off too
    {nullptr, "1", nullptr, true, true, true, true},
    {nullptr, nullptr, "aot,poll", true, true, false, false},  // interpreter sites only
    {nullptr, nullptr, "interp", true, false, true, true},
};

TEST_F(Fiber, SwitchesTurnFibersOrSitesOff) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const SwitchCase& c : k_switches) {
        EXPECT_EXIT(
            {
                unsetenv("ZEP_FIBER");
                unsetenv("ORVIK_LLE_BOUNCE");
                unsetenv("ZEP_FIBER_OFF");
                if (c.zep_fiber) setenv("ZEP_FIBER", c.zep_fiber, 1);
                if (c.lle_bounce) setenv("ORVIK_LLE_BOUNCE", c.lle_bounce, 1);
                if (c.fiber_off) setenv("ZEP_FIBER_OFF", c.fiber_off, 1);
                static const SwitchCase* row;
                static int code;
                row = &c;
                code = 0;
                native_regs();
                g_bridge.main_loop = [](CpuRegs* r, uint32_t) -> int32_t {
                    if (fiber_on_fiber() != row->on_fiber) code |= 1;
                    // A poll site in a JSR-entered routine hands over to the
                    // interpreter only where poll sites are allowed.
                    r->hrv = HRV_JSR;
                    if ((fiber_poll_point(r, 0x8000) != -1) != row->poll_allowed) code |= 8;
                    r->hrv = 0;
                    const bool aot = fiber_suspend(r, 0x8010) == 0;
                    if (aot != row->aot_suspends) code |= 2;
                    if (!aot) {
                        const bool interp = fiber_suspend_interp(r, 0x8020) == 0;
                        if (interp != row->interp_suspends) code |= 4;
                    }
                    return 1;
                };
                // Resume until the run ends (each suspension comes back once).
                uint32_t pc = 0x8000;
                for (int k = 0; k < 4 && fiber_run_main_loop(&g_cpu, pc) == 1 && fiber_state() == FIBER_SUSPENDED; ++k)
                    pc = g_bridge.deadline_log.back().first;
                std::exit(code);
            },
            ::testing::ExitedWithCode(0), "")
            << "ZEP_FIBER=" << (c.zep_fiber ? c.zep_fiber : "(unset)")
            << " ORVIK_LLE_BOUNCE=" << (c.lle_bounce ? c.lle_bounce : "(unset)")
            << " ZEP_FIBER_OFF=" << (c.fiber_off ? c.fiber_off : "(unset)");
    }
}

}  // namespace
