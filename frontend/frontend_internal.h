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

// Save states of the whole machine: the size a buffer needs, a capture into
// it (length, 0 on failure) and a restore (1 on success; a refused restore
// leaves the machine as it was).
uint64_t savestate_size_bound();
uint64_t savestate_capture(uint8_t* buffer, uint64_t capacity);
uint8_t savestate_restore(const uint8_t* buffer, uint64_t length);

// Frame-runner values the runtime's state does not hold; state files keep them.
uint32_t frame_resume_pc();
void frame_set_resume_pc(uint32_t pc);
uint8_t frame_wai();
void frame_set_wai(uint8_t flag);

// Abandons a suspended main-loop fiber run, so a load starts from a clean
// scheduler. Nothing when no run is suspended.
void fiber_discard();

// Runs `callback` before the interpreter executes the instruction at `pc`
// (taken modulo $800000). 1 when added or already present.
struct CpuRegs;
int32_t interp_add_pre_opcode_hook(uint32_t pc, void (*callback)(CpuRegs* regs, uint32_t pc));

// The frontend's whole life; zep_sdl's main only calls this.
int frontend_main(int argc, char** argv);
