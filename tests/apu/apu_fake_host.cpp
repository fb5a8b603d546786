/*
 * Connects the audio unit to a fake console whose answers are the fields of g_fake_host, so a test
 * sets time, debt and switches directly and reads back the call counts. The links are installed
 * during static initialisation, before main runs.
 */
#include "apu_fake_host.h"

#include "apu/apu.h"
#include "apu/apu_internal.h"  // the audio unit's own tests see its record
#include "apu/apu_host.h"
#include "core/util/audio_lock.h"

FakeApuHost g_fake_host;

namespace {

bool system_exists(void*) { return g_fake_host.system; }
double* apu_owed(void*) { return g_fake_host.system ? &g_fake_host.owed : nullptr; }
// Like the console core: the whole part of the debt, at most 10,000 steps.
void run_owed(void*) {
    g_fake_host.run_owed_calls++;
    Apu* a = apu_current();
    // Without an audio unit the call is still counted, but the debt stays.
    if (!a) return;
    // Debt above the cap is discarded, not carried over. Otherwise the fraction remains: 12.75
    // runs 12 steps and leaves 0.75.
    if (g_fake_host.owed > 10000.0) g_fake_host.owed = 10000.0;
    const uint32_t k = static_cast<uint32_t>(g_fake_host.owed);
    apu_run_clocks(a, k);
    g_fake_host.owed_steps += k;
    g_fake_host.owed -= k;
}
uint64_t touch_counter(void*) { return g_fake_host.touch_counter; }
uint32_t frame_counter(void*) { return g_fake_host.frame_counter; }
bool clock_sync(void*) { return g_fake_host.clock_sync; }
bool bridge_timing(void*) { return g_fake_host.bridge_timing; }
uint64_t master_time(void*) { return g_fake_host.master; }
void lock(void*) {
    // The depth returns to 0 when locks and unlocks balance.
    g_fake_host.lock_depth++;
    g_fake_host.lock_calls++;
}
void unlock(void*) { g_fake_host.lock_depth--; }
#ifndef ZEP_FAKE_NO_RUNAHEAD
int runahead() { return g_fake_host.runahead; }
#endif

struct Install {
    Install() {
        const ApuHostLink host = {system_exists, apu_owed,      run_owed,    touch_counter, frame_counter,
                                  clock_sync,    bridge_timing, master_time, nullptr};
        apu_set_host_link(&host);
        const AudioLockLink l = {lock, unlock, nullptr};
        audio_set_lock_link(&l);
#ifndef ZEP_FAKE_NO_RUNAHEAD
        apu_set_runahead_hook(runahead);
#endif
    }
};
const Install s_install;

}  // namespace
