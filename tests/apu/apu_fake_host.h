// Recording fake of the console core's runtime values for the audio tests,
// installed before main as the audio unit's host link, audio lock and
// run-ahead query.
#pragma once

#include <cstdint>

struct FakeApuHost {
    bool system = true;        // a system object exists
    double owed = 0.0;         // Snes::apu_owed
    uint64_t touch_counter = 0;
    uint32_t frame_counter = 0;
    bool clock_sync = false;   // frame-started flag
    bool bridge_timing = false;
    uint64_t master = 0;       // the S-CPU's master clock
    int runahead = 0;          // what runahead_active answers
    int run_owed_calls = 0;
    uint64_t owed_steps = 0;   // APU steps run through run_owed
    int lock_depth = 0;
    int lock_calls = 0;
};
extern FakeApuHost g_fake_host;
