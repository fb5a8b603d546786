// DSP-1 environment switches, each read once.
#include <cstdlib>

#include "coproc/dsp1_internal.h"
#include "core/env_switch.h"

bool dsp1_timing_trace_on() {
    static int cached = -1;
    if (cached < 0) {
        const char* v = env_value("ORVIK_DSP1_TIMING_TRACE");
        cached = v && v[0] == '1' ? 1 : 0;
    }
    return cached == 1;
}

// The firmware path the user named; an empty value counts as unset.
const char* dsp1_rom_env() {
    const char* v = env_value("ORVIK_DSP1_ROM");
    return v && v[0] ? v : nullptr;
}
