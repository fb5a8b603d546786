// What the board hands to the shell layers above it: the host shell's trace
// hooks and the mod system's plugin hooks. Each layer installs its table at
// start-up; until then (and in programs without that layer) every call does
// nothing and answers "no plugin".
#pragma once

#include <cstdint>

struct CoreTraceLink {
    // Once per enabled channel of a general DMA, on the MDMAEN ($420B) write,
    // in channel order: direction 1 means B bus to A bus; b_register is the
    // low byte of $21xx; count 0 means 65536 bytes.
    void (*dma_line)(uint8_t channel, uint8_t direction, uint8_t bank, uint16_t address, uint8_t b_register,
                     uint16_t count);
    // Once per emulated frame, after the frame's run, with the frame counter.
    void (*frame)(uint32_t frame);
    // Before every top-level interrupt or entry vector run; 1 while the NMI
    // handler runs.
    void (*interp)(uint8_t in_nmi);
    // At every frame start with the frame number and the 128 KiB of work RAM.
    void (*framedump)(uint32_t frame, const uint8_t* wram);
    // One line for the host log (standard error and the shell's breadcrumb
    // ring); without a shell the line goes to standard error alone.
    void (*log_line)(const char* text);
};

struct CoreModsLink {
    void (*run_frame_callbacks)();
    // 1 when a plugin consumed the CPU's write to an APU port.
    int (*intercept_apu_write)(uint16_t addr, uint8_t value);
    // Cartridge RAM size a plugin asked for, 0 when none.
    uint32_t (*requested_sram_size)();
};

// Copy the table; null (or a null entry) restores the do-nothing answer.
void core_set_trace_link(const CoreTraceLink* link);
void core_set_mods_link(const CoreModsLink* link);

void core_trace_dma_line(uint8_t channel, uint8_t direction, uint8_t bank, uint16_t address, uint8_t b_register,
                         uint16_t count);
void core_trace_frame(uint32_t frame);
void core_trace_interp(uint8_t in_nmi);
void core_trace_framedump(uint32_t frame, const uint8_t* wram);
void core_host_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void core_mods_run_frame_callbacks();
int core_mods_intercept_apu_write(uint16_t addr, uint8_t value);
uint32_t core_mods_requested_sram_size();
