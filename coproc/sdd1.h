// S-DD1: LoROM with a memory controller and on-the-fly DMA decompression.
#pragma once

#include <cstdint>

#include "core/state_stream.h"

struct Sdd1 {
    uint8_t reg4800;  // DMA channels enabled for decompression (latched)
    uint8_t reg4801;  // DMA channels that decompress on the next transfer
};

Sdd1* sdd1_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
void sdd1_free(Sdd1* c);
void sdd1_reset(Sdd1* c);
int sdd1_state(Sdd1* c, StateStream* s);
void sdd1_run(Sdd1* c, uint64_t master_time);  // nothing to catch up
uint8_t sdd1_read_register(Sdd1* c, uint8_t index);  // $4800 + index
void sdd1_write_register(Sdd1* c, uint16_t addr, uint8_t value);
uint8_t sdd1_mmc_read(Sdd1* c, uint32_t addr24);
// ROM offset through the MMC banks, 0xFFFFFFFF beyond the ROM.
uint32_t sdd1_mmc_offset(Sdd1* c, uint32_t addr24);
// ROM offset of a LoROM-style read in banks $00-$3F/$80-$BF, 0xFFFFFFFF
// when not ROM.
uint32_t sdd1_lorom_offset(Sdd1* c, uint8_t bank, uint16_t addr);
// True, with the decompressed byte, when a decompression answers the read.
bool sdd1_cpu_read(Sdd1* c, uint32_t addr24, uint8_t* out);
void sdd1_dma_arm(Sdd1* c, uint8_t channel, uint32_t source24, uint32_t size);
bool sdd1_dma_armed(Sdd1* c, uint8_t channel);
uint8_t sdd1_dma_decompress(Sdd1* c, uint8_t channel);
void sdd1_observe_dma_register(Sdd1* c, uint16_t addr, uint8_t value);
