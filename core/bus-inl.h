// Inline work-RAM and ROM fast paths of the guest bus (included by
// core/bus.h). bench/bench_bus: out of line, bus_read8 on WRAM took 3.9 ns
// against 1.1 ns for a raw array read; bench/bench_bridge: a LoROM read
// through the board decoding cost about 180 instructions. Everything else
// stays in core/bus.cpp.
#pragma once

#include <cstdint>

#include "core/cart.h"
#include "core/guest_helpers.h"
#include "core/snes.h"
#include "core/write_log.h"
#include "core/cpu_regs.h"

// Where guest accesses record their address: the cartridge's
// `last_bus_address` (the SA-1 needs it), or a sink before one exists.
extern uint32_t* g_bus_last_address;
extern uint32_t g_bus_note_sink;

inline void bus_note_access(uint8_t bank, uint16_t addr) { *g_bus_last_address = uint32_t(bank) << 16 | addr; }

void bus_wram_watch(uint16_t addr);

// Direct ROM pages: the host address of each 4 KiB page (index bank << 4 |
// addr >> 12) in which every byte reads cartridge ROM on a LoROM or HiROM
// board, so that its reads skip the board decoding. The slow path fills
// them for the board in the key and empties them when the board or the
// battery view changes; a page is used only while the console's board still
// matches the key (a reloaded image brings a new buffer, size or type).
struct BusRomPages {
    const Snes* snes;
    const Cartridge* cart;
    const uint8_t* rom;
    uint32_t rom_size;
    uint8_t type;
    uint32_t generation;  // grows whenever the pages start over
    const uint8_t* page[4096];
};
inline BusRomPages g_bus_rom_pages = {};

inline const uint8_t* bus_rom_page(uint8_t bank, uint16_t addr) {
    const uint8_t* p = g_bus_rom_pages.page[uint32_t(bank) << 4 | addr >> 12];
    if (!p) return nullptr;
    const Snes* s = g_snes;
    if (!s || s != g_bus_rom_pages.snes) return nullptr;
    const Cartridge* c = s->cart;
    if (c != g_bus_rom_pages.cart || c->rom != g_bus_rom_pages.rom || c->rom_size != g_bus_rom_pages.rom_size ||
        c->type != g_bus_rom_pages.type)
        return nullptr;
    return p;
}

// bus_read8 of an address whose direct page `page` a caller has just found
// with bus_rom_page.
inline uint8_t bus_read8_rom_page(CpuRegs* r, const uint8_t* page, uint8_t bank, uint16_t addr) {
    bus_note_access(bank, addr);
    const uint8_t v = page[addr & 0xFFF];
    r->mdr = v;
    return v;
}

inline uint8_t bus_read8(CpuRegs* r, uint8_t bank, uint16_t addr) {
    bus_note_access(bank, addr);
    uint8_t v;
    if ((bank & 0xFE) == 0x7E) [[likely]] v = r->ram[uint32_t(bank & 1) << 16 | addr];
    else if (addr < 0x2000 && !(bank & 0x40)) v = r->ram[addr];
    else if (const uint8_t* p = bus_rom_page(bank, addr)) v = p[addr & 0xFFF];
    else return bus_read_slow(r, bank, addr);
    r->mdr = v;
    return v;
}

// bus_write8 without the write logs: the word path logs a word once, by its
// first address, and then stores its bytes through this.
inline void bus_write8_unlogged(CpuRegs* r, uint8_t bank, uint16_t addr, uint8_t value) {
    bus_note_access(bank, addr);
    r->mdr = value;
    if (bank == 0x7E || (addr < 0x2000 && !(bank & 0x40))) [[likely]] {
        uint8_t old = r->ram[addr];
        r->ram[addr] = value;
        wram_write_observer(addr, old, value);
        if (uint16_t(addr - 0x1E72) < 8) [[unlikely]] bus_wram_watch(addr);
        return;
    }
    bus_write8_slow(r, bank, addr, value);
}

inline void bus_write8(CpuRegs* r, uint8_t bank, uint16_t addr, uint8_t value) {
    if (g_wlog_active) [[unlikely]] wlog_bus_write(r, bank, addr, value, 1);
    bus_write8_unlogged(r, bank, addr, value);
}
