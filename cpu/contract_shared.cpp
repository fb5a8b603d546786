// Values that translated code shares with the runtime.
#include "cpu/routine.h"

// Holds the hook pointer and the table of runtime functions that translated code uses.
PcHookFn pc_hook = nullptr;

namespace {

// Filled by position, so the order must match RoutineLink's members.
constexpr RoutineLink k_real_link = {
    bus_read8,          bus_read16,          bus_write8,          bus_write16,
    bus_peek8,          bus_memsel,          deadline_check,      routine_entry_hook,
    WatchdogCheck,      fiber_suspend,       trap_yield,          bridge_sched_active,
    fiber_poll_point,   dispatch_pc24,       dispatch_call,       has_compiled_entry,
    interp_continue,    interp_jump,         interp_at_return_target, interp_call,
    interp_run_routine, interp_indirect_dispatch, bounce_owner_frame, bounce_return_crosses_owner,
};

}  // namespace

RoutineLink g_routine_link = k_real_link;

// The table is copied, so the caller's need not outlive the call; null restores the real
// functions.
void routine_set_link(const RoutineLink* link) { g_routine_link = link ? *link : k_real_link; }
