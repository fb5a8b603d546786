// The run layer's environment switches: the frame runner's traces, its
// frame-rate line and the multitap choice at power-on. Each is read on first
// use through core/env_switch.h, after main has applied the command line.
#include "core/run/run_internal.h"

RunSwitches g_run_sw = {
    .phase_ms = {"ORVIK_PHASE_MS", EnvKind::present, "off", "time the frame's APU sync"},
    .fps = {"ORVIK_FPS", EnvKind::present, "off", "print the frame rate once a second"},
    .wram_trace_file = {"ORVIK_WRAM_TRACE_FILE", EnvKind::value, "unset",
                        "path: per-frame work-RAM changes appended as JSON lines"},
    .apuram_trace_file = {"ORVIK_APURAM_TRACE_FILE", EnvKind::value, "unset",
                          "path: per-frame audio-RAM changes appended as JSON lines"},
    .dspreg_trace_file = {"ORVIK_DSPREG_TRACE_FILE", EnvKind::value, "unset",
                          "path: per-frame S-DSP register changes appended as JSON lines"},
    .dspout = {"ORVIK_DSPOUT", EnvKind::value, "unset", "path: the S-DSP's raw stereo output"},
    .multitap = {"SNES_MULTITAP", EnvKind::value, "off", "off|none|0, port1|1, port2|2, both|8: the multitap ports"},
};

const char* run_env_wram_trace_file() { return env_text(&g_run_sw.wram_trace_file); }
const char* run_env_apuram_trace_file() { return env_text(&g_run_sw.apuram_trace_file); }
const char* run_env_dspreg_trace_file() { return env_text(&g_run_sw.dspreg_trace_file); }
const char* run_env_dspout() { return env_text(&g_run_sw.dspout); }
const char* run_env_multitap() { return env_text(&g_run_sw.multitap); }
