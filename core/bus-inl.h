// Inline work-RAM fast paths of the guest bus (included by core/bus.h).
// bench/bench_bus: out of line, bus_read8 on WRAM took 3.9 ns against 1.1 ns
// for a raw array read; everything beyond work RAM stays in core/bus.cpp.
#pragma once

#include <cstdint>

#include "core/runtime.h"
#include "cpu/cpu_regs.h"

// Where guest accesses record their address: the cartridge's
// `last_bus_address` (the SA-1 needs it), or a sink before one exists.
extern uint32_t* g_bus_last_address;
extern uint32_t g_bus_note_sink;

inline void bus_note_access(uint8_t bank, uint16_t addr) { *g_bus_last_address = uint32_t(bank) << 16 | addr; }

void bus_wram_watch(uint16_t addr);

inline uint8_t bus_read8(CpuRegs* r, uint8_t bank, uint16_t addr) {
    bus_note_access(bank, addr);
    uint8_t v;
    if ((bank & 0xFE) == 0x7E) [[likely]] v = r->ram[uint32_t(bank & 1) << 16 | addr];
    else if (addr < 0x2000 && !(bank & 0x40)) v = r->ram[addr];
    else return bus_read_slow(r, bank, addr);
    r->mdr = v;
    return v;
}

inline void bus_write8(CpuRegs* r, uint8_t bank, uint16_t addr, uint8_t value) {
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
