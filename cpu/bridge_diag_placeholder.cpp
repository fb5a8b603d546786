// Placeholder until the bridge diagnostics (edge ring, recent-instruction
// ring, interpreter targets) are built: no ring is written, no target is
// forced onto the interpreter, bounces stay enabled.
#include "cpu/bridge_internal.h"

void interp_edge_record(uint32_t, uint32_t, uint8_t, uint8_t, uint16_t) {}
void interp_recent_record(uint32_t, uint32_t, uint16_t, uint8_t) {}
uint64_t edge_log_count() { return 0; }
int32_t edge_log_get(uint64_t, EdgeLogEntry*) { return 0; }
const char* edge_kind_name(uint32_t) { return "?"; }
int32_t lle_is_interp_target(uint32_t) { return 0; }
int32_t lle_bounce_enabled() { return 1; }
