// The switches of the idle detectors and the decompression fast paths,
// declared with their forms, defaults and meanings in fast_path_diag.cpp
// (the poll gate's ORVIK_NO_POLLGATE belongs to the bridge loop). The on/off
// accessors keep their cache in the caller's switch block.
#pragma once

#include "core/util/env_switch.h"

struct FastPathSwitches {
    EnvSwitch no_d9ff, no_vblank_ff, vff_log, interp_noapu, native_decomp, lle_bounce;
};
extern const FastPathSwitches g_fast_path_sw;

inline bool fast_path_env_no_d9ff(int* cache) { return env_on_cached(&g_fast_path_sw.no_d9ff, cache); }
inline bool fast_path_env_no_vblank_ff(int* cache) { return env_on_cached(&g_fast_path_sw.no_vblank_ff, cache); }
inline bool fast_path_env_vff_log(int* cache) { return env_on_cached(&g_fast_path_sw.vff_log, cache); }
inline bool fast_path_env_interp_noapu(int* cache) { return env_on_cached(&g_fast_path_sw.interp_noapu, cache); }
const char* fast_path_env_native_decomp();
bool fast_path_env_lle_bounce_now();
