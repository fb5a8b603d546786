// The switches of the idle detectors and the decompression fast paths. Each
// on/off one is read once, on first use, through core/env_switch.h.
#include "cpu/fast_path_diag.h"

const FastPathSwitches g_fast_path_sw = {
    .no_d9ff = {"ORVIK_NO_D9FF", EnvKind::flag, "off", "the D9 wait is interpreted, not skipped"},
    .no_vblank_ff = {"ORVIK_NO_VBLANK_FF", EnvKind::flag, "off", "no vertical-blank skip"},
    .vff_log = {"ORVIK_VFF_LOG", EnvKind::flag, "off", "\"[VFF] entry\" and \"[VFF] fire\" lines on stderr"},
    .interp_noapu = {"ORVIK_INTERP_NOAPU", EnvKind::present, "off", "a skip's APU cycles are dropped, not paid"},
    .native_decomp = {"ZEP_NATIVE_DECOMP", EnvKind::value, "as ORVIK_LLE_BOUNCE",
                      "set and non-empty: \"0...\" turns the decompression fast paths off, anything else on"},
    .lle_bounce = {"ORVIK_LLE_BOUNCE", EnvKind::default_on, "on",
                   "with ZEP_NATIVE_DECOMP unset or empty, \"0...\" turns the fast paths off too"},
};

const char* fast_path_env_native_decomp() { return env_text(&g_fast_path_sw.native_decomp); }
bool fast_path_env_lle_bounce_now() { return env_now(&g_fast_path_sw.lle_bounce); }
