// The frame watchdog on a guest loop that never gives control back: after
// 5 s of processor time the frame is abandoned with the report, the failure
// flag is raised, and the next frame starts from a sound fiber and bridge.
// Slow by nature (each case burns the full limit).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/run/frame_runner.h"
#include "cpu/fiber.h"
#include "cpu/varn_stack.h"
#include "test_frame_runner_fakes.h"

namespace {

using Watchdog = FrameFixture;

struct Outcome {
    std::string err;
    int starts = 0;
};

// Frame 0 runs normally; frame 1's main loop is stuck in a translated loop
// (it calls WatchdogCheck at every iteration, as translated code does, but
// never reaches a deadline); frame 2 runs normally again.
int stuck_scenario(Outcome* out) {
    static bool stuck;
    static int* starts;
    starts = &out->starts;
    stuck = false;
    g_bridge.main_loop = [](CpuRegs* r, uint32_t pc) -> int32_t {
        ++*starts;
        if (!stuck) return fake_run_to_deadline(r, pc);
        // Mid-run bookkeeping that the abandoned code never unwinds.
        g_bridge.st.run_depth += 3;
        g_bridge.st.bounce_owner_depth = 2;
        g_bridge.st.unwind_armed = 1;
        varn_stack_push("FN_C08000_M1X1");
        varn_stack_push("FN_C08123_M1X1");
        interp_nested_enter();
        for (;;) WatchdogCheck();
    };
    int bad = 0;
    frame_entry(0);
    if (g_fail) bad |= 1;
    stuck = true;
    testing::internal::CaptureStderr();
    frame_entry(0);
    out->err = testing::internal::GetCapturedStderr();
    if (g_fail != 1) bad |= 2;
    if (frame_abandoned_count() != 1) bad |= 4;
    if (frame_counter != 2) bad |= 8;  // the abandoned frame still counts
    if (fiber_on_fiber() || fiber_state() != FIBER_IDLE) bad |= 16;
    if (g_bridge.st.run_depth || g_bridge.st.sched_depth || g_bridge.st.bounce_owner_depth || g_bridge.st.unwind_armed)
        bad |= 32;
    if (varn_stack_depth() != 0 || interp_nested_active()) bad |= 64;
    if (interrupt_depth != 0 || g_bridge.st.yield_deadline != 0) bad |= 128;
    // The next frame starts the main loop afresh and completes.
    stuck = false;
    g_fail = 0;
    const uint64_t before = g_cpu.master;
    frame_entry(0);
    const uint64_t len = g_cpu.master - before;
    if (g_fail) bad |= 256;
    if (len != 357368 && len != 357364) bad |= 512;
    if (out->starts != 3) bad |= 1024;
    return bad;
}

void expect_report(const std::string& err) {
    EXPECT_NE(err.find("\n=== WATCHDOG: Frame 1 exceeded 5."), std::string::npos) << err;
    EXPECT_NE(err.find("Game mode: 0 | WatchdogCheck calls: 10000\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Call stack (most recent first):\n  [0] FN_C08123_M1X1\n  [1] FN_C08000_M1X1\n"),
              std::string::npos)
        << err;
}

TEST_F(Watchdog, StuckFrameOnTheFiberIsAbandonedAndTheNextStartsClean) {
    Outcome out;
    EXPECT_EQ(stuck_scenario(&out), 0);
    expect_report(out.err);
    if (fibers_enabled()) {
        FiberStats st{};
        fiber_stats(&st);
        EXPECT_EQ(st.aborts, 1u) << "the stuck run is dropped";
    }
}

TEST_F(Watchdog, StuckFrameWithoutFibersIsAbandonedTheSameWay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ZEP_FIBER", "0", 1);
            Outcome out;
            const int bad = stuck_scenario(&out);
            const bool reported = out.err.find("WatchdogCheck calls: 10000") != std::string::npos;
            std::exit(bad | (reported ? 0 : 2048) | (fibers_enabled() ? 4096 : 0));
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
