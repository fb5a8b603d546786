// S-DD1: LoROM with a memory controller and on-the-fly decompression of
// graphics that a DMA channel or the CPU reads from banks $C0-$FF.
//
// The cartridge owns the object over its ROM. The chip has no clock: every
// decompression runs to its end inside the access that needs it, into a
// buffer from which the following bytes are served. Every entry point takes
// a null object (reads then return 0, offsets 0xFFFFFFFF).
#pragma once

#include <cstdint>

#include "core/util/state_stream.h"

struct Sdd1;

constexpr uint32_t SDD1_STATE_SIZE = 118;
constexpr uint32_t SDD1_NO_OFFSET = 0xFFFFFFFFu;

Sdd1* sdd1_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
void sdd1_free(Sdd1* c);
void sdd1_reset(Sdd1* c);
// Saves or loads the 118-byte block. Buffers and CPU-read windows are not
// part of it: a load releases every buffer. A block no running chip could
// hold fails the stream and leaves the chip as it was.
int sdd1_state(Sdd1* c, StateStream* s);
void sdd1_run(Sdd1* c, uint64_t master_time);  // nothing to catch up
// $4800-$4807 (bank bit 6 clear); no side effect, so traces may read it.
uint8_t sdd1_read_register(Sdd1* c, uint16_t addr);
void sdd1_write_register(Sdd1* c, uint16_t addr, uint8_t value);
uint8_t sdd1_mmc_read(Sdd1* c, uint32_t addr24);
// ROM offset through the MMC banks, SDD1_NO_OFFSET beyond the ROM.
uint32_t sdd1_mmc_offset(Sdd1* c, uint32_t addr24);
// ROM offset of a LoROM-style read in banks $00-$3F/$80-$BF, SDD1_NO_OFFSET
// when not ROM.
uint32_t sdd1_lorom_offset(Sdd1* c, uint8_t bank, uint16_t addr);
// True, with the decompressed byte, when a decompression answers the read.
bool sdd1_cpu_read(Sdd1* c, uint32_t addr24, uint8_t* out);
void sdd1_dma_arm(Sdd1* c, uint8_t channel, uint32_t source24, uint32_t size);
bool sdd1_dma_armed(Sdd1* c, uint8_t channel);
uint8_t sdd1_dma_decompress(Sdd1* c, uint8_t channel);
void sdd1_observe_dma_register(Sdd1* c, uint16_t addr, uint8_t value);
// The armed source address of a channel (0 for null or a channel above 7).
uint32_t sdd1_dma_source(const Sdd1* c, uint8_t channel);

// Decompression outside the bus. `length` 0 means 65536 output bytes.
// From memory: `in_len` bytes of compressed input, 0 read past their end.
// Returns the bytes written (0 for a null buffer).
uint32_t sdd1_decompress_buffer(uint8_t* out, const uint8_t* in, uint32_t in_len, uint32_t length);
// From ROM through the bank registers at `addr24`: min(limit, length) bytes,
// at most 65535; 0 when an argument is null or 0 or there is no ROM.
uint32_t sdd1_decompress_rom(Sdd1* c, uint32_t addr24, uint32_t limit, uint8_t* out, uint32_t length);
// The same from a copy of the ROM bytes at the mapped offset, as much of
// them as the stream can need.
uint32_t sdd1_decompress_rom_copy(Sdd1* c, uint32_t addr24, uint32_t limit, uint8_t* out, uint32_t length);
