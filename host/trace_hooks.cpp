// Empty trace hooks and the disabled debug probes. The runtime calls the
// hooks at fixed points in every run; keeping them out of line leaves one
// place to attach a timing trace without touching the callers.
#include "host/trace_hooks.h"

static FramedumpHook s_framedump_hook = nullptr;

void trace_set_framedump_hook(FramedumpHook hook) { s_framedump_hook = hook; }
FramedumpHook trace_framedump_hook() { return s_framedump_hook; }
void trace_hook_framedump(uint32_t frame, const uint8_t* wram) {
    if (s_framedump_hook) s_framedump_hook(frame, wram);
}

void trace_hook_line(uint8_t, uint8_t, uint8_t, uint16_t, uint8_t, uint16_t) {}

void trace_hook_frame(uint32_t) {}

void trace_hook_interp(uint8_t) {}

size_t probe_dma_events(uint32_t, ProbeDmaEvent*, size_t, uint8_t* evicted) {
    if (evicted) *evicted = 0;
    return 0;
}
