// Shared by the preset loader and the chain renderer.
#pragma once

#include "frontend/port_hooks.h"
#include "frontend/shader_preset.h"

[[noreturn]] inline void shader_fatal_oom() { fatal("memory allocation failed"); }

// Looks up pass `index`'s uniform and attribute locations (its program in
// use) and sets MVPMatrix. Returns how many earlier frames the pass reads.
int shader_pass_locate(ShaderPreset* preset, int index);
