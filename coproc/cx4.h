// CX4: the Hitachi HG51B169 of LoROM CX4 boards. It runs programs that it
// fetches from cartridge ROM into a two-page cache, has 3 KiB of data RAM,
// a computed 1024-entry data ROM, DMA and an IRQ to the S-CPU.
//
// The cartridge owns the object over its ROM and RAM buffers, runs it up to
// the console's master time before every access and at the frame's sync
// points, routes $6000-$7FFF of banks with bit 6 clear to `cx4_snes_read` /
// `cx4_snes_write`, and while `cx4_busy` answers reads of $FFC0-$FFFF in
// banks $00/$80 through `cx4_read_vector`. Every entry point takes a null
// object (reads then return 0).
#pragma once

#include <cstdint>

#include "core/util/state_stream.h"

struct Cx4;

// One program start ($7F4F while halted).
struct Cx4StartRecord {
    uint32_t sequence;
    uint16_t page;
    uint8_t pc;
    uint8_t spare;
    uint32_t base;  // program ROM base
};

constexpr uint32_t CX4_HZ = 20000000;
constexpr uint32_t CX4_STATE_SIZE = 1024 + 3072 + 112 + 84 + 32 + 1 + 8 + 4;
constexpr uint32_t CX4_DATA_ROM_FILE_SIZE = 3072;

Cx4* cx4_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
void cx4_free(Cx4* c);
// Back to the created state; `master_time` is the console's current time,
// so the chip owes nothing for the time before the reset.
void cx4_reset(Cx4* c, uint64_t master_time);
// Synthesises the data ROM and compares it with a dump when one is found
// (`image_path` may be null). 1 for a non-null object.
int cx4_load_firmware(Cx4* c, const char* image_path);
void cx4_synthesize_data_rom(Cx4* c);
// 1 when the file was used for the check, 0 when missing or short.
int cx4_check_data_rom_file(Cx4* c, const char* path);
void cx4_run(Cx4* c, uint64_t master_time);
// Sets the time the chip has reached without running it.
void cx4_set_time(Cx4* c, uint64_t master_time);
uint8_t cx4_snes_read(Cx4* c, uint16_t address);
void cx4_snes_write(Cx4* c, uint16_t address, uint8_t value);
// The data-RAM byte that $6000-$7FFF shows at `address`, or null.
uint8_t* cx4_ram_pointer(Cx4* c, uint16_t address);
// A cache load, a DMA or a delayed bus access is pending.
bool cx4_busy(const Cx4* c);
uint8_t cx4_read_vector(Cx4* c, uint16_t address);
uint8_t cx4_irq_line(const Cx4* c);
void cx4_irq_acknowledge(Cx4* c);
// Saves or loads the 4337-byte block; a loaded block that no running chip
// could hold fails the stream and leaves the chip as it was.
int cx4_state(Cx4* c, StateStream* s);
// The chip's last master time (8 bytes).
void cx4_state_clock(Cx4* c, StateStream* s);

uint32_t cx4_rdrom(Cx4* c, uint32_t address);
int cx4_data_rom_ready(const Cx4* c);
void cx4_resynthesize_data_rom(Cx4* c);
uint32_t cx4_data_rom_entry(const Cx4* c, uint32_t index);
int cx4_locked(const Cx4* c);
uint64_t cx4_instruction_count(const Cx4* c);
uint32_t cx4_start_count(const Cx4* c);
uint32_t cx4_copy_starts(const Cx4* c, Cx4StartRecord* out, uint32_t n);
uint32_t cx4_rdrom_count(const Cx4* c);
uint32_t cx4_rdrom_quarter_count(const Cx4* c, uint32_t quarter);
uint32_t cx4_rdrom_distinct(const Cx4* c);
void cx4_rdrom_range(const Cx4* c, uint32_t* lowest, uint32_t* highest);
