// The audio unit's environment switches (the shadow mixer's own is in
// dsp_shadow_diag.cpp), read through core/env_switch.h.
#include "apu/apu_internal.h"

// Describes the unit's environment switches in one table and gives the rest of the unit small
// readers, which pass an entry to env_number or env_text. The readers supply no fallback: the
// caller picks the value for an unset switch. So the "4" of dsp_phase has to be kept equal to
// DEFAULT_DSP_PHASE in apu.cpp, the value really used.
const ApuSwitches g_apu_sw = {
    .spc_hz = {"ZEP_SPC_HZ", EnvKind::number, "1025280", "SPC700 clock rate in Hz; 0 or not a number: the default"},
    .dsp_phase = {"ZEP_DSP_PHASE", EnvKind::number, "4",
                  "S-DSP phase at reset, read once; set but empty or not a number: 0"},
    .apu_touch_cycles = {"ORVIK_APU_TOUCH_CYCLES", EnvKind::value, "256",
                         "APU cycles per counted CPU touch (strtod, positive values only)"},
    .spc_trace = {"ORVIK_SPC_TRACE", EnvKind::present, "off", "trace SPC700 instructions"},
    .audio_stats = {"ORVIK_AUDIO_STATS", EnvKind::value, "off",
                    "\"1\": audio statistics on stderr, a path: appended there, \"0\" or empty: off"},
    .msu1 = {"ORVIK_MSU1", EnvKind::value, "unset", "the MSU-1 pack base or keyword, read at each MSU-1 set-up"},
};

bool apu_env_spc_hz(uint64_t* out) { return env_number(&g_apu_sw.spc_hz, out); }
// Null here means unset, which a false from apu_env_dsp_phase cannot tell from bad text:
// dsp_phase() takes 4 for the first and 0 for the second.
const char* apu_env_dsp_phase_text() { return env_text(&g_apu_sw.dsp_phase); }
bool apu_env_dsp_phase(uint64_t* out) { return env_number(&g_apu_sw.dsp_phase, out); }
const char* apu_env_touch_cycles() { return env_text(&g_apu_sw.apu_touch_cycles); }
const char* apu_env_audio_stats() { return env_text(&g_apu_sw.audio_stats); }
const char* apu_env_msu1() { return env_text(&g_apu_sw.msu1); }
const char* msu1_env_name() { return g_apu_sw.msu1.name; }
