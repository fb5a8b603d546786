// CX4: the Hitachi coprocessor of LoROM CX4 boards (data RAM and registers
// at $6000-$7FFF, vectors while busy).
#pragma once

#include <cstdint>

#include "core/state_stream.h"

struct Cx4;

Cx4* cx4_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
void cx4_free(Cx4* c);
void cx4_reset(Cx4* c);
int cx4_state(Cx4* c, StateStream* s);
int cx4_load_firmware(Cx4* c, const char* path);
void cx4_run(Cx4* c, uint64_t master_time);
uint8_t cx4_snes_read(Cx4* c, uint16_t addr);  // $6000-$7FFF
void cx4_snes_write(Cx4* c, uint16_t addr, uint8_t value);
bool cx4_busy(Cx4* c);
uint8_t cx4_read_vector(Cx4* c, uint16_t addr);  // $FFC0-$FFFF while busy
uint8_t* cx4_ram_pointer(Cx4* c, uint16_t addr, uint8_t bank);
int32_t cx4_irq_line(Cx4* c);
// The chip's 8-byte last master-clock time.
void cx4_state_clock(Cx4* c, StateStream* s);
