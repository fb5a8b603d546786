// The frame watchdog and the per-entry DRAM-refresh accounting. Translated
// routines call `WatchdogCheck` at every entry and after every call that
// returns normally; every 10,000th call of a frame compares the frame's
// processor time with the limit and abandons the frame when it is over.
#include "cpu/watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/deadline.h"
#include "core/frame_marks.h"
#include "core/snes.h"
#include "cpu/fiber.h"
#include "cpu/routine.h"
#include "cpu/varn_stack.h"

static struct {
    bool armed;
    std::clock_t start;  // processor time at the frame start
    int32_t calls;       // since the last time comparison
    std::jmp_buf* point; // frame_entry's return point, null outside it
} s_wd;

void watchdog_arm() {
    s_wd.armed = true;
    s_wd.start = std::clock();
    s_wd.calls = 0;
}

void watchdog_set_return(std::jmp_buf* point) { s_wd.point = point; }

void watchdog_jump() {
    std::jmp_buf* p = s_wd.point;
    if (!p) {
        // Cannot happen while frame_entry runs; a stuck frame outside it has
        // nowhere to go.
        std::fprintf(stderr, "fatal: %s\n", "watchdog fired outside a frame");
        std::exit(1);
    }
    std::longjmp(*p, 1);
}

static void report(double seconds) {
    std::fprintf(stderr,
                 "\n=== WATCHDOG: Frame %d exceeded %.1fs ===\nGame mode: %d | WatchdogCheck calls: %d\n"
                 "Call stack (most recent first):\n",
                 int32_t(frame_counter), seconds, int(g_ram[0x0100]), WATCHDOG_CHECK_INTERVAL);
    const int32_t depth = varn_stack_depth();
    if (depth <= 0) {
        std::fprintf(stderr, "  (empty \xE2\x80\x94 last was %s)\n",
                     current_routine_name ? current_routine_name : "(none)");
    } else {
        for (int32_t i = 0; i < depth; ++i) {
            const char* name = varn_stack_name(depth - 1 - i);
            std::fprintf(stderr, "  [%d] %s\n", i, name ? name : "(null)");
        }
    }
    std::fprintf(stderr, "\n");
    stack_balance_audit();
    std::fflush(stderr);
}

void WatchdogCheck() {
    dram_refresh_catch_up();
    // Only inside frame_entry is there a frame to abandon; the first frame
    // after a reset is never abandoned.
    if (frame_counter == 0 || !s_wd.armed || !s_wd.point) return;
    if (++s_wd.calls < WATCHDOG_CHECK_INTERVAL) return;
    s_wd.calls = 0;
    const double seconds = double(std::clock() - s_wd.start) / 1000000.0;
    if (seconds <= WATCHDOG_LIMIT_S) return;
    report(seconds);
    s_wd.armed = false;
    // From the main-loop fiber the way back goes through the host context
    // first: a jump across stacks would leave the fiber half-run.
    if (fiber_on_fiber()) fiber_escape();
    watchdog_jump();
}
