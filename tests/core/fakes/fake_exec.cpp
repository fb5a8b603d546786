// The board's links to guest code execution and the mod system, installed
// before main with recording answers (the bus-timing flag, the plugin's RAM
// size and the coverage calls are the recording fake's), so that the console
// core's own tests run without those layers linked in.
#include <cstdint>
#include <string>

#include "core/exec_link.h"
#include "core/shell_link.h"
#include "fakes.h"

namespace {

int32_t bus_timing_active() { return g_fake.bus_timing_active; }
int64_t flush_threshold() { return 1024; }
const char* fallback_reason(uint32_t, uint8_t) { return "exact_entry_unavailable"; }
void begin_capture(const char* sha, const char* id, const char* digest, const char* mapper) {
    g_fake.coverage.push_back(std::string("begin:") + sha + "|" + id + "|" + digest + "|" + mapper);
}
void generation_digest(const char* d) { g_fake.coverage.push_back(std::string("gen:") + d); }
uint32_t mods_sram() { return g_fake.mods_sram; }

struct Install {
    Install() {
        CoreExecLink exec = {};
        exec.bus_timing_active = bus_timing_active;
        exec.apu_flush_threshold = flush_threshold;
        exec.fallback_reason = fallback_reason;
        exec.coverage_begin_capture = begin_capture;
        exec.coverage_set_generation_digest = generation_digest;
        core_set_exec_link(&exec);
        CoreModsLink mods = {};
        mods.requested_sram_size = mods_sram;
        core_set_mods_link(&mods);
    }
};
const Install s_install;

}  // namespace
