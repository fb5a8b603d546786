// The bus: every guest memory access ends here. Two kinds of caller:
// - the console's own devices (DMA, vector fetches, the frame driver) use the
//   general pair `snes_read` / `snes_write` (no timing, no open bus);
// - guest code, translated or interpreted, uses `bus_read8/16` and
//   `bus_write8/16`, which keep the open-bus byte (`CpuRegs::mdr`), bring the
//   console up to the CPU's master clock before any I/O access, place APU port
//   accesses inside the instruction and map battery RAM directly.
// Work RAM is one static 128 KiB array, `g_ram` ($7E at 0, $7F at 0x10000).
#pragma once

#include <cstdint>

struct Snes;
struct CpuRegs;

// --- general path ------------------------------------------------------------
uint8_t snes_read(Snes* s, uint32_t addr24);
void snes_write(Snes* s, uint32_t addr24, uint8_t value);
uint8_t snes_bbus_read(Snes* s, uint8_t reg);   // low byte of $21xx
void snes_bbus_write(Snes* s, uint8_t reg, uint8_t value);

// The APU's four ports, mirrored over $2140-$217F of the system banks.
inline bool bus_apu_port_offset(uint16_t off) { return off >= 0x2140 && off < 0x2180; }
inline bool bus_is_apu_port(uint8_t bank, uint16_t off) { return !(bank & 0x40) && bus_apu_port_offset(off); }

// --- guest path --------------------------------------------------------------
inline uint8_t bus_read8(CpuRegs* r, uint8_t bank, uint16_t addr);
uint16_t bus_read16(CpuRegs* r, uint8_t bank, uint16_t addr);  // high byte wraps in the bank
inline void bus_write8(CpuRegs* r, uint8_t bank, uint16_t addr, uint8_t value);
void bus_write16(CpuRegs* r, uint8_t bank, uint16_t addr, uint16_t value);
// bus_read8 of an APU port ($2140-$217F, bank bit 6 clear) for a caller
// that has just flushed the APU to the access; it is caught up again only
// where bringing the console to the access moved it.
uint8_t bus_read8_apu_port(CpuRegs* r, uint8_t bank, uint16_t addr);
// Everything of `bus_read8` beyond work RAM.
uint8_t bus_read_slow(CpuRegs* r, uint8_t bank, uint16_t addr);
// Everything of `bus_write8` beyond bank $7E and the low mirror.
void bus_write8_slow(CpuRegs* r, uint8_t bank, uint16_t addr, uint8_t value);
// Read for translated code that never touches I/O: $2000-$7FFF of banks with
// bit 6 clear read 0; the open-bus byte is left as it was.
uint8_t bus_peek8(CpuRegs* r, uint32_t addr24);

// I/O dispatchers for $2000-$5FFF of banks $00-$3F/$80-$BF.
uint8_t bus_io_read8(uint16_t addr, uint8_t open_bus);
uint8_t bus_io_read8_mdr(uint16_t addr);
uint16_t bus_io_read16(uint16_t addr);
void bus_io_write8(uint16_t addr, uint8_t value);
void bus_io_write16(uint16_t addr, uint16_t value);

// Master cycles of one CPU access at that address (MEMSEL-dependent).
uint32_t snes_access_cycles(uint32_t addr24);
// Offset into battery RAM, 0xFFFFFFFF when the address is not battery RAM.
uint32_t battery_ram_offset(uint8_t bank, uint16_t addr);
// Host pointer for base + offset: work RAM, CX4 data RAM or ROM (else the ROM
// base, reported once).
uint8_t* snes_pointer_at(uint32_t base24, uint16_t offset);

// --- state and hooks ---------------------------------------------------------
struct BusCounters {
    uint64_t apu_port;  // APU-port accesses, 256 each
    uint64_t io;        // every I/O access, 256 each
};
BusCounters* bus_counters();
void bus_set_battery_view(uint8_t* sram, uint32_t size);
uint8_t bus_memsel();
void bus_set_memsel(uint8_t value);
uint8_t bus_last_hdmaen();
void bus_set_last_hdmaen(uint8_t value);

using BusIoHook = void (*)(uint16_t addr);
using BusWramWatchHook = void (*)(uint16_t addr, uint32_t pc24, uint32_t index);
void bus_set_io_hook(BusIoHook hook);
void bus_set_wram_watch_hook(BusWramWatchHook hook);
// The frontend's polled-input feed, run before a guest read of $4218 that is
// not made inside an interpreted instruction. Null: none.
using BusJoypadReadHook = void (*)();
void bus_set_joypad_read_hook(BusJoypadReadHook hook);

// Called at the entry of every translated routine; does nothing.
void routine_entry_hook(const char* name);

#include "core/bus-inl.h"
