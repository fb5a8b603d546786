// Frontend-internal: what the frontend calls of the console core beyond its
// public headers, and the entry the program's main hands over to.
#pragma once

#include <cstdint>

#include "core/runtime.h"
#include "core/snes.h"

// The port's callbacks of this build, provided by the console core and its
// frame runner.
void port_on_boot();
void port_run_frame();
void port_render_frame();
void port_reset();

// One emulated frame: pad 1 in bits 0-11, pad 2 in bits 12-23.
void frame_entry(uint32_t pad);

// The frontend's whole life; zep_sdl's main only calls this.
int frontend_main(int argc, char** argv);
