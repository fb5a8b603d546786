// Runs guest code on the interpreter core instruction by instruction, timed
// exactly as the bridge loop times it, so that the native decompression
// engine can be compared with it from one state over the same count.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cpu/bridge.h"
#include "cpu/core65816/cpu_core.h"

// `count` instructions from PB:pc of `r` (PB is the bank); returns the PC
// after them (24-bit) and leaves `r` as the bridge would.
inline uint32_t interp_steps(CpuRegs* r, uint32_t pc, uint64_t count) {
    static CpuCore* core = nullptr;
    if (!core) {
        core = cpu_new(r, interp_bus_read8, interp_bus_write8);
        if (!core) std::abort();
    }
    core->user = r;
    core->read = interp_bus_read8;
    core->write = interp_bus_write8;
    core->read16 = interp_bus_read16;
    core->write16 = interp_bus_write16;
    interp_load_core(core, r);
    core->pb = r->PB;
    core->pc = uint16_t(pc);
    core->irq_request = core->nmi_request = core->waiting = core->stopped = 0;
    for (uint64_t k = 0; k < count; ++k) {
        interp_bus_timing_begin(r);
        const int cycles = runOpcode(core);
        interp_bus_timing_end(r, cycles, nullptr, nullptr);
    }
    interp_store_regs(core, r);
    return uint32_t(core->pb) << 16 | core->pc;
}

// The register block fields a run may change, master time included.
inline bool same_regs(const CpuRegs& a, const CpuRegs& b, char* why, size_t why_size) {
    struct Field {
        const char* name;
        uint64_t x, y;
    };
    const Field fields[] = {
        {"A", a.A, b.A},           {"X", a.X, b.X},         {"Y", a.Y, b.Y},        {"S", a.S, b.S},
        {"D", a.D, b.D},           {"DB", a.DB, b.DB},      {"PB", a.PB, b.PB},     {"P", a.P, b.P},
        {"m", a.m, b.m},           {"x", a.x, b.x},         {"e", a.e, b.e},        {"n", a.n, b.n},
        {"v", a.v, b.v},           {"z", a.z, b.z},         {"c", a.c, b.c},        {"i", a.i, b.i},
        {"d", a.d, b.d},           {"cycles", a.cycles, b.cycles},                  {"master", a.master, b.master},
    };
    for (const Field& f : fields) {
        if (f.x == f.y) continue;
        std::snprintf(why, why_size, "%s: %llx vs %llx", f.name, (unsigned long long)f.x, (unsigned long long)f.y);
        return false;
    }
    return true;
}
