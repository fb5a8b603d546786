// The single 65816 register block shared by translated routines, the
// interpreter and the scheduler. Its first 48 bytes are copied verbatim into
// save states, so the layout is pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

struct CpuRegs {
    uint16_t A;       // accumulator (both bytes kept in 8-bit mode too)
    uint16_t X;
    uint16_t Y;
    uint16_t S;
    uint16_t D;
    uint8_t DB;
    uint8_t PB;
    uint8_t hrv;      // frame kind of the routine being entered or running
    uint8_t P;        // packed status, kept equal to the flag bytes
    uint8_t m, x, e;  // width and emulation flags, 0 or 1
    uint8_t n, v, z, c, i, d;
    uint8_t mdr;      // open-bus byte: the last byte the CPU read or wrote
    uint8_t* ram;     // 128 KiB work RAM: $7E at index 0, $7F at 0x10000
    uint64_t cycles;  // 65816 CPU cycles executed
    uint64_t master;  // CPU time, master cycles
    uint64_t sync;    // master time of the last synchronisation point
};

static_assert(offsetof(CpuRegs, A) == 0);
static_assert(offsetof(CpuRegs, X) == 2);
static_assert(offsetof(CpuRegs, Y) == 4);
static_assert(offsetof(CpuRegs, S) == 6);
static_assert(offsetof(CpuRegs, D) == 8);
static_assert(offsetof(CpuRegs, DB) == 10);
static_assert(offsetof(CpuRegs, PB) == 11);
static_assert(offsetof(CpuRegs, hrv) == 12);
static_assert(offsetof(CpuRegs, P) == 13);
static_assert(offsetof(CpuRegs, m) == 14);
static_assert(offsetof(CpuRegs, x) == 15);
static_assert(offsetof(CpuRegs, e) == 16);
static_assert(offsetof(CpuRegs, n) == 17);
static_assert(offsetof(CpuRegs, v) == 18);
static_assert(offsetof(CpuRegs, z) == 19);
static_assert(offsetof(CpuRegs, c) == 20);
static_assert(offsetof(CpuRegs, i) == 21);
static_assert(offsetof(CpuRegs, d) == 22);
static_assert(offsetof(CpuRegs, mdr) == 23);
static_assert(offsetof(CpuRegs, ram) == 24);
static_assert(offsetof(CpuRegs, cycles) == 32);
static_assert(offsetof(CpuRegs, master) == 40);
static_assert(offsetof(CpuRegs, sync) == 48);
static_assert(sizeof(CpuRegs) == 56);

// Frame kinds (`hrv`): how a routine was entered, hence what its return pops.
enum : uint8_t {
    HRV_NONE = 0,
    HRV_LEGACY = 1,
    HRV_JSR = 2,
    HRV_JSL = 3,
    HRV_TAIL_RETURN = 4,
};

// The one process-wide register block.
extern CpuRegs g_cpu;

// A = X = Y = 0, S = $01FF, P = $34 with m = x = e = i = 1; called by boot.
void cpu_regs_init(CpuRegs* r, uint8_t* wram);

// P <-> flag bytes. `e` is never part of P.
static inline void unpack_p(CpuRegs* r) {
    const uint8_t p = r->P;
    r->n = (p >> 7) & 1;
    r->v = (p >> 6) & 1;
    r->m = (p >> 5) & 1;
    r->x = (p >> 4) & 1;
    r->d = (p >> 3) & 1;
    r->i = (p >> 2) & 1;
    r->z = (p >> 1) & 1;
    r->c = p & 1;
}
static inline uint8_t pack_p(CpuRegs* r) {
    const uint8_t p = uint8_t((r->n != 0) << 7 | (r->v != 0) << 6 | (r->m != 0) << 5 |
                              (r->x != 0) << 4 | (r->d != 0) << 3 | (r->i != 0) << 2 |
                              (r->z != 0) << 1 | (r->c != 0));
    r->P = p;
    return p;
}
