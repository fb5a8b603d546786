// Fixed points at which the runtime hands events to an optional timing
// trace, and the disabled debug probes. The trace hooks do nothing in this
// build; their call sites stay so that a trace can be attached here.
#pragma once

#include <cstddef>
#include <cstdint>

// Once per enabled channel of a general DMA, on the MDMAEN ($420B) write, in
// channel order: direction 1 means B bus to A bus; b_register is the low byte
// of $21xx; count 0 means 65536 bytes.
void trace_hook_line(uint8_t channel, uint8_t direction, uint8_t bank, uint16_t address,
                     uint8_t b_register, uint16_t count);
// Once per emulated frame, after the frame's run has ended, with the console
// core's frame counter.
void trace_hook_frame(uint32_t frame);
// Before every top-level interrupt or entry vector run; 1 while the NMI
// handler runs, 0 otherwise or without a system object.
void trace_hook_interp(uint8_t in_nmi);

// The host shell's per-frame dump. While the slot is set, frame_entry calls it
// (through trace_hook_framedump) with the frame number and the 128 KiB of
// work RAM; host_wire installs the frame dump's own, which writes only once
// armed. Null: none.
using FramedumpHook = void (*)(uint32_t frame, const uint8_t* wram);
void trace_set_framedump_hook(FramedumpHook hook);
FramedumpHook trace_framedump_hook();
void trace_hook_framedump(uint32_t frame, const uint8_t* wram);

// One general-DMA transfer as a DMA-event probe would record it.
struct ProbeDmaEvent {
    int32_t frame;
    int16_t line;
    uint8_t raster;     // 1 when started by the raster (HDMA), 0 by the CPU
    uint8_t channel;
    uint8_t direction;  // 1 B bus to A bus
    uint8_t source_bank;
    uint16_t source_address;
    uint8_t b_register;
    uint8_t reserved;
    uint16_t dest_address;
    uint32_t size;      // bytes
};
static_assert(sizeof(ProbeDmaEvent) == 20);

// The DMA-event probe exists only disabled: it reports no events and stores 0
// in *evicted (which may be null).
size_t probe_dma_events(uint32_t frame, ProbeDmaEvent* out, size_t capacity, uint8_t* evicted);
