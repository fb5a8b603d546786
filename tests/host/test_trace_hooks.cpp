// The trace hooks are empty and the DMA-event probe is disabled; what the
// callers rely on is that they accept every value and report nothing.
#include <gtest/gtest.h>

#include "core/shell_link.h"
#include "host/framedump.h"
#include "host/trace_hooks.h"

namespace {

// The host installs its hooks into the board at start-up: the board's frame
// dump reaches the host's slot while one is set, and nothing otherwise.
TEST(TraceHooks, BoardFrameDumpReachesTheHostSlot) {
    struct Seen {
        int calls = 0;
        uint32_t frame = 0;
        const uint8_t* wram = nullptr;
    };
    static Seen seen;
    seen = Seen{};
    static uint8_t wram[16];
    const FramedumpHook wired = trace_framedump_hook();
    EXPECT_EQ(wired, framedump_frame_hook);  // installed at wiring, writes once armed
    trace_set_framedump_hook(nullptr);
    core_trace_framedump(1, wram);  // an empty slot: nothing to call
    trace_set_framedump_hook([](uint32_t frame, const uint8_t* ram) {
        ++seen.calls;
        seen.frame = frame;
        seen.wram = ram;
    });
    core_trace_framedump(0xFFFFFFFFu, wram);
    trace_set_framedump_hook(nullptr);
    core_trace_framedump(2, wram);
    trace_set_framedump_hook(wired);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.frame, 0xFFFFFFFFu);
    EXPECT_EQ(seen.wram, wram);
}

TEST(TraceHooks, DisabledDmaProbeReportsNothing) {
    ProbeDmaEvent events[4] = {};
    uint8_t evicted = 1;
    EXPECT_EQ(probe_dma_events(10, events, 4, &evicted), 0u);
    EXPECT_EQ(evicted, 0);
    EXPECT_EQ(probe_dma_events(10, nullptr, 0, nullptr), 0u);
}

}  // namespace
