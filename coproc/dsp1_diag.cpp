// DSP-1 environment switches, each read once.
#include <cstdlib>

#include "coproc/dsp1_internal.h"
#include "core/util/env_switch.h"

static const EnvSwitch k_timing_trace = {"ORVIK_DSP1_TIMING_TRACE", EnvKind::value, "off",
                                         "\"1...\": trace the DSP-1's command timing, read once"};
static const EnvSwitch k_rom = {"ORVIK_DSP1_ROM", EnvKind::value, "unset",
                                "path: the DSP-1 firmware; empty: unset"};

bool dsp1_timing_trace_on() {
    static int cached = -1;
    if (cached < 0) {
        const char* v = env_text(&k_timing_trace);
        cached = v && v[0] == '1' ? 1 : 0;
    }
    return cached == 1;
}

// The firmware path the user named; an empty value counts as unset.
const char* dsp1_rom_env() {
    const char* v = env_text(&k_rom);
    return v && v[0] ? v : nullptr;
}
