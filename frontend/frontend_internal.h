// Frontend-internal: what the frontend calls of the console core beyond its
// public headers, and the entry the program's main hands over to.
#pragma once

#include <cstdint>

#include "core/runtime.h"
#include "core/snes.h"

// Frame runner (frame_entry, the port callbacks and the scheduling values
// state files keep), save states and the main-loop fiber.
#include "core/frame_runner.h"
#include "core/savestate.h"
#include "cpu/fiber.h"

// Runs `callback` before the interpreter executes the instruction at `pc`
// (taken modulo $800000). 1 when added or already present.
struct CpuRegs;
int32_t interp_add_pre_opcode_hook(uint32_t pc, void (*callback)(CpuRegs* regs, uint32_t pc));

// The frontend's whole life; zep_sdl's main only calls this.
int frontend_main(int argc, char** argv);
