// What the board offers translated guest code beyond the bus: the CPU I/O
// forwarders, direct ROM pointers, the program helpers and the DMA time
// charge.
#pragma once

#include <cstddef>
#include <cstdint>

struct Snes;

// CPU I/O register access on the global system object.
void cpu_io_write(uint16_t addr, uint8_t value);
uint8_t cpu_io_read(uint16_t addr);
// Host pointer to the ROM byte of a guest address; where no ROM is mapped the
// ROM base (reported once with ORVIK_OFFRAILS_STDERR).
const uint8_t* snes_rom_pointer(uint32_t addr24);
const uint8_t* rom_pointer(uint32_t addr24);
// Pointer for a (dp),Y-style read of translated code: the 16-bit word at
// direct-page offset `dp`, in the data bank, plus `index`. Work RAM (banks
// $7E/$7F and the low 8 KiB mirror) answers a pointer into work RAM.
const uint8_t* dp_indirect_rom_pointer(uint16_t dp, uint16_t index);
// Overlapping ranges are copied as if through a buffer.
void copy_bytes(void* dst, const void* src, size_t len);
// Marks a path the translation proved dead: prints "Unreachable!" on standard
// output and sets WRAM $7F:FFFF to 1. Returns 0.
int unreachable_stop();
// Empty hook: called after every WRAM write made by the bus.
inline void wram_write_observer(uint32_t, uint8_t, uint8_t) {}
// Adds DMA time to the CPU clock and brings the console up to it.
void dma_time_charge(Snes* s, uint64_t cycles);
