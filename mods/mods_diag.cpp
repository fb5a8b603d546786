// The mod system's environment hand-off. It declares no switch of its own:
// ORVIK_MSU1 is the audio unit's (apu/apu_diag.cpp), which the launch sets
// for an enabled MSU-1 pack.
#include "mods/mods_edit.h"

const char* const MODS_MSU1_ENV = "ORVIK_MSU1";
