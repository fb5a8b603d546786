#include "apu_fake_host.h"

#include "apu/apu.h"
#include "apu/apu_host.h"

FakeApuHost g_fake_host;

bool apu_host_system_exists() { return g_fake_host.system; }
double* apu_host_apu_owed() { return g_fake_host.system ? &g_fake_host.owed : nullptr; }
// Like the console core: the whole part of the debt, at most 10,000 steps.
void apu_host_run_owed() {
    g_fake_host.run_owed_calls++;
    Apu* a = apu_current();
    if (!a) return;
    if (g_fake_host.owed > 10000.0) g_fake_host.owed = 10000.0;
    const uint32_t k = static_cast<uint32_t>(g_fake_host.owed);
    for (uint32_t i = 0; i < k; i++) apu_step(a);
    g_fake_host.owed_steps += k;
    g_fake_host.owed -= k;
}
uint64_t apu_host_touch_counter() { return g_fake_host.touch_counter; }
uint32_t apu_host_frame_counter() { return g_fake_host.frame_counter; }
bool apu_host_clock_sync() { return g_fake_host.clock_sync; }
bool apu_host_bridge_apu_timing() { return g_fake_host.bridge_timing; }
void audio_lock() {
    g_fake_host.lock_depth++;
    g_fake_host.lock_calls++;
}
void audio_unlock() { g_fake_host.lock_depth--; }
#ifndef ZEP_FAKE_NO_RUNAHEAD
int runahead_active() { return g_fake_host.runahead; }
#endif
