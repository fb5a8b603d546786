// The runtime values the audio unit reads of the console core.
#include "apu/apu_host.h"

#include "core/bus.h"
#include "core/exec_services.h"
#include "core/runtime.h"
#include "core/snes.h"

bool apu_host_system_exists() { return g_snes != nullptr; }
double* apu_host_apu_owed() { return g_snes ? &g_snes->apu_owed : nullptr; }
void apu_host_run_owed() {
    if (g_snes) snes_apu_run_owed(g_snes);
}
uint64_t apu_host_touch_counter() { return bus_counters()->io; }
uint32_t apu_host_frame_counter() { return frame_counter; }
// Guest-clock APU synchronisation runs from the first frame start until a
// reset clears the frame-started flag.
bool apu_host_clock_sync() { return frame_started != 0; }
// Set while the bridge interprets guest code: its own bus timing keeps the
// APU in step, so the pre-frame touch bookkeeping stands aside.
bool apu_host_bridge_apu_timing() { return bridge_interp_active() != 0; }
