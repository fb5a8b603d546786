// The frame runner: one call of `frame_entry` runs one emulated frame from the
// start of vertical blank (line 225, dot 0) to the next one. The NMI handler
// runs first, then the game's main loop (on the main-loop fiber) until the
// master clock reaches the frame's deadline, with IRQ delivery and idle skips
// on the way; the beam, the coprocessors and the APU are then brought to the
// frame boundary. The first frame after boot runs from line 0 and has no NMI.
// The picture is drawn afterwards by `render_frame_lines`, which replays the
// frame's PPU register writes line by line.
//
// The frame watchdog abandons a frame whose guest code has used more than
// 5 s of processor time; an abandoned frame sets `g_fail`.
// Main thread only.
#pragma once

#include <cstdint>

#include "cpu/watchdog.h"

struct CpuRegs;
struct Ppu;

// --- frames ------------------------------------------------------------------
// Pad 1 in bits 0-11, pad 2 in bits 12-23, in controller order.
void frame_entry(uint32_t pad);
// The guest's share of one frame (the port's run-frame callback calls it).
void run_one_frame();
// Pushes PB, PC (of the resume PC) and P, sets I and clears D, and runs the
// vector read from bank 0 at `vector` until its RTI.
void deliver_interrupt(uint16_t vector, uint64_t deadline);
// The interrupt entry both frame drivers share: pushes PB, PC and P of the
// 24-bit return address (four bytes whatever E, since the handler's RTI
// pulls four), then sets I and clears D as the CPU does.
void frame_push_interrupt(CpuRegs* r, uint32_t return_pc);
// Runs or resumes the guest main loop at pc (24-bit).
uint32_t run_main_loop(CpuRegs* r, uint32_t pc);

// Opposite directions of both pads cancel (Up with Down, Left with Right).
uint32_t frame_cancel_directions(uint32_t pad);
// SPC700 clock that the APU must reach at master time `master`: the elapsed
// master time since `time_base` at `spc_hz`, formed in 128 bits; 0 when
// master lies before the base. The difference is taken mod 2^64, so a base
// shortly before master time 0 counts as before it.
uint64_t frame_apu_target(uint64_t master, uint64_t time_base, uint64_t spc_hz);

// --- the replay pass -----------------------------------------------------------
using FrameLineCallback = void (*)(Ppu* ppu, int line, void* user);
// Draws the closed frame: lines 1-224, each followed by the callback (when
// given) and the line's HDMA.
void render_frame_lines(FrameLineCallback callback, void* user);
void render_frame_lines_plain();
// The per-line callback that `port_render_frame` passes (the widescreen
// renderer installs its own while it is on); null for none.
void frame_set_line_hook(FrameLineCallback callback);

// --- scheduling values (the frontend's state files store them) -----------------
uint32_t frame_resume_pc();
void frame_set_resume_pc(uint32_t pc);
uint8_t frame_wai();
void frame_set_wai(uint8_t wai);
// Resume PC and WAI flag to 0: the next frame starts from the reset vector.
void frame_runner_reset();
void frame_set_start(uint64_t master, uint8_t started);
// Frames abandoned by the watchdog since the process started.
uint32_t frame_abandoned_count();

// --- resets --------------------------------------------------------------------
uint64_t runtime_reset_count();
void runtime_count_reset();  // a successful state load counts as a reset
// Full reset of the running machine; flags bit 0 keeps the cartridge SRAM.
void runtime_hard_reset(uint32_t flags);

// --- controller forwarders -----------------------------------------------------
// Port 0-7; opposite directions cancel, 12 bits kept; ports 0 and 1 also
// become the console's live pad words.
void runtime_set_pad(uint32_t port, uint32_t word);
uint16_t runtime_pad(uint32_t seat);
void runtime_set_seat_connected(uint32_t seat, bool connected);
bool runtime_seat_connected(uint32_t seat);
void runtime_set_multitap(uint32_t port, bool on);
bool runtime_multitap(uint32_t port);
uint32_t runtime_seat_count();

// --- port callbacks of this build ----------------------------------------------
void port_run_frame();     // hardware-log frame line, then run_one_frame
void port_render_frame();  // render_frame_lines with the installed line callback
void port_reset();         // frame_runner_reset
