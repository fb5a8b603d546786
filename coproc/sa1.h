// SA-1: the second 65816 with its Super MMC, I-RAM and BW-RAM.
#pragma once

#include <cstdint>

#include "core/state_stream.h"

struct Sa1;

Sa1* sa1_create(uint8_t* rom, uint32_t rom_size, uint8_t* bwram, uint32_t bwram_size);
void sa1_free(Sa1* c);
void sa1_reset(Sa1* c);
int sa1_state(Sa1* c, StateStream* s);
// The S-CPU's last bus address, handed over before the SA-1 runs.
void sa1_set_snes_address(Sa1* c, uint32_t addr24);
void sa1_run(Sa1* c, uint64_t master_time);
uint8_t sa1_snes_read(Sa1* c, uint8_t bank, uint16_t addr, uint8_t open_bus);
void sa1_snes_write(Sa1* c, uint8_t bank, uint16_t addr, uint8_t value);
// Direct pointer through the Super MMC and BW-RAM mapping, or null.
uint8_t* sa1_rom_pointer(Sa1* c, uint8_t bank, uint16_t addr);
// Non-zero: the SA-1 asserts the S-CPU's IRQ line.
uint8_t sa1_irq_line(Sa1* c);
