// The execution layer's environment switches (the bridge, its loop and bus,
// fibers, the call-stack tracker, interpreted targets and the execution
// policy), declared with their forms, defaults and meanings in
// bridge_diag.cpp. Working files read them through these accessors; the
// on/off ones that take `cache` keep it in the caller's own switch block,
// where a reset for tests or a hot loop already holds it.
#pragma once

#include "core/util/env_switch.h"

struct BridgeSwitches {
    EnvSwitch fiber, lle_bounce, fiber_off, fiber_stats, fiber_log;
    EnvSwitch resume_bounce, jmp_bounce, no_pollgate, wlog_state, offrails_stderr, interp_step_cap;
    EnvSwitch interp_noapu, regwrite_diag, apu_port_diag, lle_apu_flush_thresh;
    EnvSwitch trap_yield, deadline_diag, wlog_interp_target;
    EnvSwitch wlog_func_prefix, stack_cap_abort, trap_ancestor, trap_ancestor_frames;
    EnvSwitch lle_interp_target, lle_interp_target_file;
    EnvSwitch ibrwatch, ibrwatch_frame, interp_pctrace, interp_dtrace, xce_trace, c2watch, trap_badpb;
    EnvSwitch cyc_watch, interp_trace, yield_diag, yield_stack_diag;
    EnvSwitch execution_mode, force_floor;
};
extern const BridgeSwitches g_bridge_sw;

// fiber.cpp, once per process
bool bridge_env_fiber();
bool bridge_env_lle_bounce_now();
const char* bridge_env_fiber_off();
bool bridge_env_fiber_stats();
const char* bridge_env_fiber_log();
// bridge_loop.cpp
inline bool bridge_env_resume_bounce(int* cache) { return env_on_cached(&g_bridge_sw.resume_bounce, cache); }
inline bool bridge_env_jmp_bounce(int* cache) { return env_on_cached(&g_bridge_sw.jmp_bounce, cache); }
inline bool bridge_env_no_pollgate(int* cache) { return env_on_cached(&g_bridge_sw.no_pollgate, cache); }
inline bool bridge_env_wlog_state(int* cache) { return env_on_cached(&g_bridge_sw.wlog_state, cache); }
inline bool bridge_env_offrails_stderr(int* cache) { return env_on_cached(&g_bridge_sw.offrails_stderr, cache); }
const char* bridge_env_interp_step_cap();
// bridge_bus.cpp
inline bool bridge_env_interp_noapu(int* cache) { return env_on_cached(&g_bridge_sw.interp_noapu, cache); }
inline bool bridge_env_regwrite_diag(int* cache) { return env_on_cached(&g_bridge_sw.regwrite_diag, cache); }
inline bool bridge_env_apu_port_diag(int* cache) { return env_on_cached(&g_bridge_sw.apu_port_diag, cache); }
const char* bridge_env_lle_apu_flush_thresh();
// bridge_yield.cpp, bridge_entry.cpp
const char* bridge_env_trap_yield();
inline bool bridge_env_deadline_diag(int* cache) { return env_on_cached(&g_bridge_sw.deadline_diag, cache); }
const char* bridge_env_wlog_interp_target();
// varn_stack.cpp, varn_calls.cpp
const char* bridge_env_wlog_func_prefix();
inline bool bridge_env_stack_cap_abort(int* cache) { return env_on_cached(&g_bridge_sw.stack_cap_abort, cache); }
const char* bridge_env_trap_ancestor();
const char* bridge_env_trap_ancestor_frames();
// interp_targets.cpp
const char* bridge_env_lle_interp_target();
const char* bridge_env_lle_interp_target_file();
inline bool bridge_env_lle_bounce(int* cache) { return env_on_cached(&g_bridge_sw.lle_bounce, cache); }
// bridge_traces.cpp
const char* bridge_env_ibrwatch();
const char* bridge_env_ibrwatch_frame();
const char* bridge_env_interp_pctrace();
inline bool bridge_env_interp_dtrace(int* cache) { return env_on_cached(&g_bridge_sw.interp_dtrace, cache); }
inline bool bridge_env_xce_trace(int* cache) { return env_on_cached(&g_bridge_sw.xce_trace, cache); }
inline bool bridge_env_c2watch(int* cache) { return env_on_cached(&g_bridge_sw.c2watch, cache); }
inline bool bridge_env_trap_badpb(int* cache) { return env_on_cached(&g_bridge_sw.trap_badpb, cache); }
const char* bridge_env_cyc_watch();
inline bool bridge_env_interp_trace(int* cache) { return env_on_cached(&g_bridge_sw.interp_trace, cache); }
inline bool bridge_env_yield_diag(int* cache) { return env_on_cached(&g_bridge_sw.yield_diag, cache); }
inline bool bridge_env_yield_stack_diag(int* cache) { return env_on_cached(&g_bridge_sw.yield_stack_diag, cache); }
// exec_policy.cpp, read once per decision
const char* bridge_env_execution_mode();
bool bridge_env_force_floor();
