// What the audio unit needs of the console around it. The console board
// installs the link at boot (before that, and in programs without a board,
// the do-nothing answers hold: no system object, nothing owed, guest-clock
// sync off, master time 0); the host shell installs the run-ahead query.
#pragma once

#include <cstdint>

struct ApuHostLink {
    bool (*system_exists)(void* user);
    double* (*apu_owed)(void* user);         // the board's owed APU cycles, null without a system
    void (*run_owed)(void* user);            // runs the APU by the board's owed cycles
    uint64_t (*touch_counter)(void* user);   // the bus's CPU touch counter (256 per counted I/O access)
    uint32_t (*frame_counter)(void* user);   // frames started since reset
    bool (*clock_sync)(void* user);          // guest-clock sync is active (a frame has started)
    bool (*bridge_apu_timing)(void* user);   // the bridge runs guest code and times the APU itself
    uint64_t (*master_time)(void* user);     // the S-CPU's master clock now
    void* user;
};

// Copies the link; null entries keep their do-nothing answers.
void apu_set_host_link(const ApuHostLink* link);
// 1 while run-ahead replays frames (then the APU skips its frame sync); null
// clears it.
void apu_set_runahead_hook(int (*active)());
