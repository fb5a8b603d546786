// The frame watchdog of the routine contract. Translated routines call
// `WatchdogCheck` (cpu/routine.h) at every entry and after every call that
// returns normally; the call stack arms the watchdog at a frame start, and
// the frame runner above hands it the frame's return point. Main thread only.
#pragma once

#include <csetjmp>
#include <cstdint>

// Arms the frame watchdog at the start of a frame.
void watchdog_arm();
// The frame runner's return point for the duration of `frame_entry` (null
// outside it).
void watchdog_set_return(std::jmp_buf* point);
// Leaves the stuck frame: back to the return point. Only valid on the host
// stack (the main-loop fiber switches to the host before it calls this).
[[noreturn]] void watchdog_jump();
// Processor-time limit of one frame, in seconds.
constexpr double WATCHDOG_LIMIT_S = 5.0;
constexpr int32_t WATCHDOG_CHECK_INTERVAL = 10000;
