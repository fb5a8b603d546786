// Wires the host shell into the layers below it: its trace hooks and frame
// dump into the board, its run-ahead query into the audio unit.
#include "host/host_wire.h"

#include "apu/apu_host.h"
#include "core/shell_link.h"
#include "host/framedump.h"
#include "host/host_log.h"
#include "host/runahead.h"
#include "host/trace_hooks.h"

namespace {

void log_line(const char* text) { host_log("%s", text); }

const CoreTraceLink k_trace = {trace_hook_line, trace_hook_frame, trace_hook_interp, trace_hook_framedump, log_line};

}  // namespace

void host_wire() {
    core_set_trace_link(&k_trace);
    trace_set_framedump_hook(framedump_frame_hook);
    apu_set_runahead_hook(runahead_active);
}
