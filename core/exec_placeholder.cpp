// Placeholder until guest code execution is built.
// Inert versions of what the console core calls of the bridge, dispatch and
// coverage capture. They are weak so that the real definitions win as soon as
// they are linked in; this file is deleted when that subsystem lands.
#include "core/exec_services.h"

#define ZEP_PLACEHOLDER __attribute__((weak))

ZEP_PLACEHOLDER uint32_t insn_bus_cost = 0;
ZEP_PLACEHOLDER const char* current_routine_name = "(none)";
ZEP_PLACEHOLDER uint32_t cpu_opcode_pc24 = 0;

ZEP_PLACEHOLDER void native_decomp_install() {}


ZEP_PLACEHOLDER void coverage_set_ui_toggle(int32_t) {}
ZEP_PLACEHOLDER void coverage_set_flush_hook(CoverageFlushHook) {}
ZEP_PLACEHOLDER void coverage_set_entry_lookup(CoverageEntryLookup) {}
ZEP_PLACEHOLDER void coverage_begin_capture(const char*, const char*, const char*, const char*) {}
ZEP_PLACEHOLDER void coverage_set_generation_digest(const char*) {}
ZEP_PLACEHOLDER void coverage_end_capture() {}
ZEP_PLACEHOLDER int64_t coverage_checkpoint_now(const char*) { return 0; }

// The audio unit asks whether the bridge has taken over APU timing.
#include "apu/apu_host.h"
