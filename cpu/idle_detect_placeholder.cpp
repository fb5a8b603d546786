// Placeholder until idle detection and fast-forward are built: no detector
// fires, so the bridge always runs the guest's loops instruction by
// instruction.
#include "cpu/bridge_internal.h"

void bridge_detectors_clear(BridgeRun*) {}
int32_t bridge_detect_scheduler(BridgeRun*) { return 0; }
int32_t bridge_detect_nested(BridgeRun*) { return 0; }
int32_t bridge_detect_poll(BridgeRun*) { return 0; }
