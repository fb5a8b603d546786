// What the audio unit reads and writes of the console core and the port. The
// console core and the frontend provide these; each is safe to call before
// boot (no system object).
#pragma once

#include <cstdint>

// True once the system object exists.
bool apu_host_system_exists();
// The system object's owed APU cycles (`Snes::apu_owed`), null without one.
double* apu_host_apu_owed();
// `snes_apu_run_owed` on the system object (nothing without one).
void apu_host_run_owed();
// The bus's CPU touch counter (raised by 256 per counted I/O access).
uint64_t apu_host_touch_counter();
// The console core's frame counter (`frame_counter`).
uint32_t apu_host_frame_counter();
// The core's frame-started flag: guest-clock APU sync is active while set.
bool apu_host_clock_sync();
// The interpreter bridge's APU-timing flag: set while the bridge runs guest
// code and has taken over APU timing.
bool apu_host_bridge_apu_timing();

// The port's audio lock hooks (empty in this port).
void audio_lock();
void audio_unlock();
