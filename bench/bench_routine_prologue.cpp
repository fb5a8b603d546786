// Translated-routine entries per second through the contract's prologue,
// calls and returns, on the hand-written fixture family (tests/cpu/) against
// the real bus, call stack, watchdog and refresh accounting of a LoROM
// console. Two shapes, each entered from the host with a JSR frame:
//   leaf: FN_C08007 (LDA # / STA abs / RTS), one entry per call;
//   tree: FN_C08020 (JSR $8007 / INC abs / JSL $C18000 / RTS), three.
// Prints, per shape and for both together:
//   shape=<name> calls=<n> entries=<n> entries_per_s=<f> ns_per_entry=<f>
// ZEP_BENCH_CALLS sets the calls per shape (default 2,000,000). Host
// instructions per entry come from two runs under callgrind with
// different counts: the difference of the totals over the difference of
// the entries (the boot and the report cancel out).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cart.h"
#include "core/cpu_regs.h"
#include "core/deadline.h"
#include "core/snes.h"
#include "cpu/routine.h"
#include "frontend/frontend_wire.h"
#include "tests/cpu/fixture_family.h"

namespace {

struct Shape {
    const char* name;
    RoutineFn fn;
    uint32_t entries;  // routine entries per call
};

const Shape k_shapes[] = {
    {"leaf", FN_C08007_M1X1, 1},
    {"tree", FN_C08020_M1X1, 3},
};

// A LoROM console with the family's code banks as ROM; the deadline and the
// APU threshold are moved out of reach so that no call stops early.
void machine() {
    static std::vector<uint8_t> rom(0x100000, 0xEA);
    Snes* m = snes_create(g_ram);
    g_snes = m;
    cpu_regs_init(&g_cpu, g_ram);
    snes_reset(m, true);
    cart_load(m->cart, CART_LOROM, rom.data(), uint32_t(rom.size()), 0);
    g_cpu.e = 0;
    g_cpu.m = 1;
    g_cpu.x = 1;
    g_cpu.PB = 0xC0;
    g_cpu.DB = 0x7E;
}

// One call from the host: a JSR at $C0:8FFD pushed the return address
// $C0:8FFF, as the prologue expects of a JSR frame.
inline uint32_t call(RoutineFn fn) {
    g_ram[0x01F0] = 0x8F;
    g_ram[0x01EF] = 0xFF;
    g_cpu.S = 0x01EE;
    g_cpu.hrv = HRV_JSR;
    g_cpu.PB = 0xC0;
    return fn(&g_cpu);
}

}  // namespace

int main() {
    console_wire();
    long calls = 2000000;
    if (const char* v = std::getenv("ZEP_BENCH_CALLS")) calls = std::max(1L, std::atol(v));
    machine();
    uint64_t all_entries = 0;
    double all_secs = 0;
    for (const Shape& s : k_shapes) {
        next_deadline = ~0ull;
        apu_flush_threshold = ~0ull;
        uint32_t bad = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (long i = 0; i < calls; ++i) bad |= call(s.fn);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (bad || g_cpu.S != 0x01F0 || varn_stack_depth() != 0) {
            std::fprintf(stderr, "bench_routine_prologue: %s left the frame unbalanced\n", s.name);
            return 1;
        }
        const uint64_t entries = uint64_t(calls) * s.entries;
        all_entries += entries;
        all_secs += secs;
        std::printf("shape=%s calls=%ld entries=%llu entries_per_s=%.0f ns_per_entry=%.2f\n", s.name, calls,
                    (unsigned long long)entries, double(entries) / secs, secs * 1e9 / double(entries));
    }
    std::printf("shape=all entries=%llu entries_per_s=%.0f ns_per_entry=%.2f\n", (unsigned long long)all_entries,
                double(all_entries) / all_secs, all_secs * 1e9 / double(all_entries));
    return 0;
}
