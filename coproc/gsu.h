// SuperFX (GSU): the RISC graphics coprocessor with its own ROM/RAM bus.
#pragma once

#include <cstdint>

#include "core/state_stream.h"

struct Gsu {
    uint8_t irq_flag;  // the GSU has raised its IRQ
};

Gsu* gsu_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
void gsu_free(Gsu* g);
void gsu_reset(Gsu* g);
int gsu_state(Gsu* g, StateStream* s);
void gsu_catch_up(Gsu* g, uint64_t master_time);
uint8_t gsu_read_register(Gsu* g, uint16_t addr);  // $3000-$32FF
void gsu_write_register(Gsu* g, uint16_t addr, uint8_t value);
uint8_t gsu_snes_rom_read(Gsu* g, uint32_t offset, int flags);
uint8_t gsu_snes_ram_read(Gsu* g, uint32_t offset, int flags);
void gsu_snes_ram_write(Gsu* g, uint32_t offset, uint8_t value);
