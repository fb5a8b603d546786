// Wires guest code execution into the layers below it: the board's bus,
// scheduler and logs reach the bridge only through its exec link, and the
// SA-1's interpreter reports its costs to coverage capture.
#include "cpu/cpu_wire.h"

#include "coproc/sa1.h"
#include "core/exec_link.h"
#include "cpu/bridge.h"
#include "cpu/coverage.h"
#include "cpu/varn_stack.h"

namespace {

void flush_pending() { lle_apu_flush_pending(); }
uint32_t interp_pc() { return interp_current_pc; }
const char* routine_name() { return current_routine_name ? current_routine_name : "(none)"; }

const CoreExecLink k_link = {
    .bus_timing_active = interp_bus_timing_active,
    .interp_active = bridge_interp_active,
    .apu_flush_pending = flush_pending,
    .apu_flush_threshold = lle_apu_flush_threshold,
    .set_yield_deadline = bridge_set_yield_deadline,
    .yield_deadline = bridge_yield_deadline,
    .yield_deadline_armed = yield_deadline_armed,
    .mark_deadline_fired = mark_deadline_fired,
    .interp_pc = interp_pc,
    .routine_name = routine_name,
};

// The SA-1's own interpreter reports its instructions' costs too.
bool sa1_capture_active() { return coverage_enabled() != 0; }
void sa1_record_cost(int processor, uint32_t pc24, int mode, int e, int cycles) {
    coverage_record_cost(uint8_t(processor), pc24, uint8_t(mode), uint8_t(e), uint32_t(cycles < 1 ? 1 : cycles));
}
const Sa1CoverageLink k_sa1_coverage = {sa1_capture_active, sa1_record_cost};

}  // namespace

void cpu_wire() {
    core_set_exec_link(&k_link);
    sa1_set_coverage_link(&k_sa1_coverage);
}
