// Guest instructions per second of the interpreter core on a flat 16 MiB
// bus, for a mix typical of game code: loads and stores (absolute,X and
// direct page), 16-bit additions, compares and branches, JSR/RTS.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "cpu/cpu_core.h"

namespace {

std::vector<uint8_t> g_mem(1u << 24, 0);

uint8_t flat_read(void*, uint32_t a) { return g_mem[a]; }
void flat_write(void*, uint32_t a, uint8_t v) { g_mem[a] = v; }

// At $00:8000, native mode, 16-bit A and index:
//   outer: LDX #0
//   inner: LDA $1000,X / CLC / ADC #$0123 / STA $2000,X / JSR sub
//          INX / INX / CPX #$0200 / BNE inner / BRA outer
//   sub:   LDA $10 / ADC #1 / STA $10 / RTS
const uint8_t k_program[] = {
    0xA2, 0x00, 0x00,        // 8000 LDX #0
    0xBD, 0x00, 0x10,        // 8003 LDA $1000,X
    0x18,                    // 8006 CLC
    0x69, 0x23, 0x01,        // 8007 ADC #$0123
    0x9D, 0x00, 0x20,        // 800A STA $2000,X
    0x20, 0x1C, 0x80,        // 800D JSR $801C
    0xE8,                    // 8010 INX
    0xE8,                    // 8011 INX
    0xE0, 0x00, 0x02,        // 8012 CPX #$0200
    0xD0, 0xEC,              // 8015 BNE $8003
    0x80, 0xE7,              // 8017 BRA $8000
    0xEA, 0xEA, 0xEA,        // 8019 (unused)
    0xA5, 0x10,              // 801C LDA $10
    0x69, 0x01, 0x00,        // 801E ADC #1
    0x85, 0x10,              // 8021 STA $10
    0x60,                    // 8023 RTS
};

CpuCore* make_core() {
    for (size_t i = 0; i < sizeof k_program; i++) g_mem[0x8000 + i] = k_program[i];
    g_mem[0xFFFC] = 0x00;
    g_mem[0xFFFD] = 0x80;
    CpuCore* c = cpu_new(nullptr, flat_read, flat_write);
    cpu_reset(c);
    c->flag_e = 0;
    cpu_set_p(c, 0x04);  // native, 16-bit A and index, I set
    c->sp = 0x1FFF;
    return c;
}

void BM_InterpMix(benchmark::State& state) {
    CpuCore* c = make_core();
    constexpr int STEPS = 1 << 20;
    uint64_t cycles = 0, insns = 0;
    for (auto _ : state) {
        for (int i = 0; i < STEPS; i++) cycles += uint32_t(runOpcode(c));
        insns += STEPS;
    }
    benchmark::DoNotOptimize(cycles);
    state.counters["insn_per_s"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
    state.counters["cycles_per_insn"] = double(cycles) / double(insns);
    if (c->pb != 0 || c->pc < 0x8000 || c->pc > 0x8023) std::fprintf(stderr, "bench program ran off\n");
    cpu_free(c);
}
BENCHMARK(BM_InterpMix)->Unit(benchmark::kMillisecond);

}  // namespace
