// The board's links to guest code execution and the mod system, installed
// before main with recording answers (the bus-timing flag and the plugin's
// RAM size are the recording fake's), so that the console core's own tests
// run without those layers linked in.
#include <cstdint>

#include "core/exec_link.h"
#include "core/shell_link.h"
#include "fakes.h"

namespace {

int32_t bus_timing_active() { return g_fake.bus_timing_active; }
int64_t flush_threshold() { return 1024; }
uint32_t mods_sram() { return g_fake.mods_sram; }

struct Install {
    Install() {
        CoreExecLink exec = {};
        exec.bus_timing_active = bus_timing_active;
        exec.apu_flush_threshold = flush_threshold;
        core_set_exec_link(&exec);
        CoreModsLink mods = {};
        mods.requested_sram_size = mods_sram;
        core_set_mods_link(&mods);
    }
};
const Install s_install;

}  // namespace
