// The trace hooks are empty and the DMA-event probe is disabled; what the
// callers rely on is that they accept every value and report nothing.
#include <gtest/gtest.h>

#include "host/trace_hooks.h"

namespace {

TEST(TraceHooks, AcceptEveryValue) {
    trace_hook_line(0, 0, 0, 0, 0, 0);
    trace_hook_line(7, 1, 0xFF, 0xFFFF, 0xFF, 0);  // count 0 means 65536
    trace_hook_frame(0);
    trace_hook_frame(0xFFFFFFFFu);
    trace_hook_interp(0);
    trace_hook_interp(1);
    EXPECT_EQ(g_framedump_hook, nullptr);  // nothing installs the frame dump
}

TEST(TraceHooks, DisabledDmaProbeReportsNothing) {
    ProbeDmaEvent events[4] = {};
    uint8_t evicted = 1;
    EXPECT_EQ(probe_dma_events(10, events, 4, &evicted), 0u);
    EXPECT_EQ(evicted, 0);
    EXPECT_EQ(probe_dma_events(10, nullptr, 0, nullptr), 0u);
}

}  // namespace
