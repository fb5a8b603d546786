// SA-1: the second 65816 with its Super MMC, I-RAM and BW-RAM, an H/V timer,
// interrupts both ways, and its data units (DMA, character conversion, an
// arithmetic unit and a bit reader).
//
// The cartridge owns the object over its ROM and BW-RAM buffers. Before every
// S-CPU access to the cartridge and at the frame's sync points it hands the
// S-CPU's last bus address over (`sa1_set_snes_address`) and runs the chip up
// to the console's master time (`sa1_run`). Every entry point takes a null
// object (reads then return the open-bus value, the line 0, pointers null).
#pragma once

#include <cstdint>

#include "core/util/state_stream.h"

struct Sa1;

constexpr uint32_t SA1_IRAM_SIZE = 2048;
constexpr uint32_t SA1_REG_BLOCK_SIZE = 128;
constexpr uint32_t SA1_STATE_SIZE = 2238;

Sa1* sa1_create(uint8_t* rom, uint32_t rom_size, uint8_t* bwram, uint32_t bwram_size);
void sa1_free(Sa1* c);
// Back to the power-on state, held in reset. `master_time` is the console's
// current time, so the held chip owes nothing for the time before it.
void sa1_reset(Sa1* c, uint64_t master_time);
// Saves or loads the 2,238-byte block; a loaded block that no running chip
// could hold fails the stream and leaves the chip as it was.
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

// What a PC hook sees of the chip at the step it fires on.
struct Sa1PcHookInfo {
    uint32_t pc24;
    uint64_t master_time;
    uint8_t* iram;
    uint8_t* bwram;
    uint64_t iram_size;
    uint64_t bwram_size;
    uint16_t x;
};
using Sa1PcHook = void (*)(void* user, const Sa1PcHookInfo* info);

// Up to four 24-bit addresses whose instruction calls `hook` just before it
// runs. A null hook clears the list. False (nothing changed) for a null
// object, more than four addresses, or with a hook: no list, an empty one
// or an address above 24 bits.
bool sa1_set_pc_hooks(Sa1* c, const uint32_t* addresses, uint32_t count, Sa1PcHook hook, void* user);
uint64_t sa1_instruction_count(const Sa1* c);
uint64_t sa1_master_time(const Sa1* c);

// Coverage capture lives above the chips; it installs this link at boot.
// Unset (or a null function), the SA-1 records nothing.
struct Sa1CoverageLink {
    // Whether capture is on; asked once per step.
    bool (*active)();
    // One instruction: processor (1 = SA-1), 24-bit PC, M << 1 | X, E, cycles.
    void (*record_cost)(int processor, uint32_t pc24, int mode, int e, int cycles);
};
void sa1_set_coverage_link(const Sa1CoverageLink* link);
