// Inert stand-ins for the interpreter bridge's services (the bus-timing flag
// is the recording fake's), so that the console core's own tests run
// without guest code execution linked in.
#include <cstdint>

#include "core/exec_services.h"

uint32_t interp_current_pc = 0;

int32_t bridge_interp_active() { return 0; }
void lle_apu_flush_pending() {}
int64_t lle_apu_flush_threshold() { return 1024; }
uint64_t lle_apu_owed_cycles() { return 0; }
void bridge_set_yield_deadline(uint64_t) {}
uint64_t bridge_yield_deadline() { return 0; }
int32_t yield_deadline_armed() { return 0; }
void mark_deadline_fired() {}
void dispatch_install_tables(const DispatchRow*, uint32_t, const RamGuardRow*, uint32_t) {}
const char* dispatch_fallback_reason(uint32_t, uint8_t) { return "exact_entry_unavailable"; }
