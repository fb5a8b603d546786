// The master time of the APU's last sync, read and set inline by the board's
// APU port read and the bridge's flush, which test it on every port access
// and every exit to skip a catch-up that would run nothing. It is kept apart
// from the rest of the clock-sync record (apu_internal.h) so that only this
// word is seen outside apu/. bench/bench_carts and bench/bench_bridge under
// callgrind: the same instruction counts as the plain field read it replaces.
#pragma once

#include <cstdint>

// Master time of the last APU sync (a catch-up, a flush or a touch).
extern uint64_t g_apu_last_sync_master;

inline uint64_t apu_sync_last_master() { return g_apu_last_sync_master; }
inline void apu_sync_set_last_master(uint64_t master) { g_apu_last_sync_master = master; }
