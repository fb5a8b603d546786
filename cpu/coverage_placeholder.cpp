// Placeholder until coverage capture is built: capture is off, so no site is
// observed, no outcome recorded and no checkpoint taken.
#include "cpu/bridge_internal.h"

int32_t coverage_enabled() { return 0; }
void coverage_count_tier_hit() {}
int32_t coverage_observe_site(uint32_t, uint32_t, uint8_t, uint8_t, int32_t) { return -1; }
void coverage_site_outcome(uint32_t, uint32_t, uint8_t, uint8_t, int32_t) {}
void coverage_record_cpu_cost(uint32_t, uint8_t, uint8_t, uint32_t) {}
void coverage_checkpoint_tick_interp() {}
