// Placeholder until the bridge diagnostics, idle detectors and coverage capture are built
//
// Inert, weak versions of the neighbours' entry points that the bridge
// calls: the real definitions replace them as soon as they are linked in.
// Each answers as its real form does when it is switched off: no ring is
// written, no detector fires, capture is off, the
// fiber never suspends.
#include "cpu/bridge_internal.h"

#define ZEP_PLACEHOLDER __attribute__((weak))

ZEP_PLACEHOLDER void interp_edge_record(uint32_t, uint32_t, uint8_t, uint8_t, uint16_t) {}
ZEP_PLACEHOLDER void interp_recent_record(uint32_t, uint32_t, uint16_t, uint8_t) {}
ZEP_PLACEHOLDER uint64_t edge_log_count() { return 0; }
ZEP_PLACEHOLDER int32_t edge_log_get(uint64_t, EdgeLogEntry*) { return 0; }
ZEP_PLACEHOLDER const char* edge_kind_name(uint32_t) { return "?"; }
ZEP_PLACEHOLDER int32_t lle_is_interp_target(uint32_t) { return 0; }
ZEP_PLACEHOLDER int32_t lle_bounce_enabled() { return 1; }


ZEP_PLACEHOLDER void bridge_detectors_clear(BridgeRun*) {}
ZEP_PLACEHOLDER int32_t bridge_detect_scheduler(BridgeRun*) { return 0; }
ZEP_PLACEHOLDER int32_t bridge_detect_nested(BridgeRun*) { return 0; }
ZEP_PLACEHOLDER int32_t bridge_detect_poll(BridgeRun*) { return 0; }

ZEP_PLACEHOLDER int32_t coverage_enabled() { return 0; }
ZEP_PLACEHOLDER void coverage_count_tier_hit() {}
ZEP_PLACEHOLDER int32_t coverage_observe_site(uint32_t, uint32_t, uint8_t, uint8_t, int32_t) { return -1; }
ZEP_PLACEHOLDER void coverage_site_outcome(uint32_t, uint32_t, uint8_t, uint8_t, int32_t) {}
ZEP_PLACEHOLDER void coverage_record_cpu_cost(uint32_t, uint8_t, uint8_t, uint32_t) {}
ZEP_PLACEHOLDER void coverage_checkpoint_tick_interp() {}

