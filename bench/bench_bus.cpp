// ns per guest bus access on WRAM and ROM against a raw array access, and the
// timing engine's throughput with an H-IRQ on every line.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/bus.h"
#include "core/cart.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "core/cpu_regs.h"

// Built on the first call and kept, so the benches that call this share one console: a register or
// clock that one of them changes stays changed for the next.
static Snes* machine() {
    static Snes* s = [] {
        Snes* m = snes_create(g_ram);
        g_snes = m;
        cpu_regs_init(&g_cpu, g_ram);
        snes_reset(m, true);
        std::vector<uint8_t> rom(0x100000, 0x42);
        cart_load(m->cart, CART_LOROM, rom.data(), uint32_t(rom.size()), 0);
        return m;
    }();
    return s;
}

static void BM_RawArrayRead(benchmark::State& st) {
    uint32_t sum = 0;
    uint16_t a = 0;
    for (auto _ : st) {
        sum += g_ram[a];
        // 97 is odd, so the 16-bit index visits all 65,536 offsets before it repeats, and the cast
        // wraps it inside the 64 KiB bank.
        a = uint16_t(a + 97);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RawArrayRead);

static void BM_BusRead8Wram(benchmark::State& st) {
    machine();
    uint32_t sum = 0;
    uint16_t a = 0;
    for (auto _ : st) {
        sum += bus_read8(&g_cpu, 0x7E, a);
        a = uint16_t(a + 97);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BusRead8Wram);

static void BM_BusWrite8Wram(benchmark::State& st) {
    machine();
    uint16_t a = 0;
    for (auto _ : st) {
        bus_write8(&g_cpu, 0x7E, a, uint8_t(a));
        a = uint16_t(a + 97);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BusWrite8Wram);

static void BM_BusRead8Rom(benchmark::State& st) {
    machine();
    uint32_t sum = 0;
    uint16_t a = 0x8000;
    for (auto _ : st) {
        sum += bus_read8(&g_cpu, 0x80, a);
        // Setting bit 15 after the step keeps the address in the half of the bank where LoROM has
        // its ROM: 0xFFF0 + 97 wraps to 0x0051 and becomes 0x8051.
        a = uint16_t(0x8000 | (a + 97));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BusRead8Rom);

static void BM_AdvanceWithHirqEveryLine(benchmark::State& st) {
    Snes* s = machine();
    s->htime = 100;
    s->hirq_enable = 1;
    uint64_t cycles = 0;
    for (auto _ : st) {
        // One 1,364-cycle scanline is asked for, but the counter sums what the call returns.
        uint32_t moved = snes_advance(s, 1364);
        // Dropped each round so that no line starts with the last one's IRQ still pending.
        s->irq_flag = 0;
        cycles += moved;
    }
    // The console outlives this bench, so the H-IRQ must not stay on for a later one.
    s->hirq_enable = 0;
    st.counters["master_cycles_per_s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdvanceWithHirqEveryLine);
