// Installs the host shell's pieces that the layers below call, before main:
// its trace hooks and frame dump into the board, its run-ahead query into the
// audio unit. Programs link this unit whole (zep_runtime).
#include "apu/apu_host.h"
#include "core/shell_link.h"
#include "host/host_log.h"
#include "host/runahead.h"
#include "host/trace_hooks.h"

namespace {

void framedump(uint32_t frame, const uint8_t* wram) {
    if (g_framedump_hook) g_framedump_hook(frame, wram);
}

void log_line(const char* text) { host_log("%s", text); }

const CoreTraceLink k_trace = {trace_hook_line, trace_hook_frame, trace_hook_interp, framedump, log_line};

struct Install {
    Install() {
        core_set_trace_link(&k_trace);
        apu_set_runahead_query(runahead_active);
    }
};
const Install s_install;

}  // namespace
