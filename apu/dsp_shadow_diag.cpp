// The shadow mixer's switch. Unlike the cached on/off switches it is looked
// at for every Dsp created, and only the single digit 0 turns it off: "00"
// and an empty value arm it.
#include <cstdlib>
#include <cstring>

#include "apu/dsp_shadow.h"
#include "apu/apu_internal.h"
#include "core/util/env_switch.h"

namespace {
const EnvSwitch s_shadow = {"ORVIK_AUDIO_SHADOW", EnvKind::value, "off",
                      "anything but the single digit 0 arms the shadow mixer; read for each S-DSP created"};
}  // namespace

bool dsp_shadow_env_armed() {
    const char* v = env_text(&s_shadow);
    return v && strcmp(v, "0") != 0;
}
