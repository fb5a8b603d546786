// The audio unit's environment switches, each read once on first use
// through core/env_switch.h.
//
//   ZEP_SPC_HZ              number   SPC700 clock rate, default 1,025,280 (apu_sync.cpp)
//   ZEP_DSP_PHASE           number   S-DSP phase at reset, default 25; set but not a number: 0 (apu.cpp)
//   ORVIK_APU_TOUCH_CYCLES  number   APU cycles per counted CPU touch, default 256 (apu_sync.cpp)
//   ORVIK_SPC_TRACE         present  trace SPC700 instructions (spc700.cpp)
//   ORVIK_AUDIO_STATS       text     "1": statistics on stderr, a path: appended there, "0...": off (audio_trace.cpp)
//   ORVIK_AUDIO_SHADOW      text     anything but the single digit 0 arms the shadow mixer; read once
//                                    per S-DSP created, as the mixer's set-up asks (dsp_shadow_diag.cpp)
//   ORVIK_MSU1              text     the MSU-1 pack base or keyword, read at each msu1_init (msu1.cpp)
#include "core/env_switch.h"
