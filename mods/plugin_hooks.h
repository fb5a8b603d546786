// The mod system's plugin hooks, which mods_wire() installs into the
// console board.
#pragma once

#include <cstdint>

// Runs every per-frame callback a plugin registered; nothing without plugins.
void mods_run_frame_callbacks();
// 1 when a plugin consumed the CPU's write to an APU port (the bus then does
// not pass it on), 0 otherwise.
int mods_intercept_apu_write(uint16_t addr, uint8_t value);
// Cartridge RAM size a plugin asked for, 0 when none.
uint32_t mods_requested_sram_size();
