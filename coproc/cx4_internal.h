// Inside the CX4: the object's layout and the calls its files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coproc/cx4.h"

struct Cx4Regs {
    uint16_t page;  // PB, 15 bits
    uint8_t pc;
    uint8_t n, z, c, v;
    uint8_t irq_flag;
    uint32_t a;  // 24 bits
    uint16_t p;  // 15 bits
    uint64_t mul;  // 48 bits
    uint32_t mdr, rom_data, ram_data, mar, dpr;
    uint32_t r[16];
    uint8_t spare[4];
};
static_assert(sizeof(Cx4Regs) == 112);

// Saved as these 80 bytes (78 of fields, two of alignment) and 4 zero bytes.
struct Cx4Control {
    uint8_t lock, halted, irq_disable, rom_config;
    uint8_t vectors[32];
    uint8_t rom_wait, ram_wait;
    uint8_t suspend, suspend_duration;
    uint8_t cache_load_pending, cache_page, page_lock[2];
    uint32_t cached_address[2];
    uint32_t program_base;   // 24 bits
    uint16_t program_page;   // 15 bits
    uint8_t start_pc;
    uint8_t dma_pending;
    uint32_t dma_source, dma_target;
    uint16_t dma_length;
    uint8_t bus_enable, bus_reading, bus_writing, bus_pending;
    uint32_t bus_address;
};
static_assert(sizeof(Cx4Control) == 80);
static_assert(offsetof(Cx4Control, cached_address) == 44 && offsetof(Cx4Control, bus_address) == 76);

struct Cx4 {
    uint16_t cache[2][256];
    uint32_t drom[1024];
    uint8_t dram[3072];
    Cx4Regs g;
    Cx4Control k;
    uint32_t stack[8];
    uint8_t* rom;
    uint32_t rom_size;
    uint8_t* ram;
    uint32_t ram_size;
    uint8_t irq_line;
    uint32_t drom_ready;
    uint64_t last_time;
    int64_t owed;
    uint32_t remainder;
    uint32_t running;
    Cx4StartRecord starts[4096];
    uint32_t start_count;
    uint64_t instructions;
    uint32_t rdrom_count;
    uint32_t rdrom_warned;
    uint8_t rdrom_bitmap[128];
    uint32_t rdrom_quarter[4];
    uint32_t rdrom_low, rdrom_high;
    uint32_t rdrom_any;
};

constexpr uint64_t CX4_MASTER_HZ = 21477272;

// Bus (cx4_bus.cpp).
uint8_t cx4_bus_read(Cx4* c, uint32_t address);
void cx4_bus_write(Cx4* c, uint32_t address, uint8_t value);
uint32_t cx4_bus_wait(const Cx4* c, uint32_t address);
// `n` cycles pass for a pending delayed access.
void cx4_bus_advance(Cx4* c, uint32_t n);
// Spends `n` cycles of the owed count, the delayed access counting along.
inline void cx4_spend(Cx4* c, uint32_t n) {
    c->owed -= int64_t(n);
    if (c->k.bus_enable) cx4_bus_advance(c, n);
}
bool cx4_cache_load(Cx4* c);
void cx4_halt(Cx4* c);
// PC past the end of a cache page: the next page, or a halt.
void cx4_advance_page(Cx4* c);
// PC past the current word.
inline void cx4_advance(Cx4* c) {
    if (++c->g.pc == 0) cx4_advance_page(c);
}
// One instruction word (cx4_isa.cpp); the fetch cycle is already spent.
void cx4_execute(Cx4* c, uint16_t word);
// Runs instructions while the chip has nothing else to do (no lock,
// suspend, halt, cache load or DMA) and cycles are owed; each one counts
// against `guard`.
void cx4_run_program(Cx4* c, int64_t* guard);
// Switches (cx4_diag.cpp).
const char* cx4_rom_env();
