// Wires the board into the chips below it: its answers to the audio unit's
// host link, and the picture unit's view of the system object. Both are
// installed whenever a system object is created.
#include "apu/apu_host.h"
#include "ppu/ppu.h"

#include "core/bus.h"
#include "core/core_internal.h"
#include "core/exec_link.h"
#include "core/frame_marks.h"
#include "core/snes.h"
#include "core/cpu_regs.h"

namespace {

bool system_exists(void*) { return g_snes != nullptr; }
double* apu_owed(void*) { return g_snes ? &g_snes->apu_owed : nullptr; }
void run_owed(void*) {
    if (g_snes) snes_apu_run_owed(g_snes);
}
uint64_t touch_counter(void*) { return bus_counters()->io; }
uint32_t frames(void*) { return frame_counter; }
// Guest-clock APU synchronisation runs from the first frame start until a
// reset clears the frame-started flag.
bool clock_sync(void*) { return frame_started != 0; }
// Set while the bridge interprets guest code: its own bus timing keeps the
// APU in step, so the pre-frame touch bookkeeping stands aside.
bool bridge_apu_timing(void*) { return g_exec.interp_active() != 0; }
uint64_t master_time(void*) { return g_cpu.master; }

}  // namespace

void core_wire_apu() {
    static const ApuHostLink k_link = {system_exists, apu_owed,          run_owed,    touch_counter, frames,
                                       clock_sync,    bridge_apu_timing, master_time, nullptr};
    apu_set_host_link(&k_link);
}

void core_wire_ppu(Snes* s) {
    PpuSystemLink link{};
    link.ppu = s->ppu;
    link.vline = &s->vline;
    link.hpos = &s->hpos;
    link.frame = reinterpret_cast<const int32_t*>(&frame_counter);
    ppu_set_system_link(&link);
}
