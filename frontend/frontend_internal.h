// Frontend-internal: what the frontend calls of the console core beyond its
// public headers, and the entry the program's main hands over to.
#pragma once

#include <cstdint>

#include "core/util/env_switch.h"
#include "core/run/runtime.h"
#include "core/snes.h"

// Frame runner (frame_entry, the port callbacks and the scheduling values
// state files keep), save states, the main-loop fiber and the interpreter's
// pre-opcode hooks (the polled-input feed).
#include "core/run/frame_runner.h"
#include "core/run/savestate.h"
#include "cpu/fiber.h"
#include "cpu/pre_opcode_hooks.h"

// The frontend's whole life; zep_sdl's main only calls this.
int frontend_main(int argc, char** argv);

// ZEP_SDL_INI, declared in frontend_diag.cpp.
const char* frontend_env_ini();
// --lle and --interp-targets: the execution layer's switches set for it
// (a null path unsets the list).
void frontend_env_set_lle();
void frontend_env_set_interp_targets(const char* path);
