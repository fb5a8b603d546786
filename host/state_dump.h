// A debug dump of the console at the current moment, for offline comparison:
// the picture (raw BGRX and a 24-bit BMP), work RAM, VRAM, CGRAM, OAM,
// battery RAM, the PPU and DMA registers as JSON, the frame's PPU register
// writes and DMA transfers, the SuperFX start log, the CPU-APU port log and
// a summary line. Files are "<dir>/<base><suffix>", or "<base><suffix>"
// with a null or empty directory. Called between frames.
#pragma once

#include <cstdint>

// The picture's lines are `pitch` bytes apart and each gives 256 pixels from
// `first_column` on; pixels may be null. 0, or -1 when the picture cannot be
// copied or read, or a picture or memory file cannot be written in full.
int state_dump(const char* dir, const char* base, const uint32_t* pixels, int32_t pitch, int32_t first_column,
               int32_t lines, uint32_t frame);
