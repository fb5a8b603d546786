// Helpers shared inside core/run/ only.
#pragma once

#include "core/util/env_switch.h"

// The run layer's environment switches, declared with their forms, defaults
// and meanings in run_diag.cpp. Working files read them through the accessors.
struct RunSwitches {
    EnvSwitch phase_ms, fps, wram_trace_file, apuram_trace_file, dspreg_trace_file, dspout, multitap;
};
extern RunSwitches g_run_sw;

inline bool run_env_phase_ms() { return env_on(&g_run_sw.phase_ms); }
inline bool run_env_fps() { return env_on(&g_run_sw.fps); }
const char* run_env_wram_trace_file();
const char* run_env_apuram_trace_file();
const char* run_env_dspreg_trace_file();
const char* run_env_dspout();
const char* run_env_multitap();
